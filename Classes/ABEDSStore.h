#pragma once
// A store on one address book of Evolution Data Server (the desktop's: GNOME Contacts, Evolution,
// and the CardDAV, Google and other online accounts it syncs). It lives in this layer because
// person records and cards are mapped with ABVCardMapper (through ABStoredCard); libebook itself
// stays in the module behind CardletEDSBook.
//
// - Identifiers: each contact UID gets one the first time this process sees it, the same in every
//   book over the source; parsed cards are cached by UID and revision.
// - The first person with a composite name is found through the server's own query on the full
//   name (FN, which Cardlet and the desktop's editors write as that name), then checked against
//   the composite-name rule.
// - A save checks the revisions it read and the names that must still be free, then writes in
//   the server's batches; other programs' changes are reported through
//   kABAddressBookExternalChangeNotification.
#include <memory>

#include "AddressBook/ABStore.h"
#include "Classes/CardletEDS.h"

class ABEDSStore final : public ABStore {
  public:
    ABEDSStore() = default;
    ~ABEDSStore() override;
    ABEDSStore(const ABEDSStore&) = delete;
    ABEDSStore& operator=(const ABEDSStore&) = delete;

    [[nodiscard]] bool initWithBook(std::shared_ptr<CardletEDSBook> book, CFErrorRef* error);

    // Forgets every card parsed in this process (identifiers stay): for benchmarks of a first
    // start.
    static void forgetParsedCards();

    bool loadPeople(std::vector<ABStoredPerson>& people, CFErrorRef* error) override;
    bool loadPerson(ABRecordID id, std::optional<ABStoredPerson>& person,
                    CFErrorRef* error) override;
    bool findFirstWithCompositeName(std::string_view name,
                                    const std::function<bool(ABRecordID)>& accept,
                                    std::optional<ABStoredPerson>& found,
                                    CFErrorRef* error) override;
    bool containsPerson(ABRecordID id, bool& contains, CFErrorRef* error) override;
    bool countPeople(CFIndex& count, CFErrorRef* error) override;
    bool write(const ABStoreChanges& changes, ABStoreWritten& written, CFErrorRef* error) override;
    // After a write into a book synced with a server: whether that server answers. Evolution Data
    // Server keeps what it cannot upload on this computer and says nothing, so the user is told.
    std::vector<std::string> takeWriteNotices() override;

    struct Source;

  private:
    std::shared_ptr<Source> source_;
    std::vector<std::string> notices_;
};
