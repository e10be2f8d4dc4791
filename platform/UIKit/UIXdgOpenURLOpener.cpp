#include "UIKit/UIXdgOpenURLOpener.h"

#include "Foundation/NSLog.h"
#include "UIKit/UIProgramRun.h"

bool UIXdgOpenURLOpener::openURL(const NSURL& url) {
    std::string text = url.absoluteString();
    if (text.empty())
        return false;
    if (text.size() > kMaxURLBytes) {
        NSLog("openURL: the URL is " + std::to_string(text.size()) +
              " bytes long, more than one program argument may hold (" +
              std::to_string(kMaxURLBytes) + ")");
        return false;
    }
    // A URL never starts with "-" (it starts with its scheme), so xdg-open cannot take it for an
    // option.
    const UIProgramRun run = UIRunProgram(program_, text);
    if (run.exited && run.exitStatus == 0)
        return true;
    if (run.spawnError != 0 || run.waitError != 0)
        NSLog("openURL: " + run.description(program_));
    else
        NSLog("openURL: no application took the URL (" + run.description(program_) + ")");
    return false;
}
