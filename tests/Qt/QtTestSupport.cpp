/*
 * Runs the window tests on one offscreen Qt backend shared by the whole process, with a fresh demo
 * application for each test. A global googletest environment sets the environment variables,
 * installs the backend before the first test and removes it after the last, so backend() and
 * window() are valid only in between. DemoApp::SetUp puts a DemoScreen into a navigation
 * controller and shows it; the tests then send mouse and key events to the real window. The screen
 * and the delegate record what reaches them, and TearDown waits for workers before it releases the
 * screens.
 */
#include "QtTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSURL.h"
#include "UIKit/UIAnimation.h"

namespace qttest {
namespace {

// Returns an empty string on failure. mkdtemp replaces the X's in place, so the string it was
// given becomes the directory's name.
std::string makeTemporaryDirectory() {
    std::string pattern = "/tmp/cardlet-qt-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    ::chmod(pattern.c_str(), 0700);
    return pattern;
}

class QtEnvironment : public ::testing::Environment {
  public:
    // The variables have to be set before the backend is installed: Qt reads its platform when the
    // application object is made, and later changes would have no effect on it.
    void SetUp() override {
        // The window tests run without a display, and Qt's runtime directory must be private.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        runtimeDir_ = makeTemporaryDirectory();
        ASSERT_FALSE(runtimeDir_.empty());
        ::setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
        // No session bus of the machine's: its desktop portal would choose the colours.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtimeDir_ + "/no-bus").c_str(), 1);
        shotsDir_ = makeTemporaryDirectory();
        std::string script = shotsDir_ + "/unused-script";
        char arg0[] = "cardlet-tests", arg1[] = "--script", arg3[] = "--screenshots";
        // Imitates a command line of five arguments ending in a null pointer: the program's name,
        // --script with a path, --screenshots with a directory. The arrays and strings are
        // writable because argv takes char*. The script file is only named, not created here.
        char* argv[] = {arg0, arg1, script.data(), arg3, shotsDir_.data(), nullptr};
        // A returned value fails the set-up; the tests need an installed backend, which the next
        // line checks.
        ASSERT_EQ(QtInstallBackend(5, argv), std::nullopt);
        ASSERT_NE(QtInstalledBackend(), nullptr);
    }
    void TearDown() override {
        QtUninstallBackend();
        // With an error code remove_all reports failure instead of throwing, so a leftover
        // directory cannot fail the run. The backend is gone by then and no longer uses either
        // directory.
        std::error_code ec;
        std::filesystem::remove_all(runtimeDir_, ec);
        std::filesystem::remove_all(shotsDir_, ec);
    }

  private:
    std::string runtimeDir_;
    std::string shotsDir_;
};

// Registered while static objects are initialised, before the tests run. googletest owns the
// environment and deletes it, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

const char* const kLongFooter =
    "Choose a contact to send an email containing their details. If the receiver has Cardlet "
    "they can import the contact on their device, otherwise they can download a vCard or read "
    "the details in the email.";

}  // namespace

// Dereferences without a check: call it only from code that runs while the backend is installed,
// not from static initialisers.
QtApplicationBackend& backend() {
    return *QtInstalledBackend();
}

QtWindow& window() {
    return *backend().window();
}

// Lies under the build directory and not under the temporary screenshot directory, so its pictures
// outlast the run. The density is cut to a whole number: 2.0 gives "2x", 1.5 gives "1x".
std::filesystem::path keptScreenshotDir() {
    const auto dir = std::filesystem::path(CARDLET_BINARY_DIR) / "qt-screenshots" /
                     (std::to_string(static_cast<int>(window().devicePixelRatio())) + "x");
    std::filesystem::create_directories(dir);
    return dir;
}

// Handles events while it waits and returns true as soon as the condition holds, or false after
// boundMs milliseconds. The condition is called repeatedly, so it should have no side effects that
// matter.
bool processEventsUntil(const std::function<bool()>& condition, int boundMs) {
    return QTest::qWaitFor(condition, boundMs);
}

void DetailScreen::loadView() {
    auto root = UIMakeView<UIView>(CGRectMake(0, 0, 320, 416));
    root->setBackgroundColor(UIColor::whiteColor());
    label = UIMakeView<UILabel>(CGRectMake(20, 20, 280, 30));
    label->setText("Waiting");
    root->addSubview(label);
    spinner = std::make_shared<UIActivityIndicatorView>();
    if (spinner->initWithActivityIndicatorStyle(UIActivityIndicatorViewStyle::Gray)) {
        spinner->setCenter(CGPointMake(160, 120));
        spinner->startAnimating();
        root->addSubview(spinner);
    }
    setView(root);
}

bool DemoScreen::init() {
    if (!UIViewController::init())
        return false;
    // Made once with the screen and not with a cell, so its state and its target survive when
    // cells are reused and tests can reach it before its row is shown.
    notesSwitch = UIMakeView<UISwitch>();
    notesSwitch->addTarget(self<DemoScreen>(), &DemoScreen::switchChanged,
                           UIControlEvents::ValueChanged);
    navigationItem()->setRightBarButtonItem(
        UIMakeBarButtonItem("Send", UIBarButtonItemStyle::Done,
                            UIAction::make(self<DemoScreen>(), &DemoScreen::doRightNavButton)));
    return true;
}

void DemoScreen::loadView() {
    table = std::make_shared<UITableView>();
    // On failure the screen is left without a view of its own making; setView is reached only with
    // a working table.
    if (!table->initWithFrame(CGRectMake(0, 0, 320, 416), UITableViewStyle::Grouped))
        return;
    table->setDataSource(self<DemoScreen>());
    table->setDelegate(self<DemoScreen>());
    setView(table);
}

// Section 0 has three rows, section 1 has one and section 2 has extraRows, so the last row of the
// table is extraRows - 1 in section 2.
NSInteger DemoScreen::tableViewNumberOfRowsInSection(UITableView&, NSInteger section) {
    return section == 0 ? 3 : section == 1 ? 1 : extraRows;
}

std::shared_ptr<UITableViewCell> DemoScreen::tableViewCellForRowAtIndexPath(
    UITableView& tableView, const NSIndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("demo");
    if (!cell)
        cell = UIMakeTableViewCell("demo");
    // All rows share one reuse identifier, so a cell may come from a different kind of row.
    // Without clearing, a cell that last held the switch would still carry it when it returns as
    // "Row 7".
    cell->setAccessoryView(nullptr);
    cell->setAccessoryType(UITableViewCellAccessoryType::None);
    if (indexPath.section == 0 && indexPath.row == 0) {
        cell->setText("Choose Contact");
        cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    } else if (indexPath.section == 0 && indexPath.row == 1) {
        cell->setText("Include notes");
        cell->setAccessoryView(notesSwitch);
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    } else if (indexPath.section == 0) {
        cell->setText("Tick me");
        cell->setAccessoryType(UITableViewCellAccessoryType::Checkmark);
    } else if (indexPath.section == 1) {
        cell->setText("About Cardlet");
        cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    } else {
        cell->setText("Row " + std::to_string(indexPath.row));
    }
    return cell;
}

std::optional<std::string> DemoScreen::tableViewTitleForHeaderInSection(UITableView&,
                                                                        NSInteger section) {
    if (section == 0)
        return "Send contact details by email";
    if (section == 2)
        return "Statistics";
    return std::nullopt;
}

std::optional<std::string> DemoScreen::tableViewTitleForFooterInSection(UITableView&,
                                                                        NSInteger section) {
    if (section == 1)
        return kLongFooter;
    return std::nullopt;
}

// Records each selection before acting on it. Only the first row of section 0 pushes a screen, a
// new one for each tap; "About Cardlet" shows a disclosure indicator too but is merely recorded.
void DemoScreen::tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    selected.push_back(indexPath);
    if (indexPath.section == 0 && indexPath.row == 0) {
        detail = make<DetailScreen>([](DetailScreen& s) { return s.init(); });
        detail->setTitle("Detail");
        navigationController()->pushViewController(detail, true);
    }
}

// Answers true for whatever arrives, so the caller sees the URL as handled; tests read the opened
// list instead.
bool RecordingDelegate::applicationHandleOpenURL(const std::shared_ptr<UIApplication>&,
                                                 const std::shared_ptr<NSURL>& url) {
    opened.push_back(url->absoluteString());
    return true;
}

void DemoApp::SetUp() {
    auto app = UIApplication::sharedApplication();
    app->reset();
    delegate = std::make_shared<RecordingDelegate>();
    app->setDelegate(delegate);
    app->finishLaunching();
    uiWindow = UIMakeView<UIWindow>(UIScreen::mainScreen()->bounds());
    screen = make<DemoScreen>([](DemoScreen& s) { return s.init(); });
    // A fatal failure leaves only this function: a derived SetUp that called it carries on, but
    // googletest then skips the test's body and still runs TearDown.
    ASSERT_NE(screen, nullptr);
    screen->setTitle("Demo");
    nav = make<UINavigationController>(
        [&](UINavigationController& n) { return n.initWithRootViewController(screen); });
    ASSERT_NE(nav, nullptr);
    nav->view()->setFrame(UIScreen::mainScreen()->applicationFrame());
    uiWindow->addSubview(nav->view());
    uiWindow->makeKeyAndVisible();
    window().show();
    // Waits first for the window to be exposed and then for the backend to settle, so a test's
    // first click or picture does not meet a half-built screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    ASSERT_TRUE(backend().settle());
    // Comes after settling: the animation records of the set-up are taken and dropped as well, so
    // they do not mix with those a test causes.
    window().renderer().reset();
    (void)UITakeAnimationRecords();
}

void DemoApp::TearDown() {
    // Workers are waited for while the screens still exist, since their results may be meant for
    // them; only then are the application and the objects below let go.
    NSRunLoop::mainRunLoop().runUntilWorkersDone();
    UIApplication::sharedApplication()->reset();
    nav.reset();
    screen.reset();
    uiWindow.reset();
    delegate.reset();
    (void)UITakeAnimationRecords();
    window().renderer().reset();
}

// The rectangle is in the view's own coordinates and defaults to its bounds; converting to a null
// view gives screen coordinates. A row at (10, 20) sized 300 by 44, in an unscrolled table placed
// at (0, 64), becomes (10, 84), so its centre is (160, 106).
CGPoint DemoApp::centreOf(const UIView& view, std::optional<CGRect> rect) const {
    const CGRect r = view.convertRectToView(rect ? *rect : view.bounds(), nullptr);
    return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
}

// Takes screen coordinates, as centreOf returns them, and maps them to the window. Qt's mouse
// click needs whole pixels, so the point is rounded to the nearest one.
void DemoApp::clickAt(CGPoint screenPoint) {
    QTest::mouseClick(&window(), Qt::LeftButton, Qt::NoModifier,
                      window().windowPointFromScreen(screenPoint).toPoint());
}

void DemoApp::clickCentreOf(const UIView& view) {
    clickAt(centreOf(view));
}

// Sends both the press and the release, without modifiers, to the window itself.
void DemoApp::pressKey(Qt::Key key) {
    QTest::keyClick(&window(), key);
}

}  // namespace qttest
