/*
 * Tests how alerts queue, take taps and answer their delegate. The application owns the alerts
 * that are shown, and only the front one is visible; dismissing it releases it and brings up the
 * next. A tap gets to a button either directly through tapButtonAtIndex or as a screen point
 * through the application's sendTap. The delegate used here records each answer with the alert's
 * tag, and can dismiss the alert from inside the call.
 */
#include <gtest/gtest.h>

#include "UIKit/UIAlertView.h"
#include "UIKitTestSupport.h"

namespace {

class AlertDelegate : public NSObject, public UIAlertViewDelegate {
  public:
    void alertViewClickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alert,
                                       NSInteger index) override {
        clicks.emplace_back(alert->tag(), index);
        // Noted before the optional dismissal, so it tells whether the alert was still up at the
        // moment of the call.
        wasVisibleWhenTold = alert->isVisible();
        // With this set, the alert is already gone when control returns to the tap that called the
        // delegate, and the tap must cope with that.
        if (dismissItself)
            alert->dismissWithClickedButtonIndex(index, true);
    }
    std::vector<std::pair<NSInteger, NSInteger>> clicks;
    bool wasVisibleWhenTold = false;
    bool dismissItself = false;
};

std::shared_ptr<UIAlertView> makeAlert(const std::string& title,
                                       const std::shared_ptr<UIAlertViewDelegate>& delegate,
                                       NSInteger tag) {
    auto alert = std::make_shared<UIAlertView>();
    // No cancel button is given, so the "OK" added next becomes button 0.
    EXPECT_TRUE(alert->initWithTitle(title, "body", delegate, std::nullopt));
    alert->addButtonWithTitle("OK");
    alert->setTag(tag);
    return alert;
}

class Alerts : public UIKitTest {};

TEST_F(Alerts, ShownOneAtATimeInTheOrderShownAndKeptByTheApplication) {
    auto app = UIApplication::sharedApplication();
    // Weak pointers, so that after the inner block the application is the only owner left.
    std::weak_ptr<UIAlertView> first, second;
    {
        auto a = makeAlert("first", nullptr, 1);
        auto b = makeAlert("second", nullptr, 2);
        first = a;
        second = b;
        a->show();
        b->show();
        a->show();  // already shown: stays where it is
    }
    ASSERT_FALSE(first.expired()) << "the application keeps a shown alert";
    // Showing the first alert twice must neither add it again nor move it behind the second.
    EXPECT_EQ(app->alerts().size(), 2u);
    EXPECT_EQ(app->visibleAlert(), first.lock());
    EXPECT_FALSE(second.lock()->isVisible());
    EXPECT_FALSE(second.lock()->tapButtonAtIndex(0)) << "a waiting alert takes no taps";

    // The locked pointer lives only to the end of this statement, so it does not keep the alert
    // alive for the next check.
    EXPECT_TRUE(first.lock()->tapButtonAtIndex(0));
    EXPECT_TRUE(first.expired()) << "once dismissed nothing keeps it";
    EXPECT_EQ(app->visibleAlert(), second.lock());
}

TEST_F(Alerts, TappedButtonTellsTheDelegateThenDismisses) {
    auto delegate = std::make_shared<AlertDelegate>();
    auto alert = std::make_shared<UIAlertView>();
    ASSERT_TRUE(alert->initWithTitle("About to send contact", "text", delegate, "Cancel", {"Go"}));
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Go");
    alert->setTag(233);
    alert->show();

    // Through the backend's input path: a tap on the second button's frame.
    CGRect screen = UIScreen::mainScreen()->bounds();
    CGRect go = alert->buttonFrameAtIndex(1, screen);
    EXPECT_TRUE(
        UIApplication::sharedApplication()->sendTap({CGRectGetMidX(go), CGRectGetMidY(go)}));
    EXPECT_EQ(delegate->clicks, (std::vector<std::pair<NSInteger, NSInteger>>{{233, 1}}));
    EXPECT_TRUE(delegate->wasVisibleWhenTold);
    EXPECT_FALSE(alert->isQueued());
}

TEST_F(Alerts, DelegateMayDismissAndDismissingByCodeTellsNobody) {
    auto delegate = std::make_shared<AlertDelegate>();
    delegate->dismissItself = true;
    auto a = makeAlert("a", delegate, 7);
    a->show();
    EXPECT_TRUE(a->tapButtonAtIndex(0));
    EXPECT_EQ(delegate->clicks.size(), 1u);
    EXPECT_FALSE(a->isQueued());

    auto b = makeAlert("b", delegate, 8);
    b->show();
    // The button index is passed along, yet the count of clicks stays at 1: only a tap is
    // reported.
    b->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(delegate->clicks.size(), 1u);
    EXPECT_FALSE(b->isQueued());
    // Refused on two counts: the alert has a single button, and it has already been dismissed.
    EXPECT_FALSE(b->tapButtonAtIndex(5));
}

TEST_F(Alerts, AlertTakesEveryTapWhileShown) {
    auto alert = makeAlert("a", nullptr, 1);
    alert->show();
    EXPECT_TRUE(UIApplication::sharedApplication()->sendTap({1, 1}));
    EXPECT_TRUE(alert->isVisible()) << "a tap beside the buttons closes nothing";
    // Unlike a tap, a scroll is not reported as handled while an alert is up.
    EXPECT_FALSE(UIApplication::sharedApplication()->sendScroll({100, 100}, 0, 10));
}

}  // namespace
