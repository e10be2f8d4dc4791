/*
 * Holds the search text and draws it as a rounded field. Typing, deleting and clearing each build
 * a new text and hand it to setText(), the one place that stores it, asks for a redraw and tells
 * the listener.
 */
#include "UIKit/UISearchBar.h"

#include "UIKit/UIFont.h"
#include "UIKit/UIPainter.h"
#include "UIKit/UITextMeasurer.h"

namespace {
constexpr CGFloat kFieldInset = 8;
constexpr CGFloat kTextInset = 10;
const UIFont kFont = UIFont::systemFontOfSize(15);
}  // namespace

bool UISearchBar::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame))
        return false;
    setBackgroundColor(UIColor::searchBarColor());
    return true;
}

void UISearchBar::setText(std::string text) {
    if (text.size() > kMaxTextBytes)
        text.resize(kMaxTextBytes);
    // Setting the same text again does not call the listener.
    if (text == text_)
        return;
    // Stored before the listener runs, so text() is already the new one there.
    text_ = std::move(text);
    setNeedsDisplay();
    if (textDidChange_)
        textDidChange_(text_);
}

void UISearchBar::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

bool UISearchBar::insertText(std::string_view typed) {
    std::string text = text_;
    for (char c : typed) {
        // Drops control characters such as tab and newline. The cast matters: where char is
        // signed, UTF-8 bytes from 0x80 up would be negative and dropped too.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            continue;
        if (text.size() >= kMaxTextBytes)
            break;
        text += c;
    }
    // A code point cut by the limit is left out whole.
    while (!text.empty() && text.size() >= kMaxTextBytes &&
           (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0)
        text.pop_back();
    if (text == text_)
        return false;
    setText(std::move(text));
    return true;
}

// Strips trailing continuation bytes (10xxxxxx), then the lead byte. For "aé", bytes 61 C3 A9, it
// removes A9, then C3, and leaves "a".
bool UISearchBar::deleteBackward() {
    if (text_.empty())
        return false;
    std::string text = text_;
    // One code point, not one byte.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty())
        text.pop_back();
    setText(std::move(text));
    return true;
}

bool UISearchBar::clear() {
    if (text_.empty())
        return false;
    setText({});
    return true;
}

bool UISearchBar::handleTap(CGPoint) {
    becomeFirstResponder();
    return true;
}

void UISearchBar::draw(UIPainter& painter) const {
    UIView::draw(painter);
    const CGRect b = bounds();
    const CGRect field = CGRectMake(kFieldInset, kFieldInset, b.size.width - 2 * kFieldInset,
                                    b.size.height - 2 * kFieldInset);
    painter.fillRoundedRect(field, field.size.height / 2, UIColor::searchFieldColor());
    painter.strokeRoundedRect(field, field.size.height / 2, UIColor::separatorColor(), 1);
    const bool empty = text_.empty();
    const CGFloat height = UICurrentTextMeasurer().lineHeight(kFont);
    painter.drawText(
        empty ? placeholder_ : text_,
        CGRectMake(field.origin.x + kTextInset, field.origin.y + (field.size.height - height) / 2,
                   field.size.width - 2 * kTextInset, height),
        kFont, empty ? UIColor::placeholderTextColor() : UIColor::labelColor(),
        UITextAlignment::Left, 1);
}
