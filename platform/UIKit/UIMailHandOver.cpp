/*
 * Turns a mailto URL into an outcome by one of two routes: running a program with the URL as its
 * argument, or passing it to the application's URL opener on the main thread. Both check the same
 * length limit before they start anything, and both block the calling thread until the answer is
 * known. Which hand-over is in use is shared state, kept in one seam that the two functions at the
 * end read and replace.
 */
#include "UIKit/UIMailHandOver.h"

#include <cerrno>

#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIProgramRun.h"
#include "UIKit/UISeam.h"

namespace {

UISeam<UIMailHandOver, UIURLOpenerMailHandOver>& handOverSeam() {
    static UISeam<UIMailHandOver, UIURLOpenerMailHandOver> seam;
    return seam;
}

UIMailHandOverOutcome outcome(UIMailHandOverStatus status, std::string detail) {
    return {status, std::move(detail)};
}

UIMailHandOverOutcome tooLong(size_t bytes) {
    return outcome(UIMailHandOverStatus::TooLong,
                   "the mail URL is " + std::to_string(bytes) +
                       " bytes long, more than one program argument may hold (" +
                       std::to_string(UIXdgEmailHandOver::kMaxURLBytes) + ")");
}

}  // namespace

UIMailHandOverOutcome UIXdgEmailHandOver::handOverMail(const NSURL& mailto) {
    std::string text = mailto.absoluteString();
    if (text.size() > kMaxURLBytes)
        return tooLong(text.size());
    // A mailto: URL never starts with "-", so xdg-email cannot take it for an option.
    const UIProgramRun run = UIRunProgram(program_, text);
    if (run.spawnError == ENOENT) {
        return outcome(UIMailHandOverStatus::NoMailApplication,
                       program_ + " was not found (it comes with xdg-utils)");
    }
    // The length check above does not rule this out: the system also limits the arguments and the
    // environment together, so a large environment can make a shorter URL fail.
    if (run.spawnError == E2BIG) {
        return outcome(UIMailHandOverStatus::TooLong, "the system refused a mail URL of " +
                                                          std::to_string(text.size()) +
                                                          " bytes as too long");
    }
    const std::string said = run.description(program_);
    if (run.exited && run.exitStatus == 0)
        return outcome(UIMailHandOverStatus::HandedOver, said);
    // 3, "no method available for opening": no mail program, no mailto handler.
    if (run.exited && run.exitStatus == 3)
        return outcome(UIMailHandOverStatus::NoMailApplication, said);
    // What remains is any other spawn error, any other exit status, or a run that did not exit
    // normally.
    return outcome(UIMailHandOverStatus::CouldNotStart, said);
}

UIMailHandOverOutcome UIURLOpenerMailHandOver::handOverMail(const NSURL& mailto) {
    const std::string& text = mailto.absoluteString();
    // Every opener hands the URL on as one program argument in the end.
    if (text.size() > UIXdgEmailHandOver::kMaxURLBytes)
        return tooLong(text.size());
    auto url = NSURL::URLWithString(text);
    if (!url)
        return outcome(UIMailHandOverStatus::CouldNotStart, "the mail URL is not a URL");
    bool taken = false;
    // The closure writes to a local through a reference, so both branches below must finish it
    // before this function goes on.
    auto open = [url, &taken] { taken = UIApplication::sharedApplication()->openURL(url); };
    // Already on the main thread, the closure runs directly; posting it and waiting would have the
    // thread wait for itself.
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
    return handOverSeam().get();
}

void UISetMailHandOver(std::shared_ptr<UIMailHandOver> handOver) {
    handOverSeam().set(std::move(handOver));
}
