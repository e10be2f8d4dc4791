/*
 * Holds a shared image and paints it over the view's own drawing, stretched to the bounds. Setting
 * another image redraws but leaves the frame alone.
 */
#include "UIKit/UIImageView.h"

#include "UIKit/UIPainter.h"

bool UIImageView::initWithImage(std::shared_ptr<UIImage> image) {
    // A null image is allowed and gives an empty frame.
    CGSize size = image ? image->size() : CGSizeZero;
    if (!initWithFrame(CGRectMake(0, 0, size.width, size.height)))
        return false;
    image_ = std::move(image);
    return true;
}

void UIImageView::setImage(std::shared_ptr<UIImage> image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

CGSize UIImageView::sizeThatFits(CGSize) const {
    return image_ ? image_->size() : CGSizeZero;
}

void UIImageView::draw(UIPainter& painter) const {
    UIView::draw(painter);
    if (image_)
        painter.drawImage(*image_, bounds());
}
