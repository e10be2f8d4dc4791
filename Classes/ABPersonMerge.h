#pragma once
// How a received contact goes into the address book: the three ways of the receive screen
// (missing details only, update the existing contact, a new contact), as plain functions that
// the screen, the vCard importer and the command line share without building a screen per card.
//
// Merging and saving are separate steps, and another program may save the same contact (or add
// one of the same name) in between. So an import is done by ABPersonSaveWithRetry: it applies
// the change, saves, and when the store refuses the save as stale (kABConflictError) it reverts,
// looks the contact up again and merges afresh on what is stored now, up to kABImportAttempts
// times. Nothing written by the other program is lost, and a name that had no contact gets one.
#include <functional>
#include <string>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABRecord.h"
#include "Classes/ABImportOutcome.h"

enum class ABPersonMergeMode {
    MissingDetailsOnly,  // existing details win; only what the contact lacks is added
    UpdateExisting,      // received details win
    NewContact,          // the received contact is added as a contact of its own
};

enum class ABPersonMergeOutcome {
    Added,      // a new contact
    Updated,    // merged into the existing contact, which changed
    Unchanged,  // merged into the existing contact, which already had everything
};

// How many times an import is tried before a conflict that keeps coming back is reported: each
// try loses only to another program's save that landed in between, so eight in a row means
// something keeps writing the same contact.
inline constexpr int kABImportAttempts = 8;

// What refused a merge: the address book's error and the property it refused (none for the
// picture or an addition).
struct ABPersonMergeFailure {
    CFErrorRef error;
    ABPropertyID property = kABPropertyInvalidID;
};

// Merging from the received record (from) into a target. Each answers false only when the
// target refused a value; a value the target keeps is no failure. Nothing received never removes
// what the target has.
[[nodiscard]] bool ABPersonMergeProperty(ABPropertyID property, const ABRecordRef& from,
                                         const ABRecordRef& to, bool preferReceived,
                                         CFErrorRef* error);
// Existing entries stay as they are when the target's win; received ones take the place of the
// existing entries with the same label when the received win. Other-labelled values are kept
// from both sides.
[[nodiscard]] bool ABPersonMergeMultiProperty(ABPropertyID property, const ABRecordRef& from,
                                              const ABRecordRef& to, bool preferReceived,
                                              CFErrorRef* error);
[[nodiscard]] bool ABPersonMergeImage(const ABRecordRef& from, const ABRecordRef& to,
                                      bool preferReceived, CFErrorRef* error);
// Every property of the payload's table, then the picture, then the received UID when the target
// has none (a target keeps its own); stops at the first refusal (what was merged before it stays
// in the target).
[[nodiscard]] bool ABPersonMergeInto(const ABRecordRef& from, const ABRecordRef& to,
                                     bool preferReceived, ABPersonMergeFailure* failure);

// The first contact of the book with the received record's composite name, or null (also for a
// record without a name). False, with the store's error, when the book cannot be read: writing
// into a book that cannot be read would go wrong in ways nobody sees.
[[nodiscard]] bool ABPersonFindExisting(const ABAddressBookRef& book, const ABRecordRef& received,
                                        ABRecordRef& existing, CFErrorRef* error);

// The received record into the book in the mode, held and not saved: merged into `existing`
// when there is one and the mode is not NewContact, else added (expecting its name free when
// there is no existing contact, so that a save after another program added one is refused).
// *outcome says what was done. Added as a second contact of the name, a received record with the
// existing contact's UID gets a new one: a UID never names two contacts.
[[nodiscard]] bool ABPersonMerge(const ABAddressBookRef& book, const ABRecordRef& received,
                                 const ABRecordRef& existing, ABPersonMergeMode mode,
                                 ABPersonMergeOutcome* outcome, ABPersonMergeFailure* failure);

// Applies and saves, again and again while the save is refused as stale: `apply` is called with
// the attempt's number (1 for the first) on a book with no unsaved change of this import, and
// holds the import's changes in the book (it looks contacts up afresh for every attempt after
// the first). A book that is damaged (ABAddressBookCheckIntegrity) is refused before anything is
// applied. A refusal by apply ends at once, as does any other save failure; the book is then
// reverted. The last conflict's error after kABImportAttempts refused saves. After a success the
// book's ABAddressBookCopyLastSaveNotices are the saved attempt's: what the user must still be
// told (a server that cannot be reached).
using ABPersonApply = std::function<bool(int attempt, ABPersonMergeFailure* failure)>;
[[nodiscard]] bool ABPersonSaveWithRetry(const ABAddressBookRef& book, const ABPersonApply& apply,
                                         ABPersonMergeFailure* failure);

// Looks up, merges in the mode and saves one received record, with the retries above. *into
// (when given) is the contact the saved attempt merged into, null when it added one.
[[nodiscard]] bool ABPersonImport(const ABAddressBookRef& book, const ABRecordRef& received,
                                  ABPersonMergeMode mode, ABPersonMergeOutcome* outcome,
                                  ABPersonMergeFailure* failure, ABRecordRef* into = nullptr);

// The contact as the import would leave it, the book unchanged: the received record itself when
// it would be added, else a duplicate of the existing contact (a record in no book) with the
// received merged in. Null on failure; failure->error is then null when the existing contact
// could not be duplicated.
ABRecordRef ABPersonMergePreview(const ABRecordRef& received, const ABRecordRef& existing,
                                 ABPersonMergeMode mode, ABPersonMergeFailure* failure);

// The confirmation of an import, in the words of the file import (ABImportOutcome.h): "Jane Doe
// has been added to your contacts.", "... has been updated in your contacts.", "... is unchanged:
// your contacts already have all its details.", and when the contact merged into (`into`, as it
// is after the merge) kept values of its own in place of received ones, "... has been updated: the
// contact keeps its own TEL." or "... is unchanged: the contact keeps its own TEL." ("The
// contact" for one without a name).
std::string ABPersonImportedText(const ABRecordRef& received, ABPersonMergeOutcome outcome,
                                 const ABRecordRef& into);
