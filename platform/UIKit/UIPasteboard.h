#pragma once
// The clipboard. Without a window system it keeps the text in the process (tests read it back);
// a window backend puts in the desktop's clipboard. Main thread.
#include <memory>
#include <optional>
#include <string>

class UIPasteboard {
  public:
    virtual ~UIPasteboard() = default;
    // generalPasteboard: the one set, else one that keeps the text in memory.
    static std::shared_ptr<UIPasteboard> generalPasteboard();
    static void setGeneralPasteboard(std::shared_ptr<UIPasteboard> pasteboard);

    virtual void setString(const std::string& text) { text_ = text; }
    virtual std::optional<std::string> string() const { return text_; }

  private:
    std::optional<std::string> text_;
};
