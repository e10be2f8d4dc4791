#pragma once
// The drawing interface that views paint through (UIView::draw). The window backend implements it
// on its raster painter; UIRecordingPainter keeps the calls for tests and screenshots of the model.
// Coordinates are points in the current coordinate system, which translate() moves; save() and
// restore() bracket changes of translation, clipping and opacity.
#include <memory>
#include <string_view>

#include "UIKit/CGGeometry.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIKitTypes.h"

class UIImage;
class NSURL;

class UIPainter {
  public:
    virtual ~UIPainter() = default;

    virtual void save() = 0;
    virtual void restore() = 0;
    virtual void translate(CGFloat dx, CGFloat dy) = 0;
    // Intersects the clip with the rectangle.
    virtual void clipToRect(CGRect rect) = 0;
    // Multiplies the opacity of what follows.
    virtual void setOpacity(CGFloat opacity) = 0;

    virtual void fillRect(CGRect rect, UIColor color) = 0;
    virtual void fillRoundedRect(CGRect rect, CGFloat radius, UIColor color) = 0;
    virtual void strokeRoundedRect(CGRect rect, CGFloat radius, UIColor color, CGFloat width) = 0;
    virtual void strokeLine(CGPoint from, CGPoint to, UIColor color, CGFloat width) = 0;
    // Text within the rectangle from its top: wrapped at the rectangle's width when
    // numberOfLines is not 1 (0: as many lines as fit), each line aligned as asked, clipped to the
    // rectangle.
    virtual void drawText(std::string_view text, CGRect rect, const UIFont& font, UIColor color,
                          UITextAlignment alignment, int numberOfLines) = 0;
    // The image scaled into the rectangle.
    virtual void drawImage(const UIImage& image, CGRect rect) = 0;
    // An HTML page laid out at the rectangle's width and shown from vertical offset scrollY;
    // relative references resolve against the base (none: they resolve to nothing).
    virtual void drawHTML(std::string_view html, const NSURL* baseURL, CGRect rect,
                          CGFloat scrollY) = 0;
};
