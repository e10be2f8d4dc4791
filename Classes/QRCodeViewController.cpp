/*
 * Shows a picture above a caption on a white view whose layout follows its current bounds.
 * initWithImage keeps the picture and loadView later hands it to the image view, so initialization
 * has to succeed first.
 */
#include "Classes/QRCodeViewController.h"

#include <algorithm>

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"

namespace {

constexpr CGFloat kMargin = 20;
constexpr CGFloat kCaptionHeight = 60;

// Lays the code out square in the middle of whatever width the window gives, the caption below.
class QRCodeView : public UIView {
  public:
    // loadView fills both pointers before it passes the view on; layoutSubviews uses them
    // unchecked.
    std::shared_ptr<UIImageView> code;
    std::shared_ptr<UILabel> caption;

    void layoutSubviews() override {
        const CGRect b = bounds();
        // Bounds of 320 by 460 give min(320, 400) - 40 = 280, with x = 20 and the caption at y =
        // 300. The floor of 0 keeps a tiny window from producing a negative size.
        const CGFloat side = std::max<CGFloat>(
            0, std::min(b.size.width, b.size.height - kCaptionHeight) - 2 * kMargin);
        const CGFloat x = (b.size.width - side) / 2;
        code->setFrame(CGRectMake(x, kMargin, side, side));
        caption->setFrame(
            CGRectMake(kMargin, kMargin + side, b.size.width - 2 * kMargin, kCaptionHeight));
    }
};

}  // namespace

bool QRCodeViewController::initWithImage(std::shared_ptr<UIImage> image, std::string title) {
    if (!image || !initWithTitle(std::move(title)))
        return false;
    image_ = std::move(image);
    return true;
}

void QRCodeViewController::loadView() {
    const CGRect frame = UIScreen::mainScreen()->applicationFrame();
    auto view = UIMakeView<QRCodeView>(CGRectMake(0, 0, frame.size.width, frame.size.height));
    view->setBackgroundColor(UIColor::whiteColor());
    // The zero frames are placeholders until layoutSubviews sets the real ones.
    view->code = UIMakeView<UIImageView>(CGRectZero);
    view->code->setImage(image_);
    view->caption = UIMakeView<UILabel>(CGRectZero);
    view->caption->setText(std::string(kCaption));
    view->caption->setNumberOfLines(3);
    view->caption->setTextAlignment(UITextAlignment::Center);
    view->addSubview(view->code);
    view->addSubview(view->caption);
    setView(view);
}
