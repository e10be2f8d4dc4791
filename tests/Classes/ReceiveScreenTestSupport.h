#pragma once
// The receive screen on a navigation stack in a window, driven through its own table rows and
// bar buttons, as the user would.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Classes/ReceiveContactViewController.h"
#include "ReceiveTestSupport.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "kit/MyViewController.h"

namespace receive_test {

// A receive screen that notes how many alerts were up each time it went out of view (covered or
// popped), so that tests see the order of alerts and the pop.
class WatchedReceiveScreen : public ReceiveContactViewController {
  public:
    void viewWillDisappear(bool animated) override {
        ReceiveContactViewController::viewWillDisappear(animated);
        alertsWhenDisappearing.push_back(UIApplication::sharedApplication()->alerts().size());
    }
    std::vector<size_t> alertsWhenDisappearing;
};

// The screen pushed (without animation, as link intake does) on top of a root screen in a window.
struct ScreenOnStack {
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UINavigationController> navigation;
    std::shared_ptr<MyViewController> root;
    std::shared_ptr<WatchedReceiveScreen> screen;

    // The user's tap on the row whose cell has the tag; false when no row has it.
    bool tapRow(NSInteger tag) const {
        const auto& sections = screen->sections();
        for (size_t s = 0; s < sections.size(); ++s) {
            for (size_t r = 0; r < sections[s].rows.size(); ++r) {
                const auto& cell = sections[s].rows[r].cell;
                if (cell && cell->tag() == tag) {
                    return screen->table()->tapRowAtIndexPath(NSIndexPath::indexPathForRow(
                        static_cast<NSInteger>(r), static_cast<NSInteger>(s)));
                }
            }
        }
        return false;
    }
    // The cell of the row with the tag in the screen's current rows.
    std::shared_ptr<UITableViewCell> rowCell(NSInteger tag) const {
        for (const auto& section : screen->sections()) {
            for (const auto& row : section.rows) {
                if (row.cell && row.cell->tag() == tag)
                    return row.cell;
            }
        }
        return nullptr;
    }
    bool tapImport() const { return screen->navigationItem()->rightBarButtonItem()->tap(); }
    bool tapCancel() const { return screen->navigationItem()->leftBarButtonItem()->tap(); }
    bool popped() const { return navigation->topViewController() == root; }
};

inline ScreenOnStack showReceiveScreen(const ABRecordRef& received,
                                       std::optional<ABAddressBookRef> book = std::nullopt) {
    ScreenOnStack shown;
    shown.screen = make<WatchedReceiveScreen>([&](WatchedReceiveScreen& screen) {
        return book ? screen.initWithPerson(received, *book) : screen.initWithPerson(received);
    });
    EXPECT_TRUE(shown.screen);
    if (!shown.screen)
        return shown;
    shown.root =
        make<MyViewController>([](MyViewController& s) { return s.initWithTitle("Cardlet"); });
    shown.navigation = alloc<UINavigationController>();
    EXPECT_TRUE(shown.navigation->initWithRootViewController(shown.root));
    shown.window = UIMakeView<UIWindow>(UIScreen::mainScreen()->bounds());
    shown.window->addSubview(shown.navigation->view());
    shown.navigation->pushViewController(shown.screen, false);
    shown.window->layoutIfNeeded();
    return shown;
}

}  // namespace receive_test
