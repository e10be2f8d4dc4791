// What a store tells the user about a save that succeeded (its server is away, say): the book
// keeps it for the caller of that save, and only for that save.
#include <gtest/gtest.h>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABSQLiteStore.h"
#include "ForwardingStore.h"
#include "TestSupport.h"

namespace {

// A real store that answers the notice it is given after each write, and refuses while told to.
class NoticingStore : public ForwardingStore {
  public:
    using ForwardingStore::ForwardingStore;
    std::string notice;
    bool refuse = false;

    bool write(const ABStoreChanges& c, ABStoreWritten& w, CFErrorRef* e) override {
        if (refuse) {
            CFErrorSet(e, kABAddressBookErrorDomain, kABStoreError, "the store said no");
            return false;
        }
        if (!ForwardingStore::write(c, w, e))
            return false;
        if (!notice.empty())
            pending_.push_back(notice);
        return true;
    }
    std::vector<std::string> takeWriteNotices() override { return std::exchange(pending_, {}); }

  private:
    std::vector<std::string> pending_;
};

TEST(ABAddressBookSaveNotice, TheLastSavesNoticesAndNoneOnceASaveHasNothingToTell) {
    TemporaryDirectory directory;
    auto sqlite = std::make_unique<ABSQLiteStore>();
    CFErrorRef error;
    ASSERT_TRUE(sqlite->initWithPath(directory.path() / "book.sqlite", {}, &error))
        << CFErrorCopyDescription(error);
    auto noticing = std::make_unique<NoticingStore>(std::move(sqlite));
    NoticingStore* store = noticing.get();
    ABAddressBookRef book = ABAddressBookCreateWithStore(std::move(noticing));
    EXPECT_TRUE(ABAddressBookCopyLastSaveNotices(book).empty()) << "before any save";

    store->notice = "kept on this computer";
    ASSERT_TRUE(ABAddressBookAddRecord(book, makePerson("Ada", "Lovelace"), &error));
    ASSERT_TRUE(ABAddressBookSave(book, &error)) << CFErrorCopyDescription(error);
    EXPECT_EQ(ABAddressBookCopyLastSaveNotices(book),
              std::vector<std::string>{"kept on this computer"});
    EXPECT_EQ(ABAddressBookCopyLastSaveNotices(book),
              std::vector<std::string>{"kept on this computer"})
        << "the book hands them out as often as asked until the next save";

    // A refused save tells of nothing it did not do.
    store->refuse = true;
    ASSERT_TRUE(ABAddressBookAddRecord(book, makePerson("Alan", "Turing"), &error));
    EXPECT_FALSE(ABAddressBookSave(book, &error));
    EXPECT_TRUE(ABAddressBookCopyLastSaveNotices(book).empty());

    store->refuse = false;
    store->notice.clear();
    ASSERT_TRUE(ABAddressBookSave(book, &error)) << CFErrorCopyDescription(error);
    EXPECT_TRUE(ABAddressBookCopyLastSaveNotices(book).empty());
    EXPECT_TRUE(ABAddressBookCopyLastSaveNotices(nullptr).empty());
}

}  // namespace
