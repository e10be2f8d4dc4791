// The receive screen's workers against the main thread: the mode moved while an import reads it,
// and a preview started while an import holds the address book. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "AddressBook/ABSQLiteStore.h"
#include "AddressBook/ForwardingStore.h"
#include "AddressBookUI/ABPersonViewController.h"
#include "Foundation/NSThread.h"
#include "ReceiveScreenTestSupport.h"

using namespace receive_test;
using Screen = ReceiveContactViewController;

namespace {

// A store whose writes wait until the test lets them go, telling it when one has begun.
class GatedStore : public ForwardingStore {
  public:
    using ForwardingStore::ForwardingStore;

    // Returns once a write has begun, even if it began before this call: the predicate reads
    // writing_ under the mutex, so no notification is missed. writing_ is never cleared, so only
    // the first write can be awaited.
    void waitUntilWriting() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return writing_; });
    }
    // Opens the gate for good: open_ is never cleared, so later writes pass straight through.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

    // Blocks the thread that saves the book until open() is called, which is what lets a test act
    // in the middle of a save.
    bool write(const ABStoreChanges& c, ABStoreWritten& ids, CFErrorRef* e) override {
        {
            std::unique_lock lock(mutex_);
            writing_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return open_; });
        }
        // The lock's scope has ended, so the real write runs without holding mutex_.
        return ForwardingStore::write(c, ids, e);
    }

  private:
    std::mutex mutex_;
    // Signals both "a write began" and "the gate opened", so a waiter checks its own flag on
    // waking.
    std::condition_variable changed_;
    bool writing_ = false;
    bool open_ = false;
};

class ReceiveThreadTest : public ReceiveFixture {
  protected:
    // Stored and received people are both built here, so they share a name and differ only in
    // their phones.
    ABRecordRef jane(const Entries& phones) {
        ABRecordRef person = personNamed("Jane", "Appleseed");
        setValue(person, kABPersonPhoneProperty, multiOf(phones));
        return person;
    }
};

}  // namespace

TEST_F(ReceiveThreadTest, AnImportUsesTheModeFromBeforeOrAfterAMoveNeverAMix) {
    // Nothing steers when the worker reads the mode relative to the taps, so the race is repeated
    // and any of the permitted outcomes is accepted.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TemporaryDirectory own;
        // A directory for each round keeps the book at one stored Jane; contacts added by earlier
        // rounds would change the expected lists.
        CardletPaths::setDataDirectory(own.path());
        store({jane({"mobile:A"})});
        auto shown = showReceiveScreen(jane({"mobile:B", "work:C"}));
        ASSERT_TRUE(shown.screen);
        ASSERT_TRUE(shown.tapImport());
        // The user moves the tick while the worker runs.
        ASSERT_TRUE(shown.tapRow(Screen::kTagNewContact));
        ASSERT_TRUE(shown.tapRow(Screen::kTagUpdateExisting));
        ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());

        std::vector<Entries> phones;
        for (const auto& person : storedPeople())
            phones.push_back(entriesOf(person, kABPersonPhoneProperty).value_or(Entries{}));
        // One inner list per stored person, in book order. A mix of modes would show as, say,
        // {"mobile:A"} beside a new contact holding only {"work:C"}, which matches none of these.
        const std::vector<std::vector<Entries>> outcomes = {
            {{"mobile:A", "work:C"}},                // missing details only, read before the taps
            {{"mobile:A"}, {"mobile:B", "work:C"}},  // a new contact, read between them
            {{"mobile:B", "work:C"}},                // update existing, read after both
        };
        EXPECT_NE(std::find(outcomes.begin(), outcomes.end(), phones), outcomes.end());
        ASSERT_EQ(shownAlerts().size(), 1u);
        EXPECT_EQ(shownAlerts()[0].title, "Contact imported");
        // Clears this round's alert, so that the next round's count of one holds.
        UIApplication::sharedApplication()->reset();
    }
    // The last round's directory is already gone, so the path goes back to the fixture's own.
    CardletPaths::setDataDirectory(dir.path());
}

TEST_F(ReceiveThreadTest, APreviewWaitsForTheImportThatHoldsTheAddressBook) {
    store({jane({"mobile:A"})});
    CFErrorRef error;
    auto sqlite = std::make_unique<ABSQLiteStore>();
    ASSERT_TRUE(sqlite->initWithPath(dir.path() / "AddressBook.sqlite", {}, &error));
    auto gated = std::make_unique<GatedStore>(std::move(sqlite));
    // Taken before ownership moves into the address book, as the test still has to steer the store
    // afterwards.
    GatedStore& gate = *gated;
    auto shown = showReceiveScreen(jane({"mobile:B", "work:C"}),
                                   ABAddressBookCreateWithStore(std::move(gated)));
    ASSERT_TRUE(shown.screen);
    ASSERT_TRUE(shown.tapRow(Screen::kTagUpdateExisting));
    ASSERT_TRUE(shown.tapImport());
    // Without this wait the preview could be tapped before the import has reached its save, and
    // the test would prove nothing.
    gate.waitUntilWriting();

    // The import now saves, holding the book; a preview started meanwhile must not run yet.
    ASSERT_TRUE(shown.tapRow(Screen::kTagPreviewImport));
    // Gives a preview that failed to wait the time to finish and queue its result on the main run
    // loop, where hasPending() would see it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(NSRunLoop::mainRunLoop().hasPending()) << "the preview ran during the import";
    // The import held at the gate and the preview waiting for it.
    EXPECT_EQ(NSThread::runningWorkers(), 2u);

    // Must come before the run loop is drained, as the import cannot end while the gate is shut.
    gate.open();
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
    const auto stored = storedPeople();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(entriesOf(stored[0], kABPersonPhoneProperty), (Entries{"mobile:B", "work:C"}));
    EXPECT_EQ(shownAlerts(),
              (std::vector<ShownAlert>{
                  {"Contact imported", "Jane Appleseed has been updated in your contacts."}}));
}

TEST_F(ReceiveThreadTest, PreviewsAndViewsWhileTheTickMoves) {
    store({jane({"mobile:A"})});
    ABRecordRef received = jane({"mobile:B", "work:C"});
    auto shown = showReceiveScreen(received);
    ASSERT_TRUE(shown.screen);
    // The tick moves between previews without waiting for the workers, so a preview may overlap a
    // change of mode. The last tap returns to missing details only.
    const NSInteger taps[] = {Screen::kTagPreviewImport, Screen::kTagUpdateExisting,
                              Screen::kTagViewExisting,  Screen::kTagPreviewImport,
                              Screen::kTagNewContact,    Screen::kTagViewReceived,
                              Screen::kTagPreviewImport, Screen::kTagMissingDetailsOnly};
    for (int round = 0; round < 5; ++round) {
        for (NSInteger tag : taps)
            ASSERT_TRUE(shown.tapRow(tag));
    }
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
    // Every preview showed one of the three results, and nothing was stored or changed.
    for (const auto& controller : shown.navigation->viewControllers()) {
        auto view = std::dynamic_pointer_cast<ABPersonViewController>(controller);
        if (!view)
            continue;
        const auto phones = entriesOf(view->displayedPerson(), kABPersonPhoneProperty);
        // "mobile:A" alone is the existing contact, "mobile:A" with "work:C" is the merge of
        // missing details, and "mobile:B" with "work:C" is the received, new or updated contact.
        EXPECT_TRUE(phones == Entries({"mobile:A"}) || phones == Entries({"mobile:A", "work:C"}) ||
                    phones == Entries({"mobile:B", "work:C"}))
            << testing::PrintToString(phones);
    }
    // A preview that merged into the existing record itself, not into a copy, would leave "work:C"
    // or "mobile:B" here.
    EXPECT_EQ(entriesOf(shown.screen->existing(), kABPersonPhoneProperty), Entries{"mobile:A"});
    EXPECT_FALSE(ABAddressBookHasUnsavedChanges(shown.screen->addressBook()));
    EXPECT_TRUE(shownAlerts().empty());
}
