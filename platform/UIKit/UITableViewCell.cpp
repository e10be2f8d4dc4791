/*
 * Holds a row's title, image and accessory as subviews, and paints the row's background and
 * accessory marks itself. Setters store a value and request layout, drawing or both;
 * layoutSubviews and draw then work from the current state and share accessoryFrame, so a mark and
 * an accessory view sit by the same right margin. The highlighted flag and the selection style
 * together decide whether the selection colour shows, in the background and in the labels alike.
 * initWithFrame must succeed first, as it creates the subviews that setters and layout use
 * unchecked.
 */
#include "UIKit/UITableViewCell.h"

#include <algorithm>

#include "UIKit/UIPainter.h"

namespace {
constexpr CGFloat kImageGap = 10;

// Walks the whole subtree, so labels nested inside other views, or inside a label, change too. A
// null view ends the walk, which lets callers pass an absent accessory view.
void highlightLabels(const std::shared_ptr<UIView>& view, bool highlighted) {
    if (!view)
        return;
    if (auto label = std::dynamic_pointer_cast<UILabel>(view))
        label->setHighlighted(highlighted);
    for (const auto& sub : view->subviews())
        highlightLabels(sub, highlighted);
}
}  // namespace

bool UITableViewCell::initWithFrame(CGRect frame, std::optional<std::string> reuseIdentifier) {
    if (!UIView::initWithFrame(frame))
        return false;
    reuseIdentifier_ = std::move(reuseIdentifier);
    contentView_ = UIMakeView<UIView>(CGRectMake(0, 0, frame.size.width, frame.size.height));
    titleLabel_ = UIMakeView<UILabel>();
    titleLabel_->setFont(UIFont::boldSystemFontOfSize(17));
    titleLabel_->setHighlightedTextColor(UIColor::whiteColor());
    // The image view stays out of the hierarchy until setImage gets an image.
    imageView_ = UIMakeView<UIImageView>();
    contentView_->addSubview(titleLabel_);
    addSubview(contentView_);
    return true;
}

const std::string& UITableViewCell::text() const {
    return titleLabel_->text();
}
void UITableViewCell::setText(std::string text) {
    titleLabel_->setText(std::move(text));
    setNeedsLayout();
}
UIColor UITableViewCell::textColor() const {
    return titleLabel_->textColor();
}
void UITableViewCell::setTextColor(UIColor color) {
    titleLabel_->setTextColor(color);
}
UIFont UITableViewCell::font() const {
    return titleLabel_->font();
}
void UITableViewCell::setFont(UIFont font) {
    titleLabel_->setFont(font);
    setNeedsLayout();
}
const std::shared_ptr<UIImage>& UITableViewCell::image() const {
    return imageView_->image();
}

void UITableViewCell::setImage(std::shared_ptr<UIImage> image) {
    // Read before the move below, which leaves the pointer empty.
    const bool shown = static_cast<bool>(image);
    imageView_->setImage(std::move(image));
    if (shown && imageView_->superview() != contentView_) {
        // Index 0 puts the image behind the title. Replacing one image with another leaves the
        // view where it is.
        contentView_->insertSubviewAtIndex(imageView_, 0);
    } else if (!shown) {
        imageView_->removeFromSuperview();
    }
    setNeedsLayout();
}

// Layout is needed because the mark narrows the content view, drawing because the cell paints the
// mark itself.
void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType type) {
    accessoryType_ = type;
    setNeedsLayout();
    setNeedsDisplay();
}

void UITableViewCell::setAccessoryView(std::shared_ptr<UIView> view) {
    if (accessoryView_ == view)
        return;
    // The old view may have been moved to another parent since; it is then left there.
    if (accessoryView_ && accessoryView_->superview().get() == this) {
        accessoryView_->removeFromSuperview();
    }
    accessoryView_ = std::move(view);
    if (accessoryView_) {
        addSubview(accessoryView_);
        // A view added while the row is highlighted must take on the current state, as no
        // highlight change follows to tell it.
        highlightLabels(accessoryView_, showsSelectionColor());
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void UITableViewCell::setSelectionStyle(UITableViewCellSelectionStyle style) {
    selectionStyle_ = style;
    propagateHighlight();
    setNeedsDisplay();
}

// Selecting also highlights, while setHighlighted alone leaves the selected flag as it was.
void UITableViewCell::setSelected(bool selected, bool animated) {
    selected_ = selected;
    setHighlighted(selected, animated);
}

void UITableViewCell::setHighlighted(bool highlighted, bool) {
    highlighted_ = highlighted;
    propagateHighlight();
    setNeedsDisplay();
}

bool UITableViewCell::showsSelectionColor() const {
    return highlighted_ && selectionStyle_ != UITableViewCellSelectionStyle::None;
}

void UITableViewCell::propagateHighlight() {
    const bool on = showsSelectionColor();
    highlightLabels(contentView_, on);
    highlightLabels(accessoryView_, on);
}

UITableViewCell::AccessoryShown UITableViewCell::accessoryShown() const {
    // A hidden accessory view (a stopped indicator) still takes the place of the type's mark.
    if (accessoryView_) {
        // None for a hidden view lets the content use the full width until it is shown.
        return accessoryView_->isHidden() ? AccessoryShown::None : AccessoryShown::View;
    }
    switch (accessoryType_) {
        case UITableViewCellAccessoryType::None:
            return AccessoryShown::None;
        case UITableViewCellAccessoryType::DisclosureIndicator:
            return AccessoryShown::DisclosureIndicator;
        case UITableViewCellAccessoryType::DetailDisclosureButton:
            return AccessoryShown::DetailDisclosureButton;
        case UITableViewCellAccessoryType::Checkmark:
            return AccessoryShown::Checkmark;
    }
    return AccessoryShown::None;
}

CGRect UITableViewCell::accessoryFrame() const {
    const CGRect b = bounds();
    if (accessoryView_) {
        CGSize size = accessoryView_->frame().size;
        // The view keeps its own size and is centred vertically: one 20 high in a row of 44 gets y
        // = 12.
        return CGRectMake(b.size.width - kMargin - size.width, (b.size.height - size.height) / 2,
                          size.width, size.height);
    }
    if (accessoryType_ == UITableViewCellAccessoryType::None)
        return CGRectZero;
    return CGRectMake(b.size.width - kMargin - kAccessoryWidth,
                      (b.size.height - kAccessoryWidth) / 2, kAccessoryWidth, kAccessoryWidth);
}

void UITableViewCell::layoutSubviews() {
    const CGRect b = bounds();
    const CGRect accessory = accessoryFrame();
    // The lower limit of 0 matters for a cell still without size, where the accessory would start
    // left of the edge.
    const CGFloat contentWidth = accessoryShown() == AccessoryShown::None
                                     ? b.size.width
                                     : std::max(0.0, CGRectGetMinX(accessory) - kMargin / 2);
    contentView_->setFrame(CGRectMake(0, 0, contentWidth, b.size.height));

    CGFloat x = kMargin;
    if (const auto& image = imageView_->image()) {
        CGSize size = image->size();
        if (size.height > b.size.height && size.height > 0) {
            // Scales down in proportion to the row's height: a 100 by 88 image in a row of 44
            // becomes 50 by 44. Smaller images keep their size.
            size = {size.width * b.size.height / size.height, b.size.height};
        }
        imageView_->setFrame(
            CGRectMake(kMargin, (b.size.height - size.height) / 2, size.width, size.height));
        x = kMargin + size.width + kImageGap;
    }
    CGSize title = titleLabel_->sizeThatFits(CGSizeMake(contentWidth - x - kMargin, b.size.height));
    // The room left can be negative in a narrow cell, and std::clamp needs an upper bound no lower
    // than its lower one, hence the inner max. With room for 200, a title wanting 250 gets 200.
    CGFloat width = std::clamp(title.width, 0.0, std::max(0.0, contentWidth - x - kMargin));
    CGFloat height = std::min(title.height, b.size.height);
    titleLabel_->setFrame(CGRectMake(x, (b.size.height - height) / 2, width, height));

    if (accessoryView_)
        accessoryView_->setFrame(accessory);
}

// Clears only selection and highlight. Text, image and accessory remain, so whoever reuses the
// cell must set or clear them.
void UITableViewCell::prepareForReuse() {
    setSelected(false);
}

void UITableViewCell::draw(UIPainter& painter) const {
    const CGRect b = bounds();
    if (showsSelectionColor()) {
        painter.fillRect(b, selectionStyle_ == UITableViewCellSelectionStyle::Gray
                                ? UIColor::grayColor()
                                : UIColor::selectionBlueColor());
    } else if (!backgroundColor().isClear()) {
        painter.fillRect(b, backgroundColor());
    }
    // An accessory view replaces the painted mark even while hidden, in keeping with
    // accessoryShown.
    if (accessoryView_)
        return;
    const CGRect a = accessoryFrame();
    const bool light = showsSelectionColor();
    switch (accessoryType_) {
        case UITableViewCellAccessoryType::None:
            break;
        case UITableViewCellAccessoryType::DisclosureIndicator: {
            UIColor color = light ? UIColor::whiteColor() : UIColor::grayColor();
            // Two strokes meet at the tip: with the frame's centre at (100, 22) they run from (98,
            // 17) and (98, 27) to (103, 22).
            CGPoint tip{CGRectGetMidX(a) + 3, CGRectGetMidY(a)};
            painter.strokeLine({tip.x - 5, tip.y - 5}, tip, color, 2.5);
            painter.strokeLine({tip.x - 5, tip.y + 5}, tip, color, 2.5);
            break;
        }
        case UITableViewCellAccessoryType::DetailDisclosureButton: {
            // A corner radius of half the side turns the square into a disc.
            painter.fillRoundedRect(a, kAccessoryWidth / 2, UIColor::selectionBlueColor());
            CGPoint tip{CGRectGetMidX(a) + 3, CGRectGetMidY(a)};
            painter.strokeLine({tip.x - 4, tip.y - 4}, tip, UIColor::whiteColor(), 2);
            painter.strokeLine({tip.x - 4, tip.y + 4}, tip, UIColor::whiteColor(), 2);
            break;
        }
        case UITableViewCellAccessoryType::Checkmark: {
            UIColor color =
                light ? UIColor::whiteColor() : UIColor::colorWithRed(0.2, 0.31, 0.52, 1);
            // The short stroke runs down to this point and the long one up from it. In a 20 by 20
            // frame at the origin the mark goes (2, 11), (7, 16), (18, 3).
            CGPoint bottom{a.origin.x + 7, CGRectGetMaxY(a) - 4};
            painter.strokeLine({a.origin.x + 2, CGRectGetMidY(a) + 1}, bottom, color, 2.5);
            painter.strokeLine(bottom, {CGRectGetMaxX(a) - 2, a.origin.y + 3}, color, 2.5);
            break;
        }
    }
}

// The cell starts with a zero frame, so it has no room to show anything until given a size. The
// result is null if initialisation fails.
std::shared_ptr<UITableViewCell> UIMakeTableViewCell(std::optional<std::string> reuseIdentifier) {
    auto cell = std::make_shared<UITableViewCell>();
    if (!cell->initWithFrame(CGRectZero, std::move(reuseIdentifier)))
        return nullptr;
    return cell;
}
