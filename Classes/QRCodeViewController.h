#pragma once
// A screen that shows one QR code, centred and as large as fits, with a line of text under it
// saying what a camera gets from it.
#include <memory>
#include <string>

#include "UIKit/UIImage.h"
#include "kit/MyViewController.h"

class QRCodeViewController : public MyViewController {
  public:
    static constexpr std::string_view kCaption =
        "Point a phone's camera at the code to add the contact to its address book.";

    // Main thread or a worker (nothing is shown until it is pushed). False without an image.
    [[nodiscard]] bool initWithImage(std::shared_ptr<UIImage> image, std::string title);
    const std::shared_ptr<UIImage>& image() const { return image_; }
    void loadView() override;

  private:
    std::shared_ptr<UIImage> image_;
};
