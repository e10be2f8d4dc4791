#pragma once
// A view whose content is larger than itself and moves vertically (and horizontally) under the
// user's scrolling. The content offset is the bounds' origin, kept within the content.
#include "UIKit/UIView.h"

class UIScrollView : public UIView {
  public:
    CGPoint contentOffset() const { return bounds().origin; }
    // Clamped to 0 ... content size less bounds size.
    void setContentOffset(CGPoint offset, bool animated = false);
    CGSize contentSize() const { return contentSize_; }
    void setContentSize(CGSize size);
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }

    // Scrolls so that the rectangle (content coordinates) is in view, moving as little as needed.
    void scrollRectToVisible(CGRect rect, bool animated);
    bool handleScroll(CGFloat dx, CGFloat dy) override;

  protected:
    // Called after the content offset changed.
    virtual void contentOffsetDidChange() {}
    void frameSizeDidChange() override;

  private:
    CGPoint clamped(CGPoint offset) const;
    CGSize contentSize_;
    bool scrollEnabled_ = true;
};
