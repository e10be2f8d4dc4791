#pragma once
// Imports the cards of a vCard file into an address book the way the receive screen imports a
// received contact: each card becomes a person record that is matched by composite name and
// merged into the existing contact (or added) by the screen's own merge (ABPersonMerge.h), with
// no screen built per card. The screen's "Import" saves at once and counts a received contact; a
// file is instead saved once for all its cards, so that an import is one transaction: all or
// nothing.
//
// Cards of one file meet: a later card with the name of an earlier one merges into the contact
// that one made. But two cards of one name whose details differ (the merge would leave some of
// either out) are two people, or two versions nobody chose between: the later one is then added
// as a contact of its own, whatever the mode, and the summary says so.
#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AddressBook/ABAddressBook.h"
#include "Classes/ABImportOutcome.h"
#include "Classes/ABPersonMerge.h"
#include "Classes/ABVCardFile.h"
#include "Classes/ABVCardMapper.h"

struct ABVCardImportCard {
    using Outcome = ABImportOutcome;
    size_t line = 0;   // of the card's BEGIN:VCARD in the file
    std::string name;  // the composite name, "" for none
    Outcome outcome = Outcome::Added;
    ABVCardLeftOut leftOut;
    ABVCardNotes notes;
    // The line of the earlier card of the file with the same name, 0 for none.
    size_t sameNameAsLine = 0;
    // Added as a contact of its own although a card of the file had made one of its name: their
    // details differ.
    bool addedApart = false;
    // Details of the card that the contact it was merged into did not take (in "missing details
    // only", those the contact has its own value or entry for), by vCard property.
    ABVCardLeftOut notTaken;
};

struct ABVCardImportSummary {
    size_t added = 0, updated = 0, unchanged = 0, skippedNoName = 0;
    ABVCardLeftOut leftOut;  // of all cards together
    std::vector<ABVCardImportCard> cards;

    // "12 added, 3 updated, 1 skipped: no name" ("2 unchanged" when there are any).
    std::string description() const;
    // One line for each card whose import needs more words than its count: skipped, met another
    // card of its name, details not taken, text read in a guessed character set, a picture cut
    // short or named as a local file and not read. "line 7 (John Smith): ...".
    std::vector<std::string> notices() const;
};

class ABVCardImporter {
  public:
    using ImportMode = ABPersonMergeMode;
    // Called after each card with the number done and the number in the file.
    using Progress = std::function<void(size_t done, size_t total)>;

    ABVCardImporter() = default;

    // An importer into the book in the mode; false without a book.
    [[nodiscard]] bool initWithAddressBook(ABAddressBookRef book, ImportMode mode);

    // Merges or adds every card of the file, in file order, holding the changes in the book
    // without saving. Stops at the first merge or addition that the address book refuses: false,
    // with the alert's text in *error; the book then holds a part of the file, which is not to be
    // saved (ABAddressBookRevert drops it).
    [[nodiscard]] bool importFile(const ABVCardFile& file, ABVCardImportSummary& summary,
                                  std::string* error, const Progress& progress = {});
    // The same for cards read already (the window's "Import All").
    [[nodiscard]] bool importPeople(const std::vector<ABVCardPerson>& people,
                                    ABVCardImportSummary& summary, std::string* error,
                                    const Progress& progress = {});

    // Writes everything imported in one transaction; false, with why, when the book refuses.
    [[nodiscard]] bool save(std::string* error);

    // importFile and save together, safe against another program writing the same book
    // meanwhile. Into a store with write sessions (SQLite), the cards are written batch by batch
    // in one session that keeps other writers out until the end (they wait or are refused), and
    // the book holds none of them afterwards. Into another store: when the save is refused
    // because a contact it merges into was saved by someone else (or a name it adds was taken),
    // the book is reverted and the whole file merged afresh and saved again, up to
    // kABImportAttempts times. On failure nothing is written and the book holds nothing of the
    // file.
    [[nodiscard]] bool importAndSave(const ABVCardFile& file, ABVCardImportSummary& summary,
                                     std::string* error, const Progress& progress = {});
    // importPeople and save together, with the same retries (the window's "Import All").
    [[nodiscard]] bool importPeopleAndSave(const std::vector<ABVCardPerson>& people,
                                           ABVCardImportSummary& summary, std::string* error,
                                           const Progress& progress = {});

  private:
    void begin(ABVCardImportSummary& summary, size_t count);
    // Runs `import` (an importFile or importPeople) and saves, again while the save is refused
    // as stale.
    [[nodiscard]] bool saveWithRetry(const std::function<bool(std::string*)>& import,
                                     std::string* error);
    [[nodiscard]] bool importCard(const ABVCardPerson& card, ABVCardImportSummary& summary,
                                  std::string* error);
    // Writes the batch merged in the write session and lets the book drop it.
    [[nodiscard]] bool saveBatch(std::string* error);
    // Maps cards[from, from + count) into batch and has the book read the stored people with
    // their names.
    [[nodiscard]] bool mapBatch(const ABVCardMapper& mapper, const std::vector<ABVCardText>& cards,
                                size_t from, size_t count, std::vector<ABVCardPerson>& batch,
                                std::string* error);

    ABAddressBookRef book_;
    ImportMode mode_ = ImportMode::MissingDetailsOnly;
    // Of the file under way: the first card of each name, the contacts its cards added (by the
    // line of the card), and the UIDs its cards gave contacts.
    std::map<std::string, size_t> firstLineOfName_;
    std::map<const ABRecord*, size_t> addedByLine_;
    std::set<std::string> uids_;
    // In a write session (importAndSave into a store that has them): the contacts written by
    // earlier batches, which the book no longer holds, by identifier.
    bool inSession_ = false;
    std::set<ABRecordID> addedIDs_;
};
