#pragma once
// A contact's identity across programs and devices: the UID of its vCard, kept from an import to
// every export and through the stores, so that a desktop address book or a CardDAV server that
// gets the contact again can tell it is the same one rather than a new contact of the same name.
#include <string>
#include <string_view>

#include "AddressBook/ABRecord.h"

// The identity, "" for none yet.
std::string ABPersonCopyUID(const ABRecordRef& person);
// Sets it. Refused: an empty one, one longer than kABPersonMaxUIDLength, one with a control
// character (it travels on a vCard line of its own and into file names of vCard folders).
inline constexpr size_t kABPersonMaxUIDLength = 255;
[[nodiscard]] bool ABPersonSetUID(const ABRecordRef& person, std::string_view uid,
                                  CFErrorRef* error);
