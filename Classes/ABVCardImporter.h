#pragma once
// Imports the cards of a vCard file into an address book the way the receive screen imports a
// received contact: each card becomes a person record that is matched by composite name and
// merged into the existing contact (or added) by the screen's own merge (ABPersonMerge.h), with
// no screen built per card. The screen's "Import" saves at once and counts a received contact; a
// file is instead saved once for all its cards, so that an import is one transaction: all or
// nothing.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "AddressBook/ABAddressBook.h"
#include "Classes/ABPersonMerge.h"
#include "Classes/ABVCardFile.h"
#include "Classes/ABVCardMapper.h"

struct ABVCardImportCard {
    enum class Outcome {
        Added,          // a new contact
        Updated,        // merged into the existing contact, which changed
        Unchanged,      // merged into the existing contact, which already had everything
        SkippedNoName,  // nothing to match by or to show it as: not imported
    };
    size_t line = 0;   // of the card's BEGIN:VCARD in the file
    std::string name;  // the composite name, "" for none
    Outcome outcome = Outcome::Added;
    ABVCardLeftOut leftOut;
};

struct ABVCardImportSummary {
    size_t added = 0, updated = 0, unchanged = 0, skippedNoName = 0;
    ABVCardLeftOut leftOut;  // of all cards together
    std::vector<ABVCardImportCard> cards;

    // "12 added, 3 updated, 1 skipped: no name" ("2 unchanged" when there are any).
    std::string description() const;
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
    // without saving. A later card with the name of an earlier one merges into that one's new
    // contact. Stops at the first merge or addition that the address book refuses: false, with
    // the alert's text in *error; the book then holds a part of the file, which is not to be
    // saved (ABAddressBookRevert drops it).
    [[nodiscard]] bool importFile(const ABVCardFile& file, ABVCardImportSummary& summary,
                                  std::string* error, const Progress& progress = {});

    // Writes everything imported in one transaction; false, with why, when the book refuses.
    [[nodiscard]] bool save(std::string* error);

    // importFile and save together, safe against another program writing the same book
    // meanwhile: when the save is refused because a contact it merges into was saved by someone
    // else (or a name it adds was taken), the book is reverted and the whole file merged afresh
    // and saved again, up to kABImportAttempts times. On failure nothing is written and the book
    // holds nothing of the file.
    [[nodiscard]] bool importAndSave(const ABVCardFile& file, ABVCardImportSummary& summary,
                                     std::string* error, const Progress& progress = {});

  private:
    ABAddressBookRef book_;
    ImportMode mode_ = ImportMode::MissingDetailsOnly;
};
