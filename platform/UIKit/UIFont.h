#pragma once
// A font: the system face at a size in points, regular or bold. A plain value; the text measurer
// and the painter turn it into real metrics.
#include "UIKit/CGGeometry.h"

class UIFont {
  public:
    constexpr UIFont() = default;
    static constexpr UIFont systemFontOfSize(CGFloat size) { return UIFont(size, false); }
    static constexpr UIFont boldSystemFontOfSize(CGFloat size) { return UIFont(size, true); }

    constexpr CGFloat pointSize() const { return size_; }
    constexpr bool isBold() const { return bold_; }

    friend constexpr bool operator==(const UIFont&, const UIFont&) = default;

  private:
    constexpr UIFont(CGFloat size, bool bold) : size_(size), bold_(bold) {}
    CGFloat size_ = 17;
    bool bold_ = false;
};
