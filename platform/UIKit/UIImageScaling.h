#pragma once
// Making a picture smaller: scaled down and written again as a JPEG. Behind this small interface
// so that what decodes pictures is chosen by the program (and loaded only when a picture must be
// made smaller): the default reads JPEG with libjpeg and needs no window system; a window
// backend may put in one that also reads PNG and GIF.
#include <memory>
#include <optional>

#include "Foundation/NSData.h"

class UIImageScaler {
  public:
    virtual ~UIImageScaler() = default;
    // Any thread. The picture scaled so that neither side is longer than maxSide pixels (never
    // made larger), as a JPEG of that quality (1 to 100); nothing when the picture cannot be
    // read or is of a kind this scaler does not read.
    virtual std::optional<NSData> scaledJPEG(const NSData& image, int maxSide, int quality) = 0;
};

// libjpeg: JPEG in, JPEG out, decoded at the smallest of its built-in reductions (1/2, 1/4, 1/8)
// that is still large enough, then averaged down to the size asked for.
class UIJPEGImageScaler : public UIImageScaler {
  public:
    // Pictures of more pixels than this are refused before anything is decoded.
    static constexpr long long kMaxPixels = 100'000'000;
    std::optional<NSData> scaledJPEG(const NSData& image, int maxSide, int quality) override;
};

// The scaler in use: the one set, else a UIJPEGImageScaler. Any thread.
std::shared_ptr<UIImageScaler> UIImageScalerInUse();
void UISetImageScaler(std::shared_ptr<UIImageScaler> scaler);
