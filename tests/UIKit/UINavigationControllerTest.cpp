/*
 * Drives a navigation controller through pushes, pops, modal presentation and bar taps, and checks
 * the stack, the bar and the appearance calls after each step. The screens of a test write to one
 * shared log, so the order of calls between two screens can be compared as a single list. Most
 * tests first put the stack in the key window and empty the log, because a stack outside a window
 * sends no appearance calls. Expectations are read straight after each call, without running the
 * main loop, so even animated changes must have sent their calls by then.
 */
#include <gtest/gtest.h>

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationController.h"
#include "UIKitTestSupport.h"

namespace {

class Navigation : public UIKitTest {
  protected:
    // The base class resets the application first, so nothing is built on state from an earlier
    // test. The log has to exist before the root, which keeps its own pointer to it.
    void SetUp() override {
        UIKitTest::SetUp();
        log = std::make_shared<CallLog>();
        root = makeScreen("A", log, "Cardlet");
        nav = std::make_shared<UINavigationController>();
        ASSERT_TRUE(nav->initWithRootViewController(root));
    }
    // The stack shown in the window, with the calls of showing it forgotten.
    void showStack() {
        // The log is emptied in place, not replaced: the screens hold the same vector, and a new
        // one here would never receive their calls.
        show(nav);
        log->clear();
    }
    std::shared_ptr<CallLog> log;
    std::shared_ptr<LoggingScreen> root;
    std::shared_ptr<UINavigationController> nav;
};

TEST_F(Navigation, ShowingTheStackMakesItsTopAppear) {
    show(nav);
    EXPECT_EQ(*log, (CallLog{"A willAppear", "A didAppear"}));
    EXPECT_EQ(root->view()->superview(), nav->view());
    // The root's view fills the area below the bar (the whole 480-point screen has no status bar).
    EXPECT_EQ(root->view()->frame(), CGRectMake(0, 44, 320, 436));
}

TEST_F(Navigation, PushAndPopSendAppearanceCallsInOrder) {
    showStack();
    auto b = makeScreen("B", log, "Details");
    nav->pushViewController(b, true);
    // Both "will" calls come before both "did" calls, and within each half the screen that leaves
    // is told before the one that enters.
    EXPECT_EQ(*log, (CallLog{"A willDisappear animated", "B willAppear animated",
                             "A didDisappear animated", "B didAppear animated"}));
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_EQ(b->navigationController(), nav);
    EXPECT_EQ(nav->lastTransition().kind, UINavigationController::Transition::Kind::Push);
    EXPECT_TRUE(nav->lastTransition().animated);

    log->clear();
    // The popped screen is handed back, but its link to the stack is cut and its view taken out of
    // the hierarchy. The local b keeps it alive for these checks.
    auto popped = nav->popViewControllerAnimated(false);
    EXPECT_EQ(popped, b);
    EXPECT_EQ(*log, (CallLog{"B willDisappear", "A willAppear", "B didDisappear", "A didAppear"}));
    EXPECT_EQ(b->navigationController(), nullptr);
    EXPECT_FALSE(nav->lastTransition().animated);
    EXPECT_EQ(root->view()->superview(), nav->view());
    EXPECT_EQ(b->view()->superview(), nullptr);
}

TEST_F(Navigation, RootIsNeverPoppedAndPopToRootOnlyTellsTheEnds) {
    showStack();
    // With one screen on the stack, a pop answers null and sends no calls at all.
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);
    EXPECT_TRUE(log->empty());

    nav->pushViewController(makeScreen("B", log), false);
    nav->pushViewController(makeScreen("C", log), false);
    log->clear();
    // Both B and C are returned, yet B gets no calls: it was covered by C and does not come into
    // view on the way down.
    auto popped = nav->popToRootViewControllerAnimated(true);
    EXPECT_EQ(popped.size(), 2u);
    EXPECT_EQ(*log, (CallLog{"C willDisappear animated", "A willAppear animated",
                             "C didDisappear animated", "A didAppear animated"}));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// The stack itself still grows to two screens; only the calls depend on being shown.
TEST_F(Navigation, AStackNotShownSendsNoAppearanceCalls) {
    nav->pushViewController(makeScreen("B", log), true);
    EXPECT_TRUE(log->empty());
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

TEST_F(Navigation, AScreenAlreadyOnTheStackIsNotPushedAgain) {
    showStack();
    // The repeated push is ignored as a whole: no second entry, and no disappear and appear pair
    // for the screen already on top.
    nav->pushViewController(root, true);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(log->empty());
}

TEST_F(Navigation, BackButtonIsTitledByTheScreenBelow) {
    showStack();
    struct Case {
        std::string belowTitle;
        std::optional<std::string> belowBackItem;
        std::string expected;
        const char* why;
    } cases[] = {
        {"Cardlet", std::nullopt, "Cardlet", "the title of the screen below"},
        {"Cardlet", "Back", "Back", "its back button's title replaces its title"},
        {"", std::nullopt, "Back", "a screen below without a title gives Back"},
    };
    for (const auto& c : cases) {
        root->setTitle(c.belowTitle);
        // Null clears the item the previous case left behind. Without that, the third case would
        // find the second case's "Back" item and pass without testing the default for an empty
        // title.
        root->navigationItem()->setBackBarButtonItem(
            c.belowBackItem ? UIMakeBarButtonItem(*c.belowBackItem, UIBarButtonItemStyle::Plain)
                            : nullptr);
        nav->pushViewController(makeScreen("B", log, "Top"), false);
        auto left = nav->navigationBar()->leftButton();
        ASSERT_TRUE(left) << c.why;
        EXPECT_TRUE(left->isBackButton) << c.why;
        EXPECT_EQ(left->title, c.expected) << c.why;
        EXPECT_EQ(nav->navigationBar()->title(), "Top") << c.why;
        // Returns to the root so that the next case again pushes directly above it.
        nav->popViewControllerAnimated(false);
    }
    EXPECT_FALSE(nav->navigationBar()->leftButton()) << "the root shows no back button";
}

TEST_F(Navigation, LeftButtonTakesThePlaceOfTheBackButton) {
    showStack();
    auto b = makeScreen("B", log, "Received");
    // The action is bound to b itself, so the counter read below shows that the tap reached this
    // screen.
    b->navigationItem()->setLeftBarButtonItem(UIMakeBarButtonItem(
        "Cancel", UIBarButtonItemStyle::Plain, UIAction::make(b, &LoggingScreen::cancel)));
    nav->pushViewController(b, false);
    auto left = nav->navigationBar()->leftButton();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->title, "Cancel");
    EXPECT_FALSE(left->isBackButton);
    EXPECT_TRUE(nav->navigationBar()->tapLeftButton());
    EXPECT_EQ(b->cancels, 1);
    EXPECT_EQ(nav->topViewController(), b) << "Cancel calls its action, it does not pop";
}

TEST_F(Navigation, TappingBackPopsAnimated) {
    showStack();
    nav->pushViewController(makeScreen("B", log), false);
    (void)UITakeAnimationRecords();
    // The back button, tapped where the bar shows it.
    auto left = nav->navigationBar()->leftButton();
    ASSERT_TRUE(left);
    // The frame is in the bar's coordinates, and a null target view converts the button's centre
    // to window coordinates, which sendTap expects. The tap is thus routed by position instead of
    // calling the bar's tapLeftButton.
    CGPoint inWindow = nav->navigationBar()->convertPointToView(
        {CGRectGetMidX(left->frame), CGRectGetMidY(left->frame)}, nullptr);
    EXPECT_TRUE(UIApplication::sharedApplication()->sendTap(inWindow));
    EXPECT_EQ(nav->topViewController(), root);
    auto records = UITakeAnimationRecords();
    // Must stop the test when empty, since back() on an empty vector is undefined.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().kind, UIAnimationRecord::Kind::Pop);
    EXPECT_TRUE(records.back().animated);
}

TEST_F(Navigation, RightButtonSendsItsActionToALivingTargetOnly) {
    showStack();
    auto b = makeScreen("B", log);
    b->navigationItem()->setRightBarButtonItem(
        UIMakeBarButtonItem("Send", UIBarButtonItemStyle::Done,
                            UIAction::make(b, &LoggingScreen::doRightNavButton)),
        true);
    // The flag is kept on the item, even though b is not on the stack yet.
    EXPECT_TRUE(b->navigationItem()->lastButtonChangeAnimated());
    nav->pushViewController(b, false);
    auto right = nav->navigationBar()->rightButton();
    ASSERT_TRUE(right);
    EXPECT_EQ(right->style, UIBarButtonItemStyle::Done);
    EXPECT_TRUE(nav->navigationBar()->tapRightButton());
    EXPECT_EQ(b->rightTaps, 1);

    // The item does not own its target: once the screen is gone the tap calls nothing.
    auto item = b->navigationItem()->rightBarButtonItem();
    // The stack and the local b each hold the screen, so both must let go before it is destroyed.
    // The item was copied out beforehand to outlive it.
    nav->popViewControllerAnimated(false);
    b.reset();
    EXPECT_FALSE(item->tap());

    // After the pop the root is on top, so the bar follows the root's item, and a change to it
    // shows without another push or pop.
    root->navigationItem()->setRightBarButtonItem(nullptr, true);
    EXPECT_FALSE(nav->navigationBar()->rightButton()) << "setting none removes the button";
}

TEST_F(Navigation, ModalScreenCoversTheStackUntilDismissed) {
    showStack();
    auto modal = makeScreen("M", log);
    // The root presents, not the navigation controller, so the root is the modal's parent and gets
    // the disappear calls. The modal's view takes the whole application frame, bar included.
    root->presentModalViewController(modal, true);
    EXPECT_EQ(*log, (CallLog{"A willDisappear animated", "M willAppear animated",
                             "A didDisappear animated", "M didAppear animated"}));
    EXPECT_EQ(root->modalViewController(), modal);
    EXPECT_EQ(modal->parentViewController(), root);
    EXPECT_EQ(modal->view()->window(), keyWindow());
    EXPECT_EQ(modal->view()->frame(), UIScreen::mainScreen()->applicationFrame());

    log->clear();
    // Asked of the presented screen itself, the presenter dismisses it.
    modal->dismissModalViewControllerAnimated(true);
    // The mirror image of presenting: the modal leaves first, and the root appears again although
    // it never left the stack.
    EXPECT_EQ(*log, (CallLog{"M willDisappear animated", "A willAppear animated",
                             "M didDisappear animated", "A didAppear animated"}));
    EXPECT_EQ(root->modalViewController(), nullptr);
    EXPECT_EQ(modal->view()->window(), nullptr);
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "the stack is unchanged";
}

TEST_F(Navigation, ViewIsLoadedOnFirstRequestAndLetGoWhenNotShown) {
    auto b = makeScreen("B", log);
    EXPECT_FALSE(b->isViewLoaded());
    // The first request loads the view; the second returns the same object without loading again,
    // which the count of 1 confirms. Holding the view here does not stop the controller from
    // dropping its own reference later.
    auto view = b->view();
    EXPECT_TRUE(b->isViewLoaded());
    EXPECT_EQ(b->view(), view);
    EXPECT_EQ(b->loadCount, 1);
    EXPECT_EQ(view->viewController(), b);

    b->didReceiveMemoryWarning();
    EXPECT_FALSE(b->isViewLoaded()) << "a view in no window is let go";
    // Called only for its side effect: asking again after the release runs loadView a second time.
    b->view();
    EXPECT_EQ(b->loadCount, 2);

    // Puts the root's view in a window, the one condition that differs from b's case above.
    showStack();
    root->didReceiveMemoryWarning();
    EXPECT_TRUE(root->isViewLoaded()) << "a shown view is kept";
}

TEST_F(Navigation, OnlyPortraitByDefault) {
    // The question goes to the navigation controller, whose answer here is portrait yes, landscape
    // left no.
    EXPECT_TRUE(nav->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationPortrait));
    EXPECT_FALSE(nav->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft));
}

}  // namespace
