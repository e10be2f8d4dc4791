#pragma once
// openURL: on the desktop. A "mailto:" URL goes to the user's mail application, a web address to
// the browser, through QDesktopServices (xdg-open / xdg-email underneath). Answers false when
// nothing took the URL, which is also the answer on a platform without a desktop (offscreen).
#include <cstddef>
#include <filesystem>

#include "UIKit/UIApplication.h"
#include "UIKit/UIXdgOpenURLOpener.h"

class QtURLOpener : public UIURLOpener {
  public:
    // The desktop's opener gets the URL as one program argument, so the limit of one argument
    // holds here too: a longer URL would fail anyway, half-way.
    static constexpr size_t kMaxURLBytes = UIXdgOpenURLOpener::kMaxURLBytes;

    bool openURL(const NSURL& url) override;
};

// For scripted runs: each URL the application opens is appended to a file, one a line, in place
// of the desktop; a URL the desktop could not be handed is refused just the same.
class QtRecordingURLOpener : public UIURLOpener {
  public:
    explicit QtRecordingURLOpener(std::filesystem::path file) : file_(std::move(file)) {}
    bool openURL(const NSURL& url) override;

  private:
    std::filesystem::path file_;
};
