// A receive screen that stays open while another program saves the same contact (or adds one
// of the name, or deletes it): its "Import" must not write its stale copy whole, but look the
// contact up again and merge afresh, keeping what the other program saved.
#include <gtest/gtest.h>

#include <functional>

#include "ReceiveScreenTestSupport.h"

using namespace receive_test;

namespace {

// Adds only a suite name to the shared fixture. The test calls the screen's methods directly, with
// no taps on a window.
class StaleScreenTest : public ReceiveFixture {};

// One case, in the order it is played: the book is filled with `before`, the screen opens,
// `change` is applied through a second book, the import runs, and the stored phones must equal
// `after`, one entry list per contact. That comparison also catches a duplicate or a missing
// contact.
struct Meanwhile {
    const char* what;
    std::vector<Entries> before;  // phones of the stored Jane Appleseeds (none: no contact)
    // Only edits the book it is given; the test saves it afterwards.
    std::function<void(const ABAddressBookRef&)> change;
    ReceiveContactViewController::ImportMode mode;
    std::vector<Entries> after;
    const char* confirmation;
};

TEST_F(StaleScreenTest, AnImportOverAContactSavedMeanwhileMergesAfresh) {
    // Looks Jane up in the book passed in, so that a change touches that book's own record and not
    // the screen's.
    auto jane = [](const ABAddressBookRef& book) {
        return ABAddressBookCopyFirstPersonWithCompositeName(book, "Jane Appleseed");
    };
    // In the first case the screen opened on mobile:A alone. Merging work:W into that old copy and
    // writing it whole would store A and W and lose home:H; a fresh look-up gives A, H, W.
    const std::vector<Meanwhile> cases = {
        {"another program added a phone",
         {{"mobile:A"}},
         [&](const ABAddressBookRef& other) {
             setValue(jane(other), kABPersonPhoneProperty, multiOf({"mobile:A", "home:H"}));
         },
         ReceiveContactViewController::ImportMode::MissingDetailsOnly,
         {{"mobile:A", "home:H", "work:W"}},
         "Jane Appleseed has been updated in your contacts."},
        {"another program added the contact the screen did not find",
         {},
         [](const ABAddressBookRef& other) {
             // The screen opened without a match. Adding the received contact on that basis would
             // leave two Janes, whereas `after` allows one, with both phones.
             ABRecordRef added = personNamed("Jane", "Appleseed");
             setValue(added, kABPersonPhoneProperty, multiOf({"home:H"}));
             // A failure here leaves only the lambda; the test itself goes on.
             ASSERT_TRUE(ABAddressBookAddRecord(other, added, nullptr));
         },
         ReceiveContactViewController::ImportMode::MissingDetailsOnly,
         {{"home:H", "work:W"}},
         "Jane Appleseed has been updated in your contacts."},
        {"another program deleted the contact",
         {{"mobile:A"}},
         [&](const ABAddressBookRef& other) {
             // Nothing is left to merge into, so the received contact is added with work:W alone:
             // mobile:A must not come back from the screen's copy.
             ASSERT_TRUE(ABAddressBookRemoveRecord(other, jane(other), nullptr));
         },
         ReceiveContactViewController::ImportMode::UpdateExisting,
         {{"work:W"}},
         "Jane Appleseed has been added to your contacts."},
    };
    for (const Meanwhile& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh book for each case.
        for (const ABRecordRef& person : storedPeople()) {
            // Each person is found again by ID in a newly opened book, so the record removed
            // belongs to the book that saves.
            ABAddressBookRef book = ABAddressBookCreate(nullptr);
            ASSERT_TRUE(ABAddressBookRemoveRecord(
                book, ABAddressBookGetPersonWithRecordID(book, ABRecordGetRecordID(person)),
                nullptr));
            ASSERT_TRUE(ABAddressBookSave(book, nullptr));
        }
        std::vector<ABRecordRef> before;
        for (const Entries& phones : c.before) {
            ABRecordRef stored = personNamed("Jane", "Appleseed");
            setValue(stored, kABPersonPhoneProperty, multiOf(phones));
            before.push_back(stored);
        }
        store(before);
        UIApplication::sharedApplication()->reset();

        ABRecordRef received = personNamed("Jane", "Appleseed");
        setValue(received, kABPersonPhoneProperty, multiOf({"work:W"}));
        auto screen = receiveScreen(received);
        ASSERT_TRUE(screen);
        // Confirms that the screen made its match before the change below, without which the case
        // would test nothing.
        ASSERT_EQ(static_cast<bool>(screen->existing()), !c.before.empty());
        screen->reloadData();
        // The other mode needs no tap, being the screen's initial choice.
        if (c.mode == ReceiveContactViewController::ImportMode::UpdateExisting)
            screen->tableCellSelected(screen->cellPreferReceived(), 0);

        // A second book on the same store plays the other program; its save bypasses the screen's
        // book.
        ABAddressBookRef other = ABAddressBookCreate(nullptr);
        c.change(other);
        ASSERT_TRUE(ABAddressBookSave(other, nullptr));

        screen->doRightNavButton();
        ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
        std::vector<Entries> after;
        for (const ABRecordRef& person : storedPeople())
            after.push_back(entriesOf(person, kABPersonPhoneProperty).value_or(Entries{}));
        EXPECT_EQ(after, c.after);
        const std::vector<ShownAlert> alerts = shownAlerts();
        // Exactly one alert, so no error came along with the confirmation.
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].body, c.confirmation);
    }
}

}  // namespace
