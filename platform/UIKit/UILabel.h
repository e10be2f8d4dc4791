#pragma once
// A text. Drawn centred vertically in its bounds, aligned left, centred or right; with
// numberOfLines 1 (the default) it stays on one line, with 0 it wraps at its width as needed, with
// N it wraps into at most N lines. sizeToFit fits the text as the current text measurer sizes it.
#include <optional>
#include <string>

#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIView.h"

class UILabel : public UIView {
  public:
    bool initWithFrame(CGRect frame) override;

    const std::string& text() const { return text_; }
    void setText(std::string text);
    UIFont font() const { return font_; }
    void setFont(UIFont font);
    UIColor textColor() const { return textColor_; }
    void setTextColor(UIColor color);
    // The colour while highlighted (a selected row); nothing keeps the text colour.
    std::optional<UIColor> highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::optional<UIColor> color);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    UITextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(UITextAlignment alignment);
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // The colour the text is drawn in now (highlighted or not).
    UIColor currentTextColor() const;

    // One line: the text's size. Wrapping: the size wrapped at the given width (no wrapping when
    // the width is 0 or less).
    CGSize sizeThatFits(CGSize size) const override;
    void draw(UIPainter& painter) const override;

  private:
    std::string text_;
    UIFont font_ = UIFont::systemFontOfSize(17);
    UIColor textColor_ = UIColor::blackColor();
    std::optional<UIColor> highlightedTextColor_;
    bool highlighted_ = false;
    UITextAlignment alignment_ = UITextAlignment::Left;
    int numberOfLines_ = 1;
    bool enabled_ = true;
};
