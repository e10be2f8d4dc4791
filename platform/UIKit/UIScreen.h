#pragma once
// The device's screen. On a phone it is 320 x 480 points; on the desktop it is the window, which
// the user resizes (never below 320 x 480), so the screens read its size whenever they lay out
// instead of keeping their own copy. There is no status bar: the application gets the whole
// screen. The scale (pixels per point) is 1 until a backend on a high-density display sets 2;
// images then prefer their "@2x" files.
#include <memory>

#include "Foundation/NSObject.h"
#include "UIKit/CGGeometry.h"

class UIScreen : public NSObject {
  public:
    static constexpr CGFloat kMinimumWidth = 320;
    static constexpr CGFloat kMinimumHeight = 480;

    static std::shared_ptr<UIScreen> mainScreen();

    CGRect bounds() const;
    CGRect applicationFrame() const { return bounds(); }
    // The backend's window size, in points; held to the minimum.
    void setSize(CGSize size);

    CGFloat scale() const;
    void setScale(CGFloat scale);
};
