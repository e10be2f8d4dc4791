#pragma once
// A search field on a bar, 44 points high: the text typed so far (or the grey placeholder) in a
// rounded field. It takes typed text from the backend (insertText, deleteBackward, clear) and
// tells its listener of every change, so that a list can filter as the user types.
#include <functional>
#include <string>

#include "UIKit/UIView.h"

class UISearchBar : public UIView {
  public:
    static constexpr CGFloat kHeight = 44;
    // The longest search kept: more is not a search but a paste gone wrong.
    static constexpr size_t kMaxTextBytes = 256;

    bool initWithFrame(CGRect frame) override;

    const std::string& text() const { return text_; }
    // By code: tells the listener too.
    void setText(std::string text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    void setTextDidChange(std::function<void(const std::string&)> listener) {
        textDidChange_ = std::move(listener);
    }

    // The user's typing; each answers whether the text changed. Text beyond kMaxTextBytes, and
    // control characters, are left out.
    bool insertText(std::string_view typed);
    bool deleteBackward();
    bool clear();

    bool canBecomeFirstResponder() const override { return true; }
    bool handleTap(CGPoint point) override;
    void draw(UIPainter& painter) const override;

  private:
    std::string text_;
    std::string placeholder_ = "Search";
    std::function<void(const std::string&)> textDidChange_;
};
