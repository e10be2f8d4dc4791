#pragma once
// The desktop's clipboard through QClipboard. Main thread, with the QGuiApplication running.
#include "UIKit/UIPasteboard.h"

class QtPasteboard : public UIPasteboard {
  public:
    void setString(const std::string& text) override;
    std::optional<std::string> string() const override;
};
