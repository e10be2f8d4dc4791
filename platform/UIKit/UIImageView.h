#pragma once
// A view that shows an image scaled into its bounds; sizeThatFits is the image's size in points.
#include <memory>

#include "UIKit/UIImage.h"
#include "UIKit/UIView.h"

class UIImageView : public UIView {
  public:
    bool initWithImage(std::shared_ptr<UIImage> image);

    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image);

    CGSize sizeThatFits(CGSize size) const override;
    void draw(UIPainter& painter) const override;

  private:
    std::shared_ptr<UIImage> image_;
};
