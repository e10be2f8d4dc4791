/*
 * Scrolls by moving the bounds' origin: a new offset, content size or frame size ends in
 * setContentOffset, which clamps the target and reports a real change to the subclass.
 */
#include "UIKit/UIScrollView.h"

#include <algorithm>

// Content 1000 high in a view 460 high allows offsets from 0 to 540. Content smaller than the view
// allows only 0; without the max the upper limit would fall below the lower one, which clamp does
// not permit.
CGPoint UIScrollView::clamped(CGPoint offset) const {
    CGSize size = bounds().size;
    CGFloat maxX = std::max(0.0, contentSize_.width - size.width);
    CGFloat maxY = std::max(0.0, contentSize_.height - size.height);
    return {std::clamp(offset.x, 0.0, maxX), std::clamp(offset.y, 0.0, maxY)};
}

void UIScrollView::setContentOffset(CGPoint offset, bool) {
    CGPoint target = clamped(offset);
    if (target == contentOffset())
        return;
    setBounds({target, bounds().size});
    contentOffsetDidChange();
}

void UIScrollView::setContentSize(CGSize size) {
    contentSize_ = size;
    setContentOffset(contentOffset());
}

void UIScrollView::frameSizeDidChange() {
    setContentOffset(contentOffset());
}

void UIScrollView::scrollRectToVisible(CGRect rect, bool animated) {
    CGPoint offset = contentOffset();
    CGFloat height = bounds().size.height;
    // Only the vertical offset moves: a rectangle from 450 to 500 in a view 460 high at offset 0
    // gives offset 40.
    if (CGRectGetMinY(rect) < offset.y) {
        offset.y = CGRectGetMinY(rect);
    } else if (CGRectGetMaxY(rect) > offset.y + height) {
        offset.y = CGRectGetMaxY(rect) - height;
    }
    setContentOffset(offset, animated);
}

bool UIScrollView::handleScroll(CGFloat dx, CGFloat dy) {
    if (!scrollEnabled_)
        return false;
    setContentOffset({contentOffset().x + dx, contentOffset().y + dy});
    return true;
}
