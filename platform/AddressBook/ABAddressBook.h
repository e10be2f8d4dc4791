#pragma once
// The address book: a handle on the contact store. The records it hands out are its own copies;
// changes made through them and records added to it are held in the book object until
// ABAddressBookSave writes them all in one transaction (all or nothing).
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "AddressBook/ABRecord.h"

class ABAddressBook;
using ABAddressBookRef = std::shared_ptr<ABAddressBook>;

// Opens the default store (SQLite at <data directory>/AddressBook.sqlite, created on first use).
// Answers nothing when the store cannot be opened; the reason is in the log and in *error.
ABAddressBookRef ABAddressBookCreate(CFErrorRef* error = nullptr);
ABAddressBookRef ABAddressBookCreateWithPath(const std::filesystem::path& path, CFErrorRef* error);

// Every person, in the store's stable order (the order of addition); records added to this book
// and not yet saved come last.
std::vector<ABRecordRef> ABAddressBookCopyArrayOfAllPeople(const ABAddressBookRef& book);
CFIndex ABAddressBookGetPersonCount(const ABAddressBookRef& book);
// The first person, in the order above, whose composite name is exactly the given text (letter
// case included), found through the store's index; nothing when there is none.
ABRecordRef ABAddressBookCopyFirstPersonWithCompositeName(const ABAddressBookRef& book,
                                                          std::string_view compositeName);
ABRecordRef ABAddressBookGetPersonWithRecordID(const ABAddressBookRef& book, ABRecordID id);

bool ABAddressBookAddRecord(const ABAddressBookRef& book, const ABRecordRef& record,
                            CFErrorRef* error);
bool ABAddressBookRemoveRecord(const ABAddressBookRef& book, const ABRecordRef& record,
                               CFErrorRef* error);
bool ABAddressBookHasUnsavedChanges(const ABAddressBookRef& book);
// Writes every change held by the book in one transaction; on failure nothing is written and the
// error's description says what failed.
bool ABAddressBookSave(const ABAddressBookRef& book, CFErrorRef* error);
void ABAddressBookRevert(const ABAddressBookRef& book);
