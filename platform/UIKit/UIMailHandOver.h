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
    Cancelled,          // the user closed the desktop's chooser: nothing to say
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

// The desktop portal's Email interface (org.freedesktop.portal.Email, ComposeEmail with subject
// and body), for sandboxed and portal-based desktops: no program argument is involved, so it has
// no length limit of its own. It waits for the portal's Response: 0 handed over, 1 the user
// cancelled, anything else a failure. No portal on the bus (or none that answers within a few
// seconds) is NoMailApplication with the detail "no portal".
class UIPortalMailHandOver : public UIMailHandOver {
  public:
    // The bus to ask: empty for the session bus, else a D-Bus address (tests run their own). The
    // user may take a while in a chooser the portal shows; past responseSeconds the portal is
    // given up on.
    explicit UIPortalMailHandOver(std::string busAddress = "", unsigned responseSeconds = 600)
        : busAddress_(std::move(busAddress)), responseSeconds_(responseSeconds) {}
    UIMailHandOverOutcome handOverMail(const NSURL& mailto) override;
    // Whether a portal with the Email interface answers on the bus.
    bool portalAnswers();

  private:
    std::string busAddress_;
    unsigned responseSeconds_;
};

// The desktop's way: the portal where one answers; else, or when the portal failed, xdg-email,
// whose exit status then says precisely what is wrong.
class UIDesktopMailHandOver : public UIMailHandOver {
  public:
    UIDesktopMailHandOver(std::shared_ptr<UIPortalMailHandOver> portal,
                          std::shared_ptr<UIMailHandOver> fallback)
        : portal_(std::move(portal)), fallback_(std::move(fallback)) {}
    UIDesktopMailHandOver()
        : UIDesktopMailHandOver(std::make_shared<UIPortalMailHandOver>(),
                                std::make_shared<UIXdgEmailHandOver>()) {}
    UIMailHandOverOutcome handOverMail(const NSURL& mailto) override;

  private:
    std::shared_ptr<UIPortalMailHandOver> portal_;
    std::shared_ptr<UIMailHandOver> fallback_;
};
