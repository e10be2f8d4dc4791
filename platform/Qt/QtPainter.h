#pragma once
// The view platform's painter on a QPainter. Coordinates are points; the QPainter's device carries
// the device pixel ratio, so a view tree paints crisply at 1x and 2x alike.
#include <QPainter>

#include "UIKit/UIPainter.h"

class QtImageCache;
class QtWebPages;

class QtPainter : public UIPainter {
  public:
    QtPainter(QPainter& painter, QtImageCache& images, QtWebPages& pages);

    void save() override;
    void restore() override;
    void translate(CGFloat dx, CGFloat dy) override;
    void clipToRect(CGRect rect) override;
    void setOpacity(CGFloat opacity) override;

    void fillRect(CGRect rect, UIColor color) override;
    void fillRoundedRect(CGRect rect, CGFloat radius, UIColor color) override;
    void strokeRoundedRect(CGRect rect, CGFloat radius, UIColor color, CGFloat width) override;
    void strokeLine(CGPoint from, CGPoint to, UIColor color, CGFloat width) override;
    void drawText(std::string_view text, CGRect rect, const UIFont& font, UIColor color,
                  UITextAlignment alignment, int numberOfLines) override;
    void drawImage(const UIImage& image, CGRect rect) override;
    void drawHTML(std::string_view html, const NSURL* baseURL, CGRect rect,
                  CGFloat scrollY) override;

  private:
    QPainter& p_;
    QtImageCache& images_;
    QtWebPages& pages_;
};

QColor QtColorFor(UIColor color);
QRectF QtRectFor(CGRect rect);
