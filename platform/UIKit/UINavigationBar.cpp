/*
 * Works out the title and buttons afresh from the navigation stack on every query, so drawing,
 * taps and tooltips agree and nothing needs refreshing when the stack or an item changes. The
 * button queries fill in a Button and pass it through layoutButton for its frame, and titleFrame
 * takes the room those frames leave. A tap looks its button up again, then runs the item or pops
 * the stack. The controller is held weakly; once it is gone the bar has an empty title and no
 * buttons.
 */
#include "UIKit/UINavigationBar.h"

#include <algorithm>

#include "Foundation/NSRunLoop.h"
#include "UIKit/UIKitInternal.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIPainter.h"
#include "UIKit/UITextMeasurer.h"

namespace {
constexpr CGFloat kButtonHeight = 30;
constexpr CGFloat kButtonMargin = 5;
constexpr CGFloat kButtonPadding = 10;
constexpr CGFloat kBackArrow = 8;
constexpr CGFloat kMaxButtonWidth = 110;
const UIFont kButtonFont = UIFont::boldSystemFontOfSize(12);
const UIFont kTitleFont = UIFont::boldSystemFontOfSize(20);

std::optional<UINavigationBar::Button> buttonFor(const std::shared_ptr<UIBarButtonItem>& item) {
    if (!item)
        return std::nullopt;
    UINavigationBar::Button button;
    button.item = item;
    button.title = item->title();
    button.image = item->image();
    button.style = item->style();
    button.enabled = item->isEnabled();
    return button;
}
}  // namespace

// The navigation item's title wins; the screen's own title is used only when that one is empty.
std::string UINavigationBar::title() const {
    auto controller = controller_.lock();
    auto top = controller ? controller->topViewController() : nullptr;
    if (!top)
        return {};
    std::string title = top->navigationItem()->title();
    return title.empty() ? top->title() : title;
}

// An explicit left item beats the back button, whatever hidesBackButton says. The back button
// needs at least two screens on the stack and takes only its title and image from the screen
// below. Its style and enabled flag keep their defaults, so a disabled backBarButtonItem does not
// block going back.
std::optional<UINavigationBar::Button> UINavigationBar::leftButton() const {
    auto controller = controller_.lock();
    if (!controller)
        return std::nullopt;
    const auto& stack = controller->viewControllers();
    if (stack.empty())
        return std::nullopt;
    auto item = stack.back()->navigationItem();
    if (item->leftBarButtonItem())
        return layoutButton(buttonFor(item->leftBarButtonItem()), true);
    if (stack.size() < 2 || item->hidesBackButton())
        return std::nullopt;
    const auto& below = stack[stack.size() - 2];
    Button back;
    back.isBackButton = true;
    if (const auto& backItem = below->navigationItem()->backBarButtonItem()) {
        back.item = backItem;
        back.title = backItem->title();
        back.image = backItem->image();
    } else {
        back.title = below->navigationItem()->title();
        if (back.title.empty())
            back.title = below->title();
    }
    // A back button with an image may have an empty title; the fallback word is only for one that
    // would otherwise be blank.
    if (back.title.empty() && !back.image)
        back.title = "Back";
    return layoutButton(back, true);
}

std::optional<UINavigationBar::Button> UINavigationBar::rightButton() const {
    auto controller = controller_.lock();
    auto top = controller ? controller->topViewController() : nullptr;
    if (!top)
        return std::nullopt;
    return layoutButton(buttonFor(top->navigationItem()->rightBarButtonItem()), false);
}

// Sizes the button to its content and places it at its edge. A title 50 points wide gives 50 + 20
// = 70, or 78 with the back arrow; on a bar 320 wide a 70 point button sits at x = 5 on the left
// or 320 - 5 - 70 = 245 on the right, with y = (44 - 30) / 2 = 7. An empty button passes straight
// through, so callers need not check first.
std::optional<UINavigationBar::Button> UINavigationBar::layoutButton(std::optional<Button> button,
                                                                     bool left) const {
    if (!button)
        return button;
    CGFloat width = button->image
                        ? button->image->size().width + 2 * kButtonPadding
                        : UISizeOfText(button->title, kButtonFont).width + 2 * kButtonPadding;
    if (button->isBackButton)
        width += kBackArrow;
    // At the 110 point maximum, 90 points remain for a title, or 82 beside a back arrow; longer
    // titles are cut when drawn.
    width = std::clamp(width, 40.0, kMaxButtonWidth);
    CGFloat x = left ? kButtonMargin : bounds().size.width - kButtonMargin - width;
    button->frame = CGRectMake(x, (kHeight - kButtonHeight) / 2, width, kButtonHeight);
    return button;
}

// The larger of the two side insets is applied to both sides, which keeps the title centred on the
// bar and not just between the buttons. On a bar 320 wide, a left button ending at 83 asks for 88
// and a right one starting at 245 asks for 80, so the title gets 320 - 2 * 88 = 144 points. On a
// very narrow bar the width stops at 0.
CGRect UINavigationBar::titleFrame() const {
    CGFloat width = bounds().size.width;
    CGFloat inset = kButtonMargin;
    if (auto left = leftButton())
        inset = std::max(inset, CGRectGetMaxX(left->frame) + kButtonMargin);
    if (auto right = rightButton()) {
        inset = std::max(inset, width - CGRectGetMinX(right->frame) + kButtonMargin);
    }
    CGFloat height = UICurrentTextMeasurer().lineHeight(kTitleFont);
    return CGRectMake(inset, (kHeight - height) / 2, std::max(0.0, width - 2 * inset), height);
}

bool UINavigationBar::isTitleTruncated() const {
    // Half a point of slack keeps small rounding differences from counting as a cut.
    return UISizeOfText(title(), kTitleFont).width > titleFrame().size.width + 0.5;
}

std::optional<std::string> UINavigationBar::truncatedTextAt(CGPoint point) const {
    if (CGRectContainsPoint(titleFrame(), point))
        return isTitleTruncated() ? std::optional<std::string>(title()) : std::nullopt;
    for (const auto& button : {leftButton(), rightButton()}) {
        if (!button || button->image || !CGRectContainsPoint(button->frame, point))
            continue;
        // Must match the content width that draw leaves for the text, or tooltips would appear for
        // titles that fit.
        const CGFloat room =
            button->frame.size.width - 2 * kButtonPadding - (button->isBackButton ? kBackArrow : 0);
        if (UISizeOfText(button->title, kButtonFont).width > room + 0.5)
            return button->title;
    }
    return std::nullopt;
}

bool UINavigationBar::tapLeftButton() {
    NSAssertMainThread();
    // Holds the bar until the tap is finished, since the action or the pop may drop the last other
    // reference to it.
    auto keep = uikit_internal::strongSelf<UINavigationBar>(this);
    auto button = leftButton();
    if (!button || !button->enabled)
        return false;
    if (button->isBackButton) {
        auto controller = controller_.lock();
        return controller && controller->popViewControllerAnimated(true) != nullptr;
    }
    // The item is set here: a left button that is not the back button comes from buttonFor, which
    // always fills it in.
    return button->item->tap();
}

bool UINavigationBar::tapRightButton() {
    NSAssertMainThread();
    auto keep = uikit_internal::strongSelf<UINavigationBar>(this);
    auto button = rightButton();
    return button && button->item->tap();
}

// The left button is tested first, so it wins if the frames overlap on a narrow bar.
bool UINavigationBar::handleTap(CGPoint point) {
    if (auto left = leftButton(); left && CGRectContainsPoint(left->frame, point)) {
        tapLeftButton();
    } else if (auto right = rightButton(); right && CGRectContainsPoint(right->frame, point)) {
        tapRightButton();
    }
    return true;  // the bar keeps its taps from the screen below
}

void UINavigationBar::draw(UIPainter& painter) const {
    const CGRect b = bounds();
    painter.fillRect(b, UIColor::navigationBarColor());
    // A one point line centred half a point above the bottom edge fills exactly the last point of
    // the bar.
    painter.strokeLine({0, b.size.height - 0.5}, {b.size.width, b.size.height - 0.5},
                       UIColor::colorWithRed(0.18, 0.24, 0.33, 1), 1);
    painter.drawText(title(), titleFrame(), kTitleFont, UIColor::whiteColor(),
                     UITextAlignment::Center, 1);
    for (const auto& button : {leftButton(), rightButton()}) {
        if (!button)
            continue;
        UIColor fill = button->style == UIBarButtonItemStyle::Done
                           ? UIColor::colorWithRed(0.10, 0.36, 0.80, 1)
                           : UIColor::colorWithRed(0.32, 0.41, 0.54, 1);
        // Saved and restored around each button, so the opacity of a disabled one does not carry
        // over to the next.
        painter.save();
        if (!button->enabled)
            painter.setOpacity(0.5);
        painter.fillRoundedRect(button->frame, 5, fill);
        painter.strokeRoundedRect(button->frame, 5, UIColor::colorWithRed(0.18, 0.24, 0.33, 1), 1);
        // The same padding and arrow width that layoutButton added come off again. For the 78
        // point back button at x = 5, the content starts at 15 and is 58 wide, then at 23 and 50
        // wide after the arrow: just the title's width.
        CGRect content = CGRectInset(button->frame, kButtonPadding, 0);
        if (button->isBackButton) {
            CGPoint tip{button->frame.origin.x + 3, CGRectGetMidY(button->frame)};
            painter.strokeLine(tip, {tip.x + kBackArrow, button->frame.origin.y + 7},
                               UIColor::whiteColor(), 1.5);
            painter.strokeLine(tip, {tip.x + kBackArrow, CGRectGetMaxY(button->frame) - 7},
                               UIColor::whiteColor(), 1.5);
            content.origin.x += kBackArrow;
            content.size.width -= kBackArrow;
        }
        if (button->image) {
            // The image is centred at its own size and not scaled, so one larger than the content
            // area runs over the padding.
            CGSize size = button->image->size();
            painter.drawImage(*button->image, CGRectMake(CGRectGetMidX(content) - size.width / 2,
                                                         CGRectGetMidY(content) - size.height / 2,
                                                         size.width, size.height));
        } else {
            CGFloat height = UICurrentTextMeasurer().lineHeight(kButtonFont);
            painter.drawText(button->title,
                             CGRectMake(content.origin.x, CGRectGetMidY(content) - height / 2,
                                        std::max(0.0, content.size.width), height),
                             kButtonFont, UIColor::whiteColor(), UITextAlignment::Center, 1);
        }
        painter.restore();
    }
}
