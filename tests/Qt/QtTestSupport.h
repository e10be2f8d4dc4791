#pragma once
// What the window tests share: the Qt backend installed once for the program on the offscreen
// platform (in script mode, so that no single-instance socket is taken), and a small demo screen
// tree built from the platform's classes, driven through the window's real input path.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"
#include "Qt/QtApplicationBackend.h"
#include "Qt/QtWindow.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"

namespace qttest {

QtApplicationBackend& backend();
QtWindow& window();

// Where tests keep pictures worth looking at after the run: qt-screenshots/1x (or 2x, ...) in
// the build tree, one folder per device pixel ratio so that runs at two scales never meet.
std::filesystem::path keptScreenshotDir();

// Processes Qt events (never the main queue directly) until the condition holds, at most the
// bound; answers the condition.
bool processEventsUntil(const std::function<bool()>& condition, int boundMs = 5000);

// A second screen: a label and a spinner.
class DetailScreen : public UIViewController {
  public:
    void loadView() override;
    std::shared_ptr<UILabel> label;
    std::shared_ptr<UIActivityIndicatorView> spinner;
};

// The root screen: a grouped table with a header, a footer that wraps, rows with a disclosure
// indicator, a switch and a checkmark, and a right bar button. It records what reached it.
class DemoScreen : public UIViewController,
                   public UITableViewDataSource,
                   public UITableViewDelegate {
  public:
    bool init() override;
    void loadView() override;

    NSInteger numberOfSectionsInTableView(UITableView&) override { return 3; }
    NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(UITableView&,
                                                                NSInteger section) override;
    std::optional<std::string> tableViewTitleForFooterInSection(UITableView&,
                                                                NSInteger section) override;
    void tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                          const NSIndexPath& indexPath) override;

    void doRightNavButton() { ++rightTaps; }
    void switchChanged(const std::shared_ptr<UISwitch>& control) {
        switchChanges.push_back(control->isOn());
    }

    std::shared_ptr<UITableView> table;
    std::shared_ptr<UISwitch> notesSwitch;
    std::vector<NSIndexPath> selected;
    std::vector<bool> switchChanges;
    int rightTaps = 0;
    // Rows of the long section, to have something to scroll.
    int extraRows = 12;
    // A tap on "Choose Contact" pushes this screen, animated.
    std::shared_ptr<DetailScreen> detail;
};

class RecordingDelegate : public UIApplicationDelegate {
  public:
    void applicationDidFinishLaunching(const std::shared_ptr<UIApplication>&) override {}
    bool applicationHandleOpenURL(const std::shared_ptr<UIApplication>&,
                                  const std::shared_ptr<NSURL>& url) override;
    std::vector<std::string> opened;
};

class RecordingAlertDelegate : public UIAlertViewDelegate {
  public:
    void alertViewClickedButtonAtIndex(const std::shared_ptr<UIAlertView>&,
                                       NSInteger index) override {
        clicked.push_back(index);
    }
    std::vector<NSInteger> clicked;
};

// The demo application on the screen: window, navigation stack, root screen, launched with a
// recording delegate. Taken down again (and the application reset) at the end of each test.
class DemoApp : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Screen points to the window and a click there, through QTest.
    void clickAt(CGPoint screenPoint);
    void clickCentreOf(const UIView& view);
    void pressKey(Qt::Key key);
    CGPoint centreOf(const UIView& view, std::optional<CGRect> rect = std::nullopt) const;

    std::shared_ptr<UIWindow> uiWindow;
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<DemoScreen> screen;
    std::shared_ptr<RecordingDelegate> delegate;
};

}  // namespace qttest
