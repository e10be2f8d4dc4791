// How an import reads the book: the stored people matching a batch of cards are read in one go,
// never with a look-up of its own for each card, and the matches are the same as card by card.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABSQLiteStore.h"
#include "AddressBook/ForwardingStore.h"
#include "Classes/ABVCardImporter.h"
#include "VCardTestSupport.h"

using namespace vcardtest;

namespace {

struct Reads {
    int oneName = 0;    // findFirstWithCompositeName
    int manyNames = 0;  // loadPeopleWithCompositeNames
};

class ReadCountingStore : public ForwardingStore {
  public:
    ReadCountingStore(std::unique_ptr<ABStore> inner, Reads& reads)
        : ForwardingStore(std::move(inner)), reads_(reads) {}
    bool findFirstWithCompositeName(std::string_view name,
                                    const std::function<bool(ABRecordID)>& accept,
                                    std::optional<ABStoredPerson>& found,
                                    CFErrorRef* error) override {
        ++reads_.oneName;
        return ForwardingStore::findFirstWithCompositeName(name, accept, found, error);
    }
    bool loadPeopleWithCompositeNames(const std::vector<std::string_view>& names,
                                      const std::function<bool(ABRecordID)>& accept,
                                      std::vector<ABStoredPerson>& people,
                                      CFErrorRef* error) override {
        ++reads_.manyNames;
        return ForwardingStore::loadPeopleWithCompositeNames(names, accept, people, error);
    }

  private:
    Reads& reads_;
};

TEST(ABVCardImporterReads, MatchesOfABatchOfCardsAreReadInOneGo) {
    TemporaryDirectory directory;
    const auto path = directory / "AddressBook.sqlite";
    // Stored: every hundredth of the people the file holds, with a title the file lacks.
    {
        ABAddressBookRef book = ABAddressBookCreateWithPath(path);
        ASSERT_TRUE(book);
        for (int i = 0; i < 3000; i += 100) {
            ABRecordRef person = plainPerson(i);
            ASSERT_TRUE(ABRecordSetValue(person, kABPersonJobTitleProperty, "Stored", nullptr));
            ASSERT_TRUE(ABAddressBookAddRecord(book, person, nullptr));
        }
        ASSERT_TRUE(ABAddressBookSave(book, nullptr));
    }
    const ABVCardMapper mapper;
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += mapper.cardFromPerson(plainPerson(i));
    text += mapper.cardFromPerson(plainPerson(7));  // a second card for a name of the file

    auto sqlite = std::make_unique<ABSQLiteStore>();
    ASSERT_TRUE(sqlite->initWithPath(path, {}, nullptr));
    Reads reads;
    ABAddressBookRef book =
        ABAddressBookCreateWithStore(std::make_unique<ReadCountingStore>(std::move(sqlite), reads));
    ABVCardImporter importer;
    ASSERT_TRUE(importer.initWithAddressBook(book, ABVCardImporter::ImportMode::UpdateExisting));
    ABVCardFile file;
    std::string error;
    ASSERT_TRUE(file.initWithData(text, &error)) << error;
    ABVCardImportSummary summary;
    ASSERT_TRUE(importer.importFile(file, summary, &error)) << error;

    EXPECT_EQ(reads.oneName, 0) << "no card looked itself up";
    EXPECT_EQ(reads.manyNames, 3) << "one read for each batch of 1,024 cards";
    // 30 stored people merged into (their title stays: the cards have none), 2,970 added, and
    // the second card of a name merged into the first one's new contact.
    EXPECT_EQ(summary.description(), "2970 added, 0 updated, 31 unchanged");
    ASSERT_TRUE(importer.save(&error)) << error;
    EXPECT_EQ(ABAddressBookGetPersonCount(ABAddressBookCreateWithPath(path)), 3000);
}

}  // namespace
