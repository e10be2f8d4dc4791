/*
 * Implements a modal alert that the shared application keeps in a list: showing adds it,
 * dismissing removes it, and only the visible one accepts button taps. A tap on the screen is
 * matched to a button frame, reported to the delegate and then dismisses the alert. Measuring, hit
 * testing and drawing all derive their positions from the same metrics, so what is drawn is also
 * what can be hit. Nothing is cached, so text and buttons can change between calls.
 */
#include "UIKit/UIAlertView.h"

#include <algorithm>

#include "Foundation/NSRunLoop.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIKitInternal.h"
#include "UIKit/UIPainter.h"
#include "UIKit/UITextMeasurer.h"

namespace {
constexpr CGFloat kPadding = 16;
constexpr CGFloat kGap = 8;
constexpr CGFloat kButtonHeight = 43;
// The same fonts serve for measuring and drawing; if they differed, text would no longer fit the
// heights reserved for it.
const UIFont kTitleFont = UIFont::boldSystemFontOfSize(18);
const UIFont kMessageFont = UIFont::systemFontOfSize(16);
const UIFont kButtonFont = UIFont::boldSystemFontOfSize(17);
}  // namespace

// Vertical layout worked out afresh from the current texts and buttons. buttonsTop is measured
// from the top of the box, not of the screen.
struct UIAlertView::Metrics {
    CGFloat titleHeight = 0;
    CGFloat messageHeight = 0;
    CGFloat buttonsTop = 0;
    bool sideBySide = false;
    CGFloat height = 0;
};

bool UIAlertView::initWithTitle(std::optional<std::string> title,
                                std::optional<std::string> message,
                                const std::shared_ptr<UIAlertViewDelegate>& delegate,
                                std::optional<std::string> cancelButtonTitle,
                                std::vector<std::string> otherButtonTitles) {
    title_ = std::move(title);
    message_ = std::move(message);
    delegate_ = delegate;
    buttons_.clear();
    // -1 stands for no cancel button. If there is one it is always first, so the other buttons
    // start at index 1; without it they start at 0.
    cancelButtonIndex_ = -1;
    if (cancelButtonTitle) {
        cancelButtonIndex_ = 0;
        buttons_.push_back(std::move(*cancelButtonTitle));
    }
    for (auto& title : otherButtonTitles)
        buttons_.push_back(std::move(title));
    return true;
}

NSInteger UIAlertView::addButtonWithTitle(std::string title) {
    buttons_.push_back(std::move(title));
    // The new button goes last, so the indexes already handed out, including the cancel index,
    // stay valid.
    return static_cast<NSInteger>(buttons_.size()) - 1;
}

std::string UIAlertView::buttonTitleAtIndex(NSInteger index) const {
    if (index < 0 || static_cast<size_t>(index) >= buttons_.size())
        return {};
    return buttons_[static_cast<size_t>(index)];
}

void UIAlertView::show() {
    NSAssertMainThread();
    if (auto self = uikit_internal::strongSelf<UIAlertView>(this)) {
        UIApplication::sharedApplication()->addAlert(self);
    }
}

void UIAlertView::dismissWithClickedButtonIndex(NSInteger, bool) {
    NSAssertMainThread();
    // The application's list may hold the last reference, so this one keeps the object alive until
    // the function returns.
    auto keep = uikit_internal::strongSelf<UIAlertView>(this);
    UIApplication::sharedApplication()->removeAlert(this);
}

bool UIAlertView::isVisible() const {
    return UIApplication::sharedApplication()->visibleAlert().get() == this;
}

// Differs from isVisible in that an alert waiting behind another one also counts.
bool UIAlertView::isQueued() const {
    const auto& alerts = UIApplication::sharedApplication()->alerts();
    return std::any_of(alerts.begin(), alerts.end(),
                       [&](const auto& alert) { return alert.get() == this; });
}

bool UIAlertView::tapButtonAtIndex(NSInteger buttonIndex) {
    NSAssertMainThread();
    // An alert that is waiting or already dismissed takes no taps, so the delegate is not told
    // about a button nobody could see.
    if (!isVisible() || buttonIndex < 0 || buttonIndex >= numberOfButtons())
        return false;
    // The delegate may dismiss the alert and drop other references during the call; this reference
    // keeps the members usable afterwards.
    auto keep = uikit_internal::strongSelf<UIAlertView>(this);
    if (auto delegate = this->delegate())
        delegate->alertViewClickedButtonAtIndex(keep, buttonIndex);
    // The delegate may have dismissed it already.
    if (isQueued())
        dismissWithClickedButtonIndex(buttonIndex, true);
    return true;
}

UIAlertView::Metrics UIAlertView::metrics() const {
    Metrics m;
    const CGFloat textWidth = kWidth - 2 * kPadding;
    if (title_ && !title_->empty()) {
        // A missing or empty text keeps height 0, which also removes its gap and skips its
        // drawing.
        m.titleHeight = UISizeOfText(*title_, kTitleFont, textWidth, 0).height;
    }
    if (message_ && !message_->empty()) {
        m.messageHeight = UISizeOfText(*message_, kMessageFont, textWidth, 0).height;
    }
    m.buttonsTop = kPadding + m.titleHeight +
                   (m.titleHeight > 0 && m.messageHeight > 0 ? kGap : 0) + m.messageHeight +
                   kPadding;
    m.sideBySide = buttons_.size() == 2;
    size_t rows = m.sideBySide ? 1 : buttons_.size();
    // Each row brings a gap below it, and the last gap is topped up to full padding. With a title
    // of 22 and a message of 40, buttonsTop is 16 + 22 + 8 + 40 + 16 = 102. Two buttons share one
    // row, giving 102 + 51 + 8 = 161; three are stacked, giving 102 + 153 + 8 = 263.
    m.height = m.buttonsTop + static_cast<CGFloat>(rows) * (kButtonHeight + kGap) +
               (rows > 0 ? kPadding - kGap : 0);
    return m;
}

CGRect UIAlertView::frameInScreen(CGRect screen) const {
    Metrics m = metrics();
    return CGRectMake(CGRectGetMidX(screen) - kWidth / 2, CGRectGetMidY(screen) - m.height / 2,
                      kWidth, m.height);
}

CGRect UIAlertView::buttonFrameAtIndex(NSInteger index, CGRect screen) const {
    // An index out of range gives an empty rectangle, which contains no point.
    if (index < 0 || index >= numberOfButtons())
        return CGRectZero;
    Metrics m = metrics();
    CGRect box = frameInScreen(screen);
    CGFloat width = kWidth - 2 * kPadding;
    if (m.sideBySide) {
        // The two halves and the gap between them fill the same width as one stacked button.
        CGFloat half = (width - kGap) / 2;
        return CGRectMake(box.origin.x + kPadding + static_cast<CGFloat>(index) * (half + kGap),
                          box.origin.y + m.buttonsTop, half, kButtonHeight);
    }
    return CGRectMake(
        box.origin.x + kPadding,
        box.origin.y + m.buttonsTop + static_cast<CGFloat>(index) * (kButtonHeight + kGap), width,
        kButtonHeight);
}

bool UIAlertView::tapAt(CGPoint point, CGRect screen) {
    for (NSInteger i = 0; i < numberOfButtons(); ++i) {
        if (CGRectContainsPoint(buttonFrameAtIndex(i, screen), point))
            return tapButtonAtIndex(i);
    }
    // Taps on the text, in the gaps or outside the box hit no button and leave the alert open.
    return false;
}

void UIAlertView::draw(UIPainter& painter, CGRect screen) const {
    // Dims the whole screen first, so the box and its buttons are painted over the shade.
    painter.fillRect(screen, UIColor::colorWithWhite(0, 0.4));
    Metrics m = metrics();
    CGRect box = frameInScreen(screen);
    painter.fillRoundedRect(box, 10, UIColor::colorWithRed(0.08, 0.15, 0.33, 0.92));
    painter.strokeRoundedRect(box, 10, UIColor::whiteColor(), 2);
    const CGFloat textWidth = kWidth - 2 * kPadding;
    CGFloat y = box.origin.y + kPadding;
    // A height above 0 implies that the text is present, so the optional can be dereferenced.
    if (m.titleHeight > 0) {
        painter.drawText(*title_, CGRectMake(box.origin.x + kPadding, y, textWidth, m.titleHeight),
                         kTitleFont, UIColor::whiteColor(), UITextAlignment::Center, 0);
        y += m.titleHeight + (m.messageHeight > 0 ? kGap : 0);
    }
    if (m.messageHeight > 0) {
        painter.drawText(*message_,
                         CGRectMake(box.origin.x + kPadding, y, textWidth, m.messageHeight),
                         kMessageFont, UIColor::whiteColor(), UITextAlignment::Center, 0);
    }
    const CGFloat lineHeight = UICurrentTextMeasurer().lineHeight(kButtonFont);
    for (NSInteger i = 0; i < numberOfButtons(); ++i) {
        CGRect button = buttonFrameAtIndex(i, screen);
        UIColor fill = i == cancelButtonIndex_ ? UIColor::colorWithRed(0.25, 0.30, 0.42, 1)
                                               : UIColor::colorWithRed(0.40, 0.47, 0.62, 1);
        painter.fillRoundedRect(button, 6, fill);
        painter.strokeRoundedRect(button, 6, UIColor::colorWithWhite(1, 0.6), 1);
        painter.drawText(buttons_[static_cast<size_t>(i)],
                         CGRectMake(button.origin.x, CGRectGetMidY(button) - lineHeight / 2,
                                    button.size.width, lineHeight),
                         kButtonFont, UIColor::whiteColor(), UITextAlignment::Center, 1);
    }
}
