/*
 * Takes screens through init, appearing, keyboard changes and disappearing, and checks the title,
 * the right button, the view's height, the focus search and the chain of parents. RecordingScreen
 * counts the hooks called on it and can be told to fail its init. The keyboard tests post to the
 * shared default notification centre; a screen follows those posts between viewWillAppear and
 * viewDidDisappear, so the two calls have to be paired. A flag on the screen remembers whether its
 * frame is already shortened, and most keyboard checks turn on it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSNotificationCenter.h"
#include "KitTestSupport.h"
#include "UIKit/UIAnimation.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIWindow.h"
#include "kit/MyViewController.h"

namespace {

// Records what the kit calls on a screen.
class RecordingScreen : public MyViewController {
  public:
    // The title is read before anything else, to show what a subclass finds while its init runs.
    // The base init stands left of the &&, so it runs even when this screen is told to fail.
    bool init() override {
        titleSeenByInit = title();
        initRuns++;
        return MyViewController::init() && initSucceeds;
    }
    void doRightNavButton() override { rightButtonTaps++; }
    void refresh() override { refreshes++; }

    bool initSucceeds = true;
    int initRuns = 0;
    std::optional<std::string> titleSeenByInit;
    int rightButtonTaps = 0;
    int refreshes = 0;
};

// A view that can hold the input focus.
class FocusView : public UIView {
  public:
    // A plain UIView refuses the focus, so becomeFirstResponder would fail without this.
    bool canBecomeFirstResponder() const override { return true; }
};

class KitNavigationScreen : public MyViewController {
  public:
    // Marks this screen as one at which the upward search of myNavigationController stops.
    bool isMyNavigationController() const override { return true; }
};

// Puts the height into the bounds rectangle of the user info, which is where the screen reads it.
// The centre delivers to its observers before the post returns, so a test can check the frame
// straight afterwards.
void postKeyboard(std::string_view name, CGFloat height) {
    NSNotificationCenter::defaultCenter()->postNotificationName(
        name, nullptr,
        NSUserInfo{{std::string(UIKeyboardBoundsUserInfoKey), CGRectMake(0, 0, 320, height)}});
}

// A screen whose view has a known frame and that follows the keyboard (between its
// viewWillAppear: and viewDidDisappear:).
struct KeyboardFixture : ::testing::Test {
    void SetUp() override {
        screen = makeScreen<RecordingScreen>();
        ASSERT_TRUE(screen);
        screen->view()->setFrame(CGRectMake(0, 64, 320, 416));
        screen->viewWillAppear(false);
        // Drops the records gathered during the setup, so that a test sees just the changes it
        // causes itself.
        UITakeAnimationRecords();
    }
    void TearDown() override {
        // The screen is null when making it failed in SetUp; TearDown runs even then.
        if (screen)
            screen->viewDidDisappear(false);
    }
    CGFloat height() { return screen->view()->frame().size.height; }
    std::shared_ptr<RecordingScreen> screen;
};

}  // namespace

TEST(MyViewController, TitleRule) {
    struct Case {
        std::optional<std::string> given;
        std::string shown;
        const char* why;
    } cases[] = {
        {std::nullopt, " ", "no title shows a single space"},
        {std::string(), " ", "an empty title shows a single space"},
        {std::string("About Cardlet"), "About Cardlet", "a title is kept as given"},
        {std::string(" "), " ", "a space is already a title"},
    };
    for (const auto& c : cases) {
        auto screen = makeScreen<RecordingScreen>(c.given);
        ASSERT_TRUE(screen) << c.why;
        EXPECT_EQ(screen->title(), c.shown) << c.why;
        // The navigation item carries the title after substitution, not the one that was given.
        EXPECT_EQ(screen->navigationItem()->title(), c.shown) << c.why;
    }
}

TEST(MyViewController, SubclassInitRunsBeforeTheTitleIsSet) {
    auto screen = makeScreen<RecordingScreen>(std::string("Send"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->initRuns, 1);
    // Still an empty string and not a space, so the title rule has not been applied yet when init
    // runs.
    EXPECT_EQ(screen->titleSeenByInit, std::string());
    EXPECT_EQ(screen->title(), "Send");

    // An init that fails gives no screen, and the title is never set.
    auto failing = alloc<RecordingScreen>();
    // Set between alloc and initWithTitle, since initWithTitle is what calls init.
    failing->initSucceeds = false;
    EXPECT_FALSE(failing->initWithTitle(std::string("Send")));
    EXPECT_EQ(failing->title(), "");
}

TEST(MyViewController, RightButtonCallsDoRightNavButton) {
    auto screen = makeScreen<RecordingScreen>();
    ASSERT_TRUE(screen);
    auto item = screen->navigationItem();

    screen->setRightNavButton(std::string("Send"), UIBarButtonItemStyle::Done);
    auto button = item->rightBarButtonItem();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->title(), "Send");
    EXPECT_EQ(button->style(), UIBarButtonItemStyle::Done);
    EXPECT_TRUE(item->lastButtonChangeAnimated());
    EXPECT_TRUE(button->tap());
    EXPECT_EQ(screen->rightButtonTaps, 1);

    // The button does not keep the screen alive.
    std::weak_ptr<RecordingScreen> weak = screen;
    auto keptButton = button;

    // No title means no button, rather than a button without text. The removal is animated just
    // like the setting, and a null image below removes the button in the same way.
    screen->setRightNavButton(std::nullopt, UIBarButtonItemStyle::Done);
    EXPECT_EQ(item->rightBarButtonItem(), nullptr);
    EXPECT_TRUE(item->lastButtonChangeAnimated());

    auto image = std::make_shared<UIImage>();
    screen->setRightNavButtonImage(image, UIBarButtonItemStyle::Plain);
    ASSERT_TRUE(item->rightBarButtonItem());
    EXPECT_EQ(item->rightBarButtonItem()->image(), image);
    EXPECT_TRUE(item->rightBarButtonItem()->tap());
    EXPECT_EQ(screen->rightButtonTaps, 2);
    screen->setRightNavButtonImage(nullptr, UIBarButtonItemStyle::Plain);
    EXPECT_EQ(item->rightBarButtonItem(), nullptr);

    // With the screen and its navigation item released, the button lives on through the test's own
    // references. Its tap finds the target gone and returns false instead of calling into a
    // destroyed screen.
    screen.reset();
    item.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(keptButton->tap());
}

TEST(MyViewController, BaseHooksDoNothing) {
    auto screen = makeScreen<MyViewController>();
    ASSERT_TRUE(screen);
    screen->setRightNavButton(std::string("Import"), UIBarButtonItemStyle::Done);
    // tap() reports that the target was reached, so it is true although the base doRightNavButton
    // does nothing.
    EXPECT_TRUE(screen->navigationItem()->rightBarButtonItem()->tap());
    screen->refresh();
    EXPECT_EQ(screen->title(), "Screen");
}

TEST(MyViewController, ViewWillAppearRefreshesAndResetsTheKeyboardFlag) {
    auto screen = makeScreen<RecordingScreen>();
    ASSERT_TRUE(screen);
    screen->view()->setFrame(CGRectMake(0, 0, 320, 416));
    screen->viewWillAppear(false);
    EXPECT_EQ(screen->refreshes, 1);
    postKeyboard(UIKeyboardWillShowNotification, 216);
    EXPECT_TRUE(screen->adjustedFrameForKeyboard());
    screen->viewDidDisappear(false);

    // Coming into view again: the flag starts false and the frame is left as it is.
    screen->viewWillAppear(false);
    EXPECT_EQ(screen->refreshes, 2);
    EXPECT_FALSE(screen->adjustedFrameForKeyboard());
    // Still 416 - 216 = 200 from the earlier show: the screen disappeared before any hide arrived,
    // and appearing again does not restore the height.
    EXPECT_EQ(screen->view()->frame(), CGRectMake(0, 0, 320, 200));
    screen->viewDidDisappear(false);
}

TEST_F(KeyboardFixture, ShownTwiceThenHiddenOnce) {
    postKeyboard(UIKeyboardWillShowNotification, 216);
    EXPECT_EQ(height(), 200);
    EXPECT_TRUE(screen->adjustedFrameForKeyboard());
    // The show takes effect at once, outside any animation.
    for (const auto& record : UITakeAnimationRecords())
        EXPECT_FALSE(record.kind == UIAnimationRecord::Kind::Frame && record.animated);

    // The flag is already true, so this show is passed over; without that check the height would
    // fall to 200 - 216 = -16.
    postKeyboard(UIKeyboardWillShowNotification, 216);
    EXPECT_EQ(height(), 200) << "a second show shortens nothing more";

    postKeyboard(UIKeyboardWillHideNotification, 216);
    EXPECT_EQ(screen->view()->frame(), CGRectMake(0, 64, 320, 416));
    EXPECT_FALSE(screen->adjustedFrameForKeyboard());
    std::vector<UIAnimationRecord> frames;
    // The list may hold other kinds of record, so the frame changes are picked out before they are
    // counted.
    for (const auto& record : UITakeAnimationRecords()) {
        if (record.kind == UIAnimationRecord::Kind::Frame)
            frames.push_back(record);
    }
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].animated);
    EXPECT_DOUBLE_EQ(frames[0].duration, 0.25);
    EXPECT_EQ(frames[0].from.size.height, 200);
    EXPECT_EQ(frames[0].to.size.height, 416);
    // An animation block left open would make later view changes animated too.
    EXPECT_FALSE(UIView::isInsideAnimationBlock());

    postKeyboard(UIKeyboardWillHideNotification, 216);
    EXPECT_EQ(height(), 416) << "a second hide lengthens nothing more";
}

TEST_F(KeyboardFixture, HideWithoutShowChangesNothing) {
    postKeyboard(UIKeyboardWillHideNotification, 216);
    EXPECT_EQ(height(), 416);
    EXPECT_FALSE(screen->adjustedFrameForKeyboard());
}

TEST_F(KeyboardFixture, HideAddsBackTheHeightItsOwnNotificationReports) {
    postKeyboard(UIKeyboardWillShowNotification, 216);
    postKeyboard(UIKeyboardWillHideNotification, 180);
    // The show leaves 416 - 216 = 200 and the hide adds its own 180, which gives 380. The 216
    // taken off earlier is not remembered, so the old height comes back just when both
    // notifications report the same one.
    EXPECT_EQ(height(), 416 - 216 + 180);
}

TEST_F(KeyboardFixture, NotFollowedAfterTheScreenDisappeared) {
    screen->viewDidDisappear(false);
    postKeyboard(UIKeyboardWillShowNotification, 216);
    EXPECT_EQ(height(), 416);
    EXPECT_FALSE(screen->adjustedFrameForKeyboard());
    screen->viewWillAppear(false);  // TearDown's viewDidDisappear: pairs with this one
}

TEST(MyViewController, FindFirstResponder) {
    auto screen = makeScreen<MyViewController>();
    ASSERT_TRUE(screen);
    auto window = UIMakeView<UIWindow>(CGRectMake(0, 0, 320, 480));
    auto root = UIMakeView<FocusView>(CGRectMake(0, 0, 320, 416));
    screen->setView(root);
    // UIKit gives the focus to views that are in a window, so the tree is attached before any view
    // asks for it.
    window->addSubview(root);
    auto middle = UIMakeView<UIView>(CGRectMake(0, 0, 100, 100));
    auto sibling = UIMakeView<FocusView>(CGRectMake(0, 0, 10, 10));
    auto deep = UIMakeView<FocusView>(CGRectMake(0, 0, 10, 10));
    root->addSubview(middle);
    root->addSubview(sibling);
    middle->addSubview(UIMakeView<UIView>());
    // Added after a plain view, so the search has to go on past a child without focus and then
    // down a second level.
    middle->addSubview(deep);

    EXPECT_EQ(screen->findFirstResponder(), nullptr) << "no focus anywhere";
    ASSERT_TRUE(deep->becomeFirstResponder());
    EXPECT_EQ(screen->findFirstResponder(), deep) << "focus in a nested view";
    EXPECT_EQ(MyViewController::findFirstResponder(middle), deep);
    // sibling could take the focus but does not have it: the search looks for the holder, not for
    // a candidate.
    EXPECT_EQ(MyViewController::findFirstResponder(sibling), nullptr);
    ASSERT_TRUE(root->becomeFirstResponder());
    EXPECT_EQ(screen->findFirstResponder(), root) << "focus in the screen's own view";
    EXPECT_EQ(MyViewController::findFirstResponder(nullptr), nullptr);
    root->resignFirstResponder();
}

TEST(MyViewController, MyNavigationControllerSearchesAboveTheScreen) {
    auto screen = makeScreen<MyViewController>();
    auto parent = makeScreen<MyViewController>();
    auto navigation = makeScreen<KitNavigationScreen>();
    ASSERT_TRUE(screen && parent && navigation);

    EXPECT_EQ(screen->myNavigationController(), nullptr) << "no parent";
    EXPECT_EQ(navigation->myNavigationController(), nullptr) << "the search starts above";
    screen->setMyParentViewController(parent);
    EXPECT_EQ(screen->myParentViewController(), parent);
    EXPECT_EQ(screen->myNavigationController(), nullptr) << "a chain without one";
    parent->setMyParentViewController(navigation);
    EXPECT_EQ(screen->myNavigationController(), navigation) << "found two levels up";

    // The parent link does not own.
    std::weak_ptr<MyViewController> weakParent = parent;
    // navigation is still held by the test, but screen reached it through parent, so losing that
    // link ends the search with null.
    parent.reset();
    EXPECT_TRUE(weakParent.expired());
    EXPECT_EQ(screen->myParentViewController(), nullptr);
    EXPECT_EQ(screen->myNavigationController(), nullptr);
}
