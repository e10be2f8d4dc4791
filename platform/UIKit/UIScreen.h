#pragma once
// The device's screen: 320 x 480 points, of which the application gets all but the 20-point status
// bar at the top. The scale (pixels per point) is 1 until a backend on a high-density display
// sets 2; images then prefer their "@2x" files.
#include <memory>

#include "Foundation/NSObject.h"
#include "UIKit/CGGeometry.h"

class UIScreen : public NSObject {
  public:
    static std::shared_ptr<UIScreen> mainScreen();

    CGRect bounds() const { return CGRectMake(0, 0, 320, 480); }
    CGRect applicationFrame() const { return CGRectMake(0, 20, 320, 460); }
    CGFloat scale() const;
    void setScale(CGFloat scale);
};
