#pragma once
// Making a picture smaller with Qt's image readers, so that PNG and GIF pictures (which libjpeg
// cannot read) are made smaller too. JPEG still goes to libjpeg, which decodes it at a reduction
// and turns it by its Exif orientation. Any thread: QImage and its readers are reentrant.
#include "UIKit/UIImageScaling.h"

class QtImageScaler : public UIImageScaler {
  public:
    std::optional<NSData> scaledJPEG(const NSData& image, int maxSide, int quality) override;
};
