#pragma once
// openURL: without a window: hands the URL to the desktop's xdg-open (found on PATH, started
// directly, no shell) as its one argument and waits for it to finish. Answers whether xdg-open
// started and reported success; every refusal is logged with its reason.
#include <cstddef>
#include <string>

#include "UIKit/UIApplication.h"

class UIXdgOpenURLOpener : public UIURLOpener {
  public:
    // Linux limits one program argument to 128 KiB including its terminating zero byte: a longer
    // URL cannot be handed to any program, so it is refused before anything starts.
    static constexpr size_t kMaxURLBytes = 131071;

    // The program to run; "xdg-open" by default, looked up on PATH.
    explicit UIXdgOpenURLOpener(std::string program = "xdg-open") : program_(std::move(program)) {}

    bool openURL(const NSURL& url) override;

  private:
    std::string program_;
};
