// The receive screens on the window's navigation stack as links come in: a screen that ends its
// own work (an import, a cancel) takes itself off, not whatever came on top of it meanwhile; and a
// flood of links keeps only a few screens alive, the newest.
#include <gtest/gtest.h>

#include <fstream>

#include "Classes/ABPersonSerializer.h"
#include "Classes/CardletAppDelegate.h"
#include "Classes/ImportLink.h"
#include "Classes/ReceiveScreenBound.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSURL.h"
#include "ReceiveTestSupport.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationItem.h"

namespace {

using receive_test::personNamed;
using Screen = ReceiveContactViewController;

// Drives the app delegate itself: links and files enter through applicationHandleOpenURL and their
// screens land on the delegate's own navigation stack, above its root screen. The main run loop
// turns only where a test says so, which lets a test hold back the end of an import while more
// links arrive.
class ReceiveScreenStack : public receive_test::ReceiveFixture {
  protected:
    void SetUp() override {
        ReceiveFixture::SetUp();
        delegate = alloc<CardletAppDelegate>();
        delegate->applicationDidFinishLaunching(UIApplication::sharedApplication());
        // stack() dereferences this pointer without a check, so a launch that gave no controller
        // has to stop the test here.
        ASSERT_TRUE(delegate->viewController());
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the delegate, launched after the base fixture was ready, goes
        // before the base tears down.
        delegate.reset();
        ReceiveFixture::TearDown();
    }

    // The link of a contact, taken in as the desktop hands it over; answers the screen pushed.
    std::shared_ptr<Screen> receive(const std::string& first) {
        // A contact that cannot be written gives a link with an empty payload, and the checks here
        // report it without ending the test.
        auto writer = alloc<ABPersonSerializer>();
        EXPECT_TRUE(writer->initWithPerson(personNamed(first, "Example")));
        auto link = NSURL::URLWithString(importLinkWithPayload(writer->serialized().value_or("")));
        EXPECT_TRUE(delegate->applicationHandleOpenURL(UIApplication::sharedApplication(), link));
        // Null when the top is no receive screen. If the link pushed nothing, an earlier receive
        // screen may still be on top and come back instead, so callers that need a new one compare
        // the two.
        return std::dynamic_pointer_cast<Screen>(stack().topViewController());
    }
    UINavigationController& stack() { return *delegate->viewController(); }
    bool onStack(const std::shared_ptr<UIViewController>& screen) {
        const auto& screens = stack().viewControllers();
        return std::find(screens.begin(), screens.end(), screen) != screens.end();
    }

    std::shared_ptr<CardletAppDelegate> delegate;
};

TEST_F(ReceiveScreenStack, AScreenThatEndsTakesItselfOffAndKeepsTheOneThatCameMeanwhile) {
    struct Case {
        const char* why;
        bool import;  // else Cancel
        const char* first;
        // The book is not emptied between cases: Ada, imported in the first, is still the only
        // name after the second, because cancelling Alan stores nothing.
        std::vector<std::string> stored;  // after the case, cases before it included
    } cases[] = {
        {"an import that ends after the next link's screen came", true, "Ada", {"Ada Example"}},
        {"Cancel on a screen that another one covers", false, "Alan", {"Ada Example"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        stack().popToRootViewControllerAnimated(false);
        const auto first = receive(c.first);
        ASSERT_TRUE(first);
        // The import's worker hands its pop to the main thread, which runs it only below, after
        // the second link's screen is on top: the order is fixed whatever the worker's speed.
        if (c.import) {
            ASSERT_TRUE(first->navigationItem()->rightBarButtonItem()->tap());
        }
        const auto second = receive("Grace");
        ASSERT_TRUE(second);
        ASSERT_NE(first, second);
        if (!c.import) {
            // Grace is on top at this moment, so a Cancel that simply popped the top screen would
            // remove her and leave Alan.
            ASSERT_TRUE(first->navigationItem()->leftBarButtonItem()->tap());
        }
        ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());

        EXPECT_FALSE(onStack(first)) << "the screen that ended is gone";
        EXPECT_EQ(stack().topViewController(), second) << "the new link's screen is still there";
        // The root and Grace's screen.
        EXPECT_EQ(stack().viewControllers().size(), 2u);
        EXPECT_EQ(namesOfStored(), c.stored);
        // The remaining screen works as ever: its Cancel takes it off.
        ASSERT_TRUE(second->navigationItem()->leftBarButtonItem()->tap());
        EXPECT_EQ(stack().viewControllers().size(), 1u);
    }
}

// The first card's import ends while Alan's link covers it. Its screen has to leave from below
// Alan's, and the file's second card then goes on top, leaving root, Alan, Grace.
TEST_F(ReceiveScreenStack, AFilesCardImportedUnderAnotherScreenStillBringsTheNextCard) {
    const auto path = dir.path() / "two.vcf";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the delegate reads it.
    std::ofstream(path, std::ios::binary) << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lovelace;Ada\r\n"
                                             "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\n"
                                             "N:Hopper;Grace\r\nEND:VCARD\r\n";
    ASSERT_TRUE(delegate->applicationHandleOpenURL(UIApplication::sharedApplication(),
                                                   NSURL::fileURLWithPath(path)));
    const auto firstCard = std::dynamic_pointer_cast<Screen>(stack().topViewController());
    ASSERT_TRUE(firstCard);
    // Tapped before Alan's link comes, while the run loop turns only after it; the import
    // therefore always ends under the other screen.
    ASSERT_TRUE(firstCard->navigationItem()->rightBarButtonItem()->tap());
    const auto link = receive("Alan");
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
    EXPECT_FALSE(onStack(firstCard));
    EXPECT_TRUE(onStack(link));
    const auto next = std::dynamic_pointer_cast<Screen>(stack().topViewController());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->title(), "2 of 2: Grace Hopper");
}

TEST_F(ReceiveScreenStack, AFloodOfLinksKeepsOnlyTheNewestFewScreensAlive) {
    constexpr int kLinks = 1000;
    // Weak pointers, so that the test's own list keeps no screen alive and expired() tells whether
    // the app let go of it.
    std::vector<std::weak_ptr<Screen>> screens;
    NSLogCapture log;
    for (int i = 0; i < kLinks; ++i) {
        auto screen = receive("Person" + std::to_string(i));
        ASSERT_TRUE(screen) << i;
        screens.push_back(screen);
    }
    const auto alive = [&] {
        return std::count_if(screens.begin(), screens.end(),
                             [](const auto& screen) { return !screen.expired(); });
    };
    EXPECT_EQ(alive(), static_cast<long>(kMaxWaitingReceiveScreens));
    // One more than the bound, for the root screen, which is not a receive screen and is never
    // dropped.
    EXPECT_EQ(stack().viewControllers().size(), kMaxWaitingReceiveScreens + 1);
    // Indexes count links from 0, so the survivors are the last ones up to 999; the right number
    // alive would not by itself show that the oldest went first.
    for (int i = kLinks - static_cast<int>(kMaxWaitingReceiveScreens); i < kLinks; ++i)
        EXPECT_FALSE(screens[i].expired()) << "the newest are kept: " << i;
    EXPECT_EQ(stack().topViewController(), screens.back().lock());
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("dropped the oldest one unseen") != line.npos;
                            }),
              kLinks - static_cast<long>(kMaxWaitingReceiveScreens))
        << "a log line for each one dropped";

    // Those left are freed as they go.
    while (auto top = std::dynamic_pointer_cast<Screen>(stack().topViewController()))
        ASSERT_TRUE(top->navigationItem()->leftBarButtonItem()->tap());
    // Zero shows that nothing else, such as a button or the delegate, still holds a cancelled
    // screen.
    EXPECT_EQ(alive(), 0);
}

// A screen with a running import is spared by the bound and takes up no place in it.
TEST_F(ReceiveScreenStack, AScreenWhoseImportRunsIsNotDropped) {
    const auto importing = receive("Ada");
    ASSERT_TRUE(importing);
    ASSERT_TRUE(importing->navigationItem()->rightBarButtonItem()->tap());
    NSLogCapture log;
    // Three times the bound, so screens are dropped many times over while the importing one lies
    // below them all, the oldest on the stack.
    for (int i = 0; i < static_cast<int>(kMaxWaitingReceiveScreens) * 3; ++i)
        ASSERT_TRUE(receive("Person" + std::to_string(i)));
    EXPECT_TRUE(onStack(importing)) << "its import still runs: it is not waiting";
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
    EXPECT_FALSE(onStack(importing)) << "done, it takes itself off";
    // The root and a full set of waiting screens: the importing one was kept in addition to them,
    // not in place of one.
    EXPECT_EQ(stack().viewControllers().size(), kMaxWaitingReceiveScreens + 1);
    // Screens dropped or still waiting have stored nothing.
    EXPECT_EQ(namesOfStored(), (std::vector<std::string>{"Ada Example"}));
}

}  // namespace
