#pragma once
// Which store ABAddressBookCreate opens. Left alone it is the embedded SQLite book at
// ABAddressBookDefaultPath(); the application sets an opener here once, at start-up, for the
// address book the user chose (the desktop's, a vCard folder), so that every screen and command
// that asks for "the address book" gets that one without knowing which it is. The stores of other
// programs' books read and write cards, which is application code above this layer: that is why
// they come in through this point rather than being named here.
#include <functional>
#include <memory>
#include <string_view>

#include "AddressBook/ABStore.h"

// Opens the store, or answers nothing with the reason (naming the book) in *error.
using ABDefaultStoreOpener = std::function<std::unique_ptr<ABStore>(CFErrorRef* error)>;

// Replaces the opener; an empty one brings back the SQLite default. Thread-safe.
void ABAddressBookSetDefaultStoreOpener(ABDefaultStoreOpener opener);
// The opener in force, or an empty one for the SQLite default.
ABDefaultStoreOpener ABAddressBookDefaultStoreOpener();

// Posted on the main thread (by NSNotificationCenter's default centre, no object) when a store
// learns that another program changed the contacts it keeps, so that a list on screen can read
// them again. Bursts of changes are posted once.
inline constexpr std::string_view kABAddressBookExternalChangeNotification =
    "ABAddressBookExternalChangeNotification";
// Any thread: a store calls it when it is told of such a change.
void ABAddressBookPostExternalChange();
