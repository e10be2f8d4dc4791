#pragma once
// Text measuring with the real font (QTextLayout over the fonts the painter draws with), installed
// at start so that labels, table headers and footers, bar buttons and alerts size themselves to
// what the window shows.
#include "UIKit/UITextMeasurer.h"

class QtTextMeasurer : public UITextMeasurer {
  public:
    CGSize sizeOfText(std::string_view text, const UIFont& font, CGFloat wrapWidth,
                      int numberOfLines) const override;
    CGFloat lineHeight(const UIFont& font) const override;
};
