#pragma once
// Handing a composed email to the desktop's mail application and learning what became of it.
// A hand-over waits for the program it starts, so it runs on a worker (or the command line's own
// thread), never on the main thread of a window.
#include <cstddef>
#include <memory>
#include <string>

#include "Foundation/NSURL.h"

enum class UIMailHandOverStatus {
    HandedOver,         // a mail application has the message
    NoMailApplication,  // nothing on this system is set up to write email
    CouldNotStart,      // one is set up, but it did not start or failed
    TooLong,            // the message is longer than any program can be handed
};

struct UIMailHandOverOutcome {
    UIMailHandOverStatus status = UIMailHandOverStatus::HandedOver;
    // For the log: what the hand-over saw (an exit status, a system error).
    std::string detail;
};

class UIMailHandOver {
  public:
    virtual ~UIMailHandOver() = default;
    // Any thread but a window's main thread. mailto is a "mailto:" URL.
    virtual UIMailHandOverOutcome handOverMail(const NSURL& mailto) = 0;
};

// xdg-email (xdg-utils), which knows Thunderbird, Evolution, KMail and the desktop's mailto
// handler. Started directly with the URL as its one argument (no shell), and waited for. Its exit
// status says what happened: 0 handed over, 3 no method to open mail (nothing set up), anything
// else a failure to start the mail application. xdg-email itself missing means nothing here can
// reach a mail application.
class UIXdgEmailHandOver : public UIMailHandOver {
  public:
    // Linux limits one program argument to 128 KiB including its terminating zero byte.
    static constexpr size_t kMaxURLBytes = 131071;

    explicit UIXdgEmailHandOver(std::string program = "xdg-email") : program_(std::move(program)) {}
    UIMailHandOverOutcome handOverMail(const NSURL& mailto) override;

  private:
    std::string program_;
};

// The application's URL opener (UIApplication::openURL, on the main thread, waited for): what a
// scripted run records its URLs with. Taken is handed over; not taken is no mail application.
class UIURLOpenerMailHandOver : public UIMailHandOver {
  public:
    UIMailHandOverOutcome handOverMail(const NSURL& mailto) override;
};

// The hand-over in use: the one set, else a UIURLOpenerMailHandOver. Any thread.
std::shared_ptr<UIMailHandOver> UIMailHandOverInUse();
void UISetMailHandOver(std::shared_ptr<UIMailHandOver> handOver);
