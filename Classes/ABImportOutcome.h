#pragma once
// What importing one contact did, decided by one rule wherever a contact is imported (the receive
// screen, a .vcf file in the window, `cardlet import`), and said in the same words: "added" (a
// new contact), "updated" (the existing contact changed), "unchanged" (the existing contact was
// left as it was), "skipped: no name" (a card of a file without a name, which nothing can match
// and which would show as "No Name", is imported neither in the window nor by the command line).
#include <array>
#include <optional>
#include <string>

#include "AddressBook/ABRecord.h"
#include "Classes/ABVCardMapper.h"

enum class ABImportOutcome {
    Added,
    Updated,
    Unchanged,
    SkippedNoName,
};

// "added", "updated", "unchanged", "skipped: no name".
const char* ABImportOutcomeWord(ABImportOutcome outcome);

// Whether a received or read contact is imported at all: it must have a composite name.
bool ABImportableContact(const ABRecordRef& person);

// Every value and the picture of a record, to tell whether a merge changed it.
struct ABPersonState {
    std::array<Value, kABPersonPropertyCount> values;
    std::optional<NSData> image;

    static ABPersonState of(const ABRecordRef& record);
    // Values compare deeply (CFEqual).
    friend bool operator==(const ABPersonState&, const ABPersonState&) = default;
};

// The details of `from` (each single value, each entry of a list with its label, the picture)
// that `to` does not hold, counted by the name of their vCard property (TEL, EMAIL, NOTE...).
ABVCardLeftOut ABDetailsNotIn(const ABPersonState& from, const ABPersonState& to);

// "TEL, EMAIL (2)".
std::string ABDetailsList(const ABVCardLeftOut& details);

// A new record in no book with the values and the picture of another.
ABRecordRef ABPersonCopyOf(const ABRecordRef& record);
