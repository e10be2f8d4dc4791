/*
 * Checks the helpers that tell the user about errors and results through alerts. The tests raise
 * alerts, then takeShownAlerts reads and closes them one by one, so what is compared is what the
 * user would see, in order. On the main thread an alert is up as soon as the helper returns. From
 * a worker it is only handed over and appears once the main run loop runs, which the last test
 * checks in two stages.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "AddressBook/ABTypes.h"
#include "Classes/MyHelpers.h"
#include "Foundation/NSThread.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIKitTestSupport.h"

namespace {

struct Shown {
    std::optional<std::string> title;
    std::optional<std::string> message;
    std::vector<std::string> buttons;
    NSInteger tag;
    bool hasDelegate;
};

// What the application shows, in order, each alert closed with its only button after it was
// read, so that the next one comes up.
std::vector<Shown> takeShownAlerts() {
    std::vector<Shown> shown;
    auto app = UIApplication::sharedApplication();
    while (auto alert = app->visibleAlert()) {
        Shown s{alert->title(), alert->message(), {}, alert->tag(), alert->delegate() != nullptr};
        for (NSInteger i = 0; i < alert->numberOfButtons(); ++i) {
            s.buttons.push_back(alert->buttonTitleAtIndex(i));
        }
        shown.push_back(std::move(s));
        // The loop depends on this tap: visibleAlert() goes on returning the same alert until it
        // is closed. All values were copied into the record before, so nothing is read from a
        // closed alert.
        EXPECT_TRUE(alert->tapButtonAtIndex(0));
    }
    return shown;
}

// Domain and code are the same for each error made here, so the description alone decides what the
// tests expect to see.
CFErrorRef error(const char* description) {
    return std::make_shared<CFError>("ABAddressBookErrorDomain", 1, description);
}

class ErrorAlerts : public UIKitTest {};

TEST_F(ErrorAlerts, EachOperationShowsItsTitleAndBodyWithOneOKButton) {
    // The sentence holds the description in brackets but not the property, which is why the cases
    // for the first name and the phone share it.
    const std::string kPropertyBody =
        "I couldn't access one of the contact's properties (The value is not a text)";
    struct Case {
        // The call is stored and made only inside the loop. Raised while the table is built, the
        // alerts would queue up together and the size check of one would fail.
        std::function<void()> raise;
        std::optional<std::string> title;
        std::string body;
        const char* why;
    } cases[] = {
        {[] { showErrorSheet("Contact imported", "Ann has been added to your contacts."); },
         "Contact imported", "Ann has been added to your contacts.", "title and body as given"},
        {[] { showError("I'm sorry, I couldn't read the contact details from that URL."); },
         "An error occurred", "I'm sorry, I couldn't read the contact details from that URL.",
         "the standard title"},
        {[] { handleError(error("The address book could not be saved.")); }, "An error occurred",
         "The address book could not be saved.", "the error's description unchanged"},
        {[] { handleError(error("The value is not a text"), kABPersonFirstNameProperty); },
         "An error occurred", kPropertyBody, "the description inside the sentence"},
        {[] { handleError(error("The value is not a text"), kABPersonPhoneProperty); },
         "An error occurred", kPropertyBody, "the same body for another property"},
        {[] { showErrorSheetWithDictionary(alertRecord("Contact imported", "Bob")); },
         "Contact imported", "Bob", "an alert record"},
        {[] {
             showErrorSheetWithDictionary(Value(Value::Dictionary{{"body", "no title"}}));
         },
         std::nullopt, "no title", "a record without a title shows none"},
        {[] {
             // The two missing fields differ: without a title the alert has no title at all
             // (nullopt), while without a body its message is an empty string.
             showErrorSheetWithDictionary(Value(Value::Dictionary{{"title", "no body"}}));
         },
         "no body", "", "a record without a body shows an empty message"},
    };
    for (const auto& c : cases) {
        c.raise();
        // Reading also closes the alert, so the next case starts with none showing.
        auto shown = takeShownAlerts();
        ASSERT_EQ(shown.size(), 1u) << c.why;
        EXPECT_EQ(shown[0].title, c.title) << c.why;
        EXPECT_EQ(shown[0].message, c.body) << c.why;
        EXPECT_EQ(shown[0].buttons, std::vector<std::string>{"OK"}) << c.why;
        EXPECT_EQ(shown[0].tag, 1) << c.why;
        EXPECT_FALSE(shown[0].hasDelegate) << c.why;
    }
}

TEST_F(ErrorAlerts, OKOnlyClosesTheAlert) {
    showError("body");
    auto app = UIApplication::sharedApplication();
    // A weak pointer, because a shared one held by the test would keep the alert alive and the
    // check that closing frees it could not pass.
    std::weak_ptr<UIAlertView> alert = app->visibleAlert();
    ASSERT_FALSE(alert.expired()) << "the application keeps the alert while it shows";
    // The pointer from lock() lives until the end of this statement. It keeps the alert alive
    // during the tap and is gone before expired() is asked.
    EXPECT_TRUE(alert.lock()->tapButtonAtIndex(0));
    EXPECT_TRUE(alert.expired());
    EXPECT_EQ(app->visibleAlert(), nullptr);
    EXPECT_FALSE(NSRunLoop::mainRunLoop().hasPending()) << "closing it starts nothing";
}

TEST_F(ErrorAlerts, AlertsRaisedOnAWorkerShowOnTheMainThreadInTheOrderRaised) {
    auto app = UIApplication::sharedApplication();
    // Atomic because the worker writes it and the main thread reads it.
    std::atomic<bool> workerReturned{false};
    NSThread::detach([&] {
        NSAutoreleasePool pool;
        showError("first");
        handleError(error("second"));
        handleError(error("third"), kABPersonEmailProperty);
        showErrorSheetWithDictionary(alertRecord("Contact imported", "fourth"));
        workerReturned = true;
    });
    // The worker hands the alerts over and ends without waiting for them to show or close.
    ASSERT_TRUE(NSThread::waitForWorkers());
    EXPECT_TRUE(workerReturned);
    EXPECT_TRUE(app->alerts().empty()) << "nothing shows before the main thread runs";

    // Runs what the worker left for the main thread. The four alerts are then queued in the
    // application, and takeShownAlerts brings them up one after another.
    NSRunLoop::mainRunLoop().runUntilIdle();
    auto shown = takeShownAlerts();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].message, "first");
    EXPECT_EQ(shown[1].message, "second");
    EXPECT_EQ(shown[2].message, "I couldn't access one of the contact's properties (third)");
    EXPECT_EQ(shown[3].title, "Contact imported");
    EXPECT_EQ(shown[3].message, "fourth");
}

}  // namespace
