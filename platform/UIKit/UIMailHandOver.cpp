#include "UIKit/UIMailHandOver.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/UIApplication.h"

extern char** environ;

namespace {

std::mutex& handOverMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<UIMailHandOver>& handOverSlot() {
    static std::shared_ptr<UIMailHandOver> handOver;
    return handOver;
}

UIMailHandOverOutcome outcome(UIMailHandOverStatus status, std::string detail) {
    return {status, std::move(detail)};
}

}  // namespace

UIMailHandOverOutcome UIXdgEmailHandOver::handOverMail(const NSURL& mailto) {
    std::string text = mailto.absoluteString();
    if (text.size() > kMaxURLBytes) {
        return outcome(UIMailHandOverStatus::TooLong,
                       "the mail URL is " + std::to_string(text.size()) +
                           " bytes long, more than one program argument may hold (" +
                           std::to_string(kMaxURLBytes) + ")");
    }
    // A mailto: URL never starts with "-", so xdg-email cannot take it for an option.
    std::string program = program_;
    std::vector<char*> argv = {program.data(), text.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (spawned == ENOENT) {
        return outcome(UIMailHandOverStatus::NoMailApplication,
                       program_ + " was not found (it comes with xdg-utils)");
    }
    if (spawned == E2BIG) {
        return outcome(UIMailHandOverStatus::TooLong, "the system refused a mail URL of " +
                                                          std::to_string(text.size()) +
                                                          " bytes as too long");
    }
    if (spawned != 0) {
        return outcome(UIMailHandOverStatus::CouldNotStart,
                       program_ + " could not be started: " + std::strerror(spawned));
    }
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited == -1 && errno == EINTR);
    if (waited != pid) {
        return outcome(UIMailHandOverStatus::CouldNotStart,
                       "lost track of " + program_ + ": " + std::strerror(errno));
    }
    if (WIFSIGNALED(status)) {
        return outcome(UIMailHandOverStatus::CouldNotStart,
                       program_ + " ended by signal " + std::to_string(WTERMSIG(status)));
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::string said = program_ + " exited with status " + std::to_string(code);
    switch (code) {
        case 0:
            return outcome(UIMailHandOverStatus::HandedOver, said);
        case 3:
            // "no method available for opening": no mail program, no mailto handler.
            return outcome(UIMailHandOverStatus::NoMailApplication, said);
        default:
            return outcome(UIMailHandOverStatus::CouldNotStart, said);
    }
}

UIMailHandOverOutcome UIURLOpenerMailHandOver::handOverMail(const NSURL& mailto) {
    const std::string& text = mailto.absoluteString();
    // Every opener hands the URL on as one program argument in the end.
    if (text.size() > UIXdgEmailHandOver::kMaxURLBytes) {
        return outcome(UIMailHandOverStatus::TooLong,
                       "the mail URL is " + std::to_string(text.size()) +
                           " bytes long, more than one program argument may hold (" +
                           std::to_string(UIXdgEmailHandOver::kMaxURLBytes) + ")");
    }
    auto url = NSURL::URLWithString(text);
    if (!url)
        return outcome(UIMailHandOverStatus::CouldNotStart, "the mail URL is not a URL");
    bool taken = false;
    auto open = [url, &taken] { taken = UIApplication::sharedApplication()->openURL(url); };
    if (NSIsMainThread()) {
        open();
    } else {
        NSRunLoop::mainRunLoop().postAndWait(open);
    }
    if (taken)
        return outcome(UIMailHandOverStatus::HandedOver, "the URL opener took the mail URL");
    return outcome(UIMailHandOverStatus::NoMailApplication,
                   "no application took the mail URL (" + std::to_string(text.size()) + " bytes)");
}

std::shared_ptr<UIMailHandOver> UIMailHandOverInUse() {
    std::lock_guard lock(handOverMutex());
    if (!handOverSlot())
        handOverSlot() = std::make_shared<UIURLOpenerMailHandOver>();
    return handOverSlot();
}

void UISetMailHandOver(std::shared_ptr<UIMailHandOver> handOver) {
    std::lock_guard lock(handOverMutex());
    handOverSlot() = std::move(handOver);
}
