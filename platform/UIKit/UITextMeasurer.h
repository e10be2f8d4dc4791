#pragma once
// Text measuring. Views size themselves (labels, table headers and footers, bar buttons, alerts)
// through this interface; the window backend installs one built on its real font metrics, and
// without a backend a deterministic one is used, so that layout in tests is exact.
#include <memory>
#include <string_view>

#include "UIKit/CGGeometry.h"
#include "UIKit/UIFont.h"

class UITextMeasurer {
  public:
    virtual ~UITextMeasurer() = default;
    // The size that the text takes in the font. With a wrap width greater than 0 lines break at
    // spaces (a word longer than the width breaks inside it) so that no line is wider than the
    // width; line breaks in the text always start a new line. numberOfLines 0 means no limit;
    // otherwise only that many lines count.
    virtual CGSize sizeOfText(std::string_view text, const UIFont& font, CGFloat wrapWidth,
                              int numberOfLines) const = 0;
    // The height of one line of text in the font.
    virtual CGFloat lineHeight(const UIFont& font) const = 0;
};

// The measurer for headless use: every character (UTF-8 code point) is 0.5 x the font size wide,
// a line is 1.2 x the font size high; bold is as wide as regular.
class UIFixedTextMeasurer : public UITextMeasurer {
  public:
    CGSize sizeOfText(std::string_view text, const UIFont& font, CGFloat wrapWidth,
                      int numberOfLines) const override;
    CGFloat lineHeight(const UIFont& font) const override;
};

// Main thread. The measurer in use; the fixed one until a backend installs its own.
const UITextMeasurer& UICurrentTextMeasurer();
// Main thread. Installs a measurer; nothing puts the fixed one back.
void UISetTextMeasurer(std::shared_ptr<const UITextMeasurer> measurer);

// Shorthands over the current measurer: one line, and wrapped within a width.
CGSize UISizeOfText(std::string_view text, const UIFont& font);
CGSize UISizeOfText(std::string_view text, const UIFont& font, CGFloat wrapWidth,
                    int numberOfLines = 0);
