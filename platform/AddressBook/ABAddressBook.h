#pragma once
// The address book: a handle on the contact store. The records it hands out are its own copies,
// held by the book: asking again for the same contact gives the same record, and another book
// object does not see its unsaved changes. Changes made through those records, records added and
// records removed are held in the book object until ABAddressBookSave writes them all in one
// transaction (all or nothing). A book may be used from several threads; each call is atomic.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AddressBook/ABPeopleList.h"
#include "AddressBook/ABRecord.h"

class ABAddressBook;
class ABStore;
using ABAddressBookRef = std::shared_ptr<ABAddressBook>;

// Opens the default store: SQLite at <data directory>/AddressBook.sqlite, created on first use
// together with its directory, unless the application chose another (ABDefaultStore.h). Answers
// nothing when the store cannot be opened, with the reason in *error.
ABAddressBookRef ABAddressBookCreate(CFErrorRef* error = nullptr);
// Where ABAddressBookCreate keeps the book, for callers that open it another way.
std::filesystem::path ABAddressBookDefaultPath();
ABAddressBookRef ABAddressBookCreateWithPath(const std::filesystem::path& path,
                                             CFErrorRef* error = nullptr);
// A book over any store (another backend, or a test's store that fails on purpose).
ABAddressBookRef ABAddressBookCreateWithStore(std::unique_ptr<ABStore> store);

// Every person in platform order (the order in which they were added); records added to this
// book and not yet saved come last, records removed and not yet saved are left out. Empty, with
// the reason in *error, when the store cannot be read.
std::vector<ABRecordRef> ABAddressBookCopyArrayOfAllPeople(const ABAddressBookRef& book,
                                                           CFErrorRef* error = nullptr);
// Every person's identifier and composite name, in the order above, without reading whole
// records (a list of names at 100,000 contacts). Records added and not yet saved have
// kABRecordInvalidID. Empty, with the reason in *error, when the store cannot be read.
struct ABAddressBookName {
    ABRecordID id = kABRecordInvalidID;
    std::optional<std::string> compositeName;
};
std::vector<ABAddressBookName> ABAddressBookCopyArrayOfAllNames(const ABAddressBookRef& book,
                                                                CFErrorRef* error = nullptr);
CFIndex ABAddressBookGetPersonCount(const ABAddressBookRef& book);
// The first person, in the order above, whose composite name is exactly the given text (letter
// case included): the same record that a walk through ABAddressBookCopyArrayOfAllPeople would
// stop at, found through the store's index. Nothing when there is none.
ABRecordRef ABAddressBookCopyFirstPersonWithCompositeName(const ABAddressBookRef& book,
                                                          std::string_view compositeName,
                                                          CFErrorRef* error = nullptr);
// Every person whose composite name is exactly the given text, in the order above, found
// through the store's index (its time does not grow with the book). Empty, with the reason in
// *error, when the store cannot be read.
std::vector<ABRecordRef> ABAddressBookCopyPeopleWithCompositeName(const ABAddressBookRef& book,
                                                                  std::string_view compositeName,
                                                                  CFErrorRef* error = nullptr);
// Reads every stored person with one of the names in one go, so that finding people by these
// names afterwards (the two calls above) asks the store nothing more until the next save or
// revert: an importer matching each card of a file. A person that another program adds with one
// of the names meanwhile is not seen by those finds.
[[nodiscard]] bool ABAddressBookPrefetchCompositeNames(const ABAddressBookRef& book,
                                                       const std::vector<std::string>& names,
                                                       CFErrorRef* error = nullptr);
ABRecordRef ABAddressBookGetPersonWithRecordID(const ABAddressBookRef& book, ABRecordID id);

// What a list of the book's people shows (ABPeopleList.h), without copying their records: from
// the store's index when nothing is unsaved, else from the book's own records. In
// ABAddressBookList.cpp.
[[nodiscard]] bool ABAddressBookCopyPeopleList(const ABAddressBookRef& book, ABPeopleList& list,
                                               CFErrorRef* error = nullptr);
[[nodiscard]] bool ABAddressBookCopyPeopleSearchFields(const ABAddressBookRef& book,
                                                       ABPeopleSearchFields& fields,
                                                       CFErrorRef* error = nullptr);
// Runs the work on the book's store under its lock when the book holds nothing unsaved;
// answers whether it ran.
bool ABAddressBookWithSavedStore(const ABAddressBookRef& book,
                                 const std::function<void(ABStore&)>& work);

// Adds a record that belongs to no book (one from ABPersonCreate, say); it gets its identifier
// when saved. A record that another book holds is refused.
[[nodiscard]] bool ABAddressBookAddRecord(const ABAddressBookRef& book, const ABRecordRef& record,
                                          CFErrorRef* error);
// Adds the record as ABAddressBookAddRecord does, for an add decided because no contact had the
// record's composite name (a received contact that matched nobody): the save that writes it is
// refused with kABConflictError when a stored contact has that name by then (another program
// added one meanwhile), so that the caller can look again and merge instead of making a second
// contact of the name.
[[nodiscard]] bool ABAddressBookAddRecordExpectingNameFree(const ABAddressBookRef& book,
                                                           const ABRecordRef& record,
                                                           CFErrorRef* error);
[[nodiscard]] bool ABAddressBookRemoveRecord(const ABAddressBookRef& book,
                                             const ABRecordRef& record, CFErrorRef* error);
bool ABAddressBookHasUnsavedChanges(const ABAddressBookRef& book);
// Writes every change held by the book in one transaction. On failure nothing is written, the
// error's description says what failed, and the changes stay held, so a later save may succeed.
// Each stored contact is written only over the revision this book read it at: when another
// program (or book) saved or deleted it since, or took the name of an add that expected it free,
// the save fails with kABConflictError. Then revert, look the contacts up again, redo the change
// on what they hold now and save again (ABPersonMerge.h does so for imports).
[[nodiscard]] bool ABAddressBookSave(const ABAddressBookRef& book, CFErrorRef* error);
// What the store said about the last save that wrote something, for the user to read though the
// save succeeded (a book whose server cannot be reached keeps the changes on this computer for
// now). Empty after a save with nothing to tell, and from the start of every save.
std::vector<std::string> ABAddressBookCopyLastSaveNotices(const ABAddressBookRef& book);
// Whether the stored book can be read back whole; false, with what is wrong, for a damaged one.
// Importers ask before they write.
[[nodiscard]] bool ABAddressBookCheckIntegrity(const ABAddressBookRef& book, CFErrorRef* error);
// Drops every unsaved change: changed held records read their stored state (and revision) again.
void ABAddressBookRevert(const ABAddressBookRef& book);

// A write session, for imports too large to hold until one save (see ABStore.h). Begin drops
// every record the book holds (it must have no unsaved changes) and takes the store's write lock;
// nobody else writes until commit or abandon. ABAddressBookSaveInSession writes what the book
// holds into the session and drops it all, so that records are not kept to the end, and later
// look-ups read the store afresh, seeing what the session wrote. Commit makes it all visible at
// once; abandon (or a failed save in the session, which ends it) writes nothing at all and
// drops everything the book held. The records dropped belong to no book any more: the book never
// hands out a copy of a contact that the store holds differently. Begin fails, with
// kABStoreError, for a store that cannot hold a session: then save once at the end instead.
bool ABAddressBookCanWriteInSession(const ABAddressBookRef& book);
[[nodiscard]] bool ABAddressBookBeginWriteSession(const ABAddressBookRef& book, CFErrorRef* error);
// The records a save added, each with the identifier the store gave it (they are dropped, which
// takes their identifiers from them), in the order they were added.
using ABAddressBookAddedIDs = std::vector<std::pair<const ABRecord*, ABRecordID>>;
[[nodiscard]] bool ABAddressBookSaveInSession(const ABAddressBookRef& book,
                                              ABAddressBookAddedIDs* addedIDs, CFErrorRef* error);
[[nodiscard]] bool ABAddressBookCommitWriteSession(const ABAddressBookRef& book, CFErrorRef* error);
void ABAddressBookAbandonWriteSession(const ABAddressBookRef& book);
