// A received contact saved into a book whose server is away: the import succeeded, and the
// confirmation says where the contact is for now, in the store's own words.
#include <gtest/gtest.h>

#include "AddressBook/ABSQLiteStore.h"
#include "AddressBook/ForwardingStore.h"
#include "ReceiveScreenTestSupport.h"

using namespace receive_test;

namespace {

constexpr char kNotice[] =
    "Saved in the address book \"Work\" on this computer, but its server "
    "dav.example.org cannot be reached now: the contact goes to your other "
    "devices once it can.";

// A real store that, like a server-synced one whose server is away, tells of every write.
class AwayServerStore : public ForwardingStore {
  public:
    using ForwardingStore::ForwardingStore;
    bool write(const ABStoreChanges& c, ABStoreWritten& w, CFErrorRef* e) override {
        wrote_ = ForwardingStore::write(c, w, e);
        return wrote_;
    }
    std::vector<std::string> takeWriteNotices() override {
        if (!std::exchange(wrote_, false))
            return {};
        return {kNotice};
    }

  private:
    bool wrote_ = false;
};

using SaveNoticeTest = ReceiveFixture;

TEST_F(SaveNoticeTest, TheConfirmationCarriesTheStoresNotice) {
    auto sqlite = std::make_unique<ABSQLiteStore>();
    CFErrorRef error;
    ASSERT_TRUE(sqlite->initWithPath(dir.path() / "AddressBook.sqlite", {}, &error))
        << CFErrorCopyDescription(error);
    std::optional<ABAddressBookRef> book =
        ABAddressBookCreateWithStore(std::make_unique<AwayServerStore>(std::move(sqlite)));

    auto shown = showReceiveScreen(personNamed("Joan", "Appleseed"), book);
    ASSERT_TRUE(shown.screen);
    ASSERT_TRUE(shown.tapImport());
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
    EXPECT_EQ(shownAlerts(),
              (std::vector<ShownAlert>{
                  {"Contact imported", std::string("Joan Appleseed has been added to your "
                                                   "contacts.\n\n") +
                                           kNotice}}));
    EXPECT_EQ(storedPeople().size(), 1u) << "saved all the same";
}

}  // namespace
