#pragma once
// The CONTACT argument of the commands that act on stored contacts (send, export, delete): an ID
// as `cardlet contacts` lists it, else an exact composite name, else a name that matches in any
// letter case. Several contacts behind one argument are listed with their IDs, so that the user
// can name the one meant.
#include <string>
#include <string_view>
#include <vector>

#include "AddressBook/ABAddressBook.h"

enum class ContactNames {
    One,         // the argument must name exactly one contact
    EveryExact,  // every contact of exactly that name (export); a case-insensitive match still
                 // must be the only one
};

// The contacts the argument names, in the book's order. An exact name is found through the
// store's index; only when none has it are the names alone (never whole records) compared in
// any letter case. Empty, with the message written to standard error after "cardlet COMMAND: ",
// when it names none or, for ContactNames::One, several, or the book cannot be read.
std::vector<ABRecordRef> contactsForArgument(const ABAddressBookRef& book,
                                             std::string_view argument, std::string_view command,
                                             ContactNames names = ContactNames::One);
