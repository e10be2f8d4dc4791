/*
 * Stores a text with its style and measures and paints it. Each setter marks the label for
 * redrawing but does not resize it, so a caller that wants the frame to follow the text must size
 * it again. Measuring and drawing use the same font and line limit.
 */
#include "UIKit/UILabel.h"

#include <algorithm>

#include "UIKit/UIPainter.h"
#include "UIKit/UITextMeasurer.h"

bool UILabel::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame))
        return false;
    // Runs after the base initialiser has succeeded and turns interaction off by default.
    setUserInteractionEnabled(false);
    return true;
}

void UILabel::setText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
}
void UILabel::setFont(UIFont font) {
    font_ = font;
    setNeedsDisplay();
}
void UILabel::setTextColor(UIColor color) {
    textColor_ = color;
    setNeedsDisplay();
}
void UILabel::setHighlightedTextColor(std::optional<UIColor> color) {
    highlightedTextColor_ = color;
    setNeedsDisplay();
}
void UILabel::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    setNeedsDisplay();
}
void UILabel::setTextAlignment(UITextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}
void UILabel::setNumberOfLines(int lines) {
    // Negative counts become 0, which means no limit.
    numberOfLines_ = std::max(0, lines);
    setNeedsDisplay();
}
void UILabel::setEnabled(bool enabled) {
    enabled_ = enabled;
    setNeedsDisplay();
}

UIColor UILabel::currentTextColor() const {
    if (highlighted_ && highlightedTextColor_)
        return *highlightedTextColor_;
    return textColor_;
}

CGSize UILabel::sizeThatFits(CGSize size) const {
    // On a single line the offered width is ignored, so the result may be wider than it.
    if (numberOfLines_ == 1)
        return UISizeOfText(text_, font_);
    return UISizeOfText(text_, font_, size.width, numberOfLines_);
}

void UILabel::draw(UIPainter& painter) const {
    UIView::draw(painter);
    if (text_.empty())
        return;
    CGRect area = bounds();
    CGSize textSize = numberOfLines_ == 1
                          ? UISizeOfText(text_, font_)
                          : UISizeOfText(text_, font_, area.size.width, numberOfLines_);
    // Capped at the bounds, so the offset below is never negative: text 20 high in a 44 high label
    // starts 12 down, and text 60 high starts at the top.
    CGFloat height = std::min(textSize.height, area.size.height);
    CGRect rect{{area.origin.x, area.origin.y + (area.size.height - height) / 2},
                {area.size.width, height}};
    UIColor color = currentTextColor();
    // Halves the alpha of whichever colour was chosen, so a highlighted label dims too.
    if (!enabled_)
        color = color.colorWithAlphaComponent(color.alpha() * 0.5);
    painter.drawText(text_, rect, font_, color, alignment_, numberOfLines_);
}
