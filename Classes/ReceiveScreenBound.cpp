#include "Classes/ReceiveScreenBound.h"

#include <string>
#include <vector>

#include "Classes/ReceiveContactViewController.h"
#include "Foundation/NSLog.h"
#include "UIKit/UINavigationController.h"

namespace {

// The receive screens on the stack that nobody has imported from, oldest (lowest) first.
std::vector<std::shared_ptr<ReceiveContactViewController>> waiting(
    const UINavigationController& navigation) {
    std::vector<std::shared_ptr<ReceiveContactViewController>> screens;
    for (const auto& controller : navigation.viewControllers()) {
        auto screen = std::dynamic_pointer_cast<ReceiveContactViewController>(controller);
        if (screen && !screen->importStarted())
            screens.push_back(std::move(screen));
    }
    return screens;
}

}  // namespace

size_t CardletTrimWaitingReceiveScreens(const std::shared_ptr<UINavigationController>& navigation) {
    if (!navigation)
        return 0;
    size_t dropped = 0;
    // Taking a card of a file off brings the file's next card, so the count is taken afresh.
    // Each round takes one screen off for good, and the cards of files are bounded, so it ends.
    for (auto screens = waiting(*navigation); screens.size() > kMaxWaitingReceiveScreens;
         screens = waiting(*navigation)) {
        if (!navigation->removeViewController(screens.front(), false))
            break;
        ++dropped;
    }
    if (dropped > 0) {
        // No name: it came from the link, and the log is no place for a contact.
        NSLog("cardlet: more than " + std::to_string(kMaxWaitingReceiveScreens) +
              " received contacts were waiting; dropped the oldest " +
              (dropped == 1 ? std::string("one") : std::to_string(dropped)) + " unseen");
    }
    return dropped;
}
