/*
 * Creates the field once, with no size, when the cell is initialized; each layout pass then frames
 * it from the content view's bounds.
 */
#include "kit/MyTextFieldTableViewCell.h"

#include <algorithm>

namespace {

constexpr CGFloat kHorizontalInset = 10;

}  // namespace

bool MyTextFieldTableViewCell::initWithFrame(CGRect frame,
                                             std::optional<std::string> reuseIdentifier) {
    if (!UITableViewCell::initWithFrame(frame, std::move(reuseIdentifier)))
        return false;
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    field_ = UIMakeView<UITextField>(CGRectZero);
    if (!field_)
        return false;
    contentView()->addSubview(field_);
    return true;
}

void MyTextFieldTableViewCell::layoutSubviews() {
    // Runs first because the bounds read next may change in it.
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const CGFloat height = std::min(UITextField::kHeight, b.size.height);
    // Centred vertically; a width of 320 leaves 300, and one under 20 gives 0, never a negative
    // width.
    field_->setFrame(CGRectMake(b.origin.x + kHorizontalInset,
                                b.origin.y + (b.size.height - height) / 2,
                                std::max<CGFloat>(0, b.size.width - 2 * kHorizontalInset), height));
}
