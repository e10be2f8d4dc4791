/*
 * Tests the application's course from launch to termination, the links it passes to its delegate,
 * the URLs it hands to an opener, and the device model read from a chassis type. UIApplicationMain
 * makes the delegate from a registered class name, so a test gets no pointer to it; the delegate
 * writes to the global gLaunch instead. Links may come from the command line or a worker thread,
 * and those that come before launching are held until it is done.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "Foundation/NSLog.h"
#include "Foundation/NSThread.h"
#include "UIKit/UIDevice.h"
#include "UIKitTestSupport.h"

namespace {

struct LaunchLog {
    std::vector<std::string> events;
    std::thread::id launchThread;
};
LaunchLog gLaunch;

class TestDelegate : public NSObject, public UIApplicationDelegate {
  public:
    void applicationDidFinishLaunching(const std::shared_ptr<UIApplication>& app) override {
        gLaunch.events.push_back("launched");
        gLaunch.launchThread = std::this_thread::get_id();
        EXPECT_EQ(app, UIApplication::sharedApplication());
    }
    bool applicationHandleOpenURL(const std::shared_ptr<UIApplication>&,
                                  const std::shared_ptr<NSURL>& url) override {
        // Checked inside the call, because by the time a test reads the log the thread that
        // delivered the link can no longer be told.
        EXPECT_TRUE(NSIsMainThread());
        gLaunch.events.push_back("url " + url->absoluteString());
        return true;
    }
    void applicationWillTerminate(const std::shared_ptr<UIApplication>&) override {
        gLaunch.events.push_back("terminate");
    }
};

class Application : public UIKitTest {
  protected:
    void SetUp() override {
        UIKitTest::SetUp();
        // Cleared for each test, since the log is global and would otherwise still hold the events
        // of the test before.
        gLaunch = {};
        UIApplicationRegisterDelegateClass<TestDelegate>("TestDelegate");
    }
};

TEST_F(Application, MainMakesTheDelegateLaunchesAndDeliversCommandLineLinks) {
    std::string program = "cardlet", link = "cardlet://add/QUJD", option = "--flag", word = "plain";
    // The strings are named variables because argv points into their buffers, which must outlive
    // the call. The closing null is not counted in the 4 passed below.
    char* argv[] = {program.data(), option.data(), link.data(), word.data(), nullptr};
    EXPECT_EQ(UIApplicationMain(4, argv, nullptr, "TestDelegate"), 0);
    // Of the four arguments only the link is delivered: the program name, the option and the plain
    // word leave no event. The link comes after launching and before termination.
    EXPECT_EQ(gLaunch.events,
              (std::vector<std::string>{"launched", "url cardlet://add/QUJD", "terminate"}));
    EXPECT_EQ(gLaunch.launchThread, std::this_thread::get_id());
    EXPECT_TRUE(UIApplication::sharedApplication()->isLaunched());
}

TEST_F(Application, UnknownDelegateOrApplicationClassEndsAtOnce) {
    NSLogCapture capture;
    char* argv[] = {nullptr};
    EXPECT_EQ(UIApplicationMain(0, argv, nullptr, "NoSuchDelegate"), 1);
    // The delegate's name is a registered one here, so the application class alone causes the
    // failure.
    EXPECT_EQ(UIApplicationMain(0, argv, "MyApplication", "TestDelegate"), 1);
    EXPECT_TRUE(gLaunch.events.empty());
    EXPECT_EQ(
        capture.count("UIApplicationMain: no application delegate class named NoSuchDelegate"), 1u);
}

TEST_F(Application, LinksFromAWorkerReachTheDelegateOnTheMainThreadAfterLaunch) {
    auto app = UIApplication::sharedApplication();
    app->setDelegate(std::make_shared<TestDelegate>());
    NSThread::detach([app] { app->deliverURL(NSURL::URLWithString("cardlet://add/early")); });
    // Runs the main loop until the worker has finished; without it the log could be empty merely
    // because the link had not arrived yet.
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
    EXPECT_TRUE(gLaunch.events.empty()) << "a link before launching waits for it";
    // Launching is logged first and then releases the held link, which gives the order expected
    // below.
    app->finishLaunching();
    NSThread::detach([app] { app->deliverURL(NSURL::URLWithString("cardlet://add/late")); });
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
    EXPECT_EQ(gLaunch.events, (std::vector<std::string>{"launched", "url cardlet://add/early",
                                                        "url cardlet://add/late"}));
}

TEST_F(Application, OpenURLGoesToTheOpenerOrAnswersNo) {
    auto app = UIApplication::sharedApplication();
    auto url = NSURL::URLWithString("mailto:?subject=Contact%20details");
    {
        NSLogCapture capture;
        // The fixture's set-up has removed any opener, so this call finds none.
        EXPECT_FALSE(app->openURL(url));
        // The message names only the scheme, not the rest of the URL.
        EXPECT_EQ(capture.count("openURL: nothing on this system opens mailto: URLs"), 1u);
    }
    auto opener = std::make_shared<RecordingURLOpener>(true);
    UIApplication::setURLOpener(opener);
    EXPECT_TRUE(app->openURL(url));
    EXPECT_EQ(opener->urls, std::vector<std::string>{"mailto:?subject=Contact%20details"});
    UIApplication::setURLOpener(std::make_shared<RecordingURLOpener>(false));
    EXPECT_FALSE(app->openURL(url)) << "an opener that fails is reported as failing";
}

TEST(Device, ModelIsTheChassisKind) {
    // Codes without a kind of their own, such as 99, fall back to "Computer" instead of failing.
    struct Case {
        int type;
        const char* model;
        const char* why;
    } cases[] = {
        {3, "Desktop", "desktop"},     {7, "Desktop", "tower"},
        {9, "Laptop", "laptop"},       {10, "Laptop", "notebook"},
        {31, "Laptop", "convertible"}, {30, "Tablet", "tablet"},
        {23, "Server", "rack mount"},  {1, "Computer", "other"},
        {2, "Computer", "unknown"},    {99, "Computer", "a type not in the table"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UIDevice::modelForChassisType(c.type), c.model) << c.why;

    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    auto dir = std::filesystem::temp_directory_path() / ("uidevice-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct FileCase {
        const char* content;
        const char* model;
        const char* why;
    } files[] = {
        {"10\n", "Laptop", "the kernel's form, with its newline"},
        {"x9\n", "Computer", "not a number"},
        {"", "Computer", "empty"},
    };
    for (const auto& f : files) {
        // The temporary stream empties the old file, writes, and closes at the end of the
        // statement, so the read below sees this content and nothing else.
        std::ofstream(dir / "chassis_type") << f.content;
        EXPECT_EQ(UIDevice::modelFromChassisTypeFile(dir / "chassis_type"), f.model) << f.why;
    }
    // A file that cannot be read gives the same answer as an unknown type.
    EXPECT_EQ(UIDevice::modelFromChassisTypeFile(dir / "missing"), "Computer");
    std::filesystem::remove_all(dir);
    // The real answer depends on the machine running the test, so it is only required not to be
    // empty.
    EXPECT_FALSE(UIDevice::currentDevice()->model().empty());
}

}  // namespace
