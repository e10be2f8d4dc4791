/*
 * Edits and paints one line of UTF-8 text kept as plain bytes. Accepted typing and deletion change
 * the end of the string and ask for a repaint. Painting measures the string anew each time, so
 * neither a caret position nor a scroll offset is stored. Whether the field holds the focus
 * decides the border and the caret.
 */
#include "UIKit/UITextField.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIPainter.h"
#include "UIKit/UITextMeasurer.h"

namespace {

constexpr CGFloat kInset = 8;

}  // namespace

void UITextField::setText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
}

bool UITextField::insertText(std::string_view text) {
    // The bound counts bytes, not characters: with a bound of 4 and "abc" held, a two-byte
    // character is refused whole.
    if (!isEnabled() || text.empty() || text_.size() + text.size() > maxLength_)
        return false;
    // The whole input is checked before the append, so a refusal leaves the text unchanged.
    for (char c : text) {
        // Without the cast, a signed char would make UTF-8 bytes from 0x80 up negative, and they
        // would fail as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
    }
    text_ += text;
    setNeedsDisplay();
    return true;
}

bool UITextField::deleteBackward() {
    if (!isEnabled() || text_.empty())
        return false;
    // One character: its continuation bytes and the byte that starts it.
    size_t end = text_.size();
    // Continuation bytes look like 10xxxxxx. For 61 C3 A9, end goes from 3 to 2 and the resize to
    // 1 leaves "a".
    while (end > 0 && (static_cast<unsigned char>(text_[end - 1]) & 0xC0) == 0x80)
        --end;
    text_.resize(end > 0 ? end - 1 : 0);
    setNeedsDisplay();
    return true;
}

bool UITextField::handleTap(CGPoint) {
    return becomeFirstResponder();
}

CGSize UITextField::sizeThatFits(CGSize size) const {
    return {size.width, kHeight};
}

void UITextField::draw(UIPainter& painter) const {
    UIView::draw(painter);
    const CGRect b = bounds();
    painter.fillRoundedRect(b, 5, UIColor::whiteColor());
    painter.strokeRoundedRect(
        b, 5, isFirstResponder() ? UIColor::selectionBlueColor() : UIColor::lightGrayColor(),
        isFirstResponder() ? 2 : 1);
    const CGRect inner =
        CGRectMake(b.origin.x + kInset, b.origin.y, b.size.width - 2 * kInset, b.size.height);
    const bool empty = text_.empty();
    const std::string& shown = empty ? placeholder_ : text_;
    const CGSize textSize = UISizeOfText(shown, font_);
    const CGRect line =
        CGRectMake(inner.origin.x, inner.origin.y + (inner.size.height - textSize.height) / 2,
                   inner.size.width, textSize.height);
    // A long address shows its end, where the typing happens.
    const bool overflows = textSize.width > inner.size.width;
    painter.save();
    painter.clipToRect(inner);
    // Overflowing text is shifted left by the excess: 130 wide in a 100 wide space, it starts 30
    // before the inner edge, and the clip hides that part.
    painter.drawText(shown,
                     overflows ? CGRectMake(line.origin.x + inner.size.width - textSize.width,
                                            line.origin.y, textSize.width, line.size.height)
                               : line,
                     font_, empty ? UIColor::grayColor() : UIColor::blackColor(),
                     UITextAlignment::Left, 1);
    if (isFirstResponder()) {
        // Beside a placeholder the caret stays at the start, since the measured width is not that
        // of typed text.
        const CGFloat x =
            empty ? line.origin.x
                  : std::min(line.origin.x + textSize.width, inner.origin.x + inner.size.width - 1);
        painter.strokeLine({x + 1, line.origin.y}, {x + 1, line.origin.y + line.size.height},
                           UIColor::blackColor(), 1);
    }
    painter.restore();
}
