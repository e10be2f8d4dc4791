#pragma once
// One line of editable text. A tap makes it the first responder; typed text then goes to it
// through UIKeyInput (the window backend hands keys over), Backspace takes the last character
// away, Return ends the editing. Its owner reads the text when it needs it. Bounded: text past
// maxLength bytes is not taken. Main thread.
#include <cstddef>
#include <string>

#include "UIKit/UIControl.h"
#include "UIKit/UIFont.h"

class UITextField : public UIControl {
  public:
    static constexpr CGFloat kHeight = 31;

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
    size_t maxLength() const { return maxLength_; }
    void setMaxLength(size_t length) { maxLength_ = length; }

    // Typing: answers whether the field took it (not when disabled, or when it would pass the
    // bound; text with a line break or another control character is never taken).
    bool insertText(std::string_view text);
    // Answers whether there was a character to take away.
    bool deleteBackward();

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool handleTap(CGPoint point) override;
    CGSize sizeThatFits(CGSize size) const override;
    void draw(UIPainter& painter) const override;

  private:
    std::string text_;
    std::string placeholder_;
    size_t maxLength_ = 4096;
    UIFont font_ = UIFont::systemFontOfSize(15);
};
