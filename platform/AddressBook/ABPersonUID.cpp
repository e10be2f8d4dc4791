/*
 * Reads and sets a person's UID through the record's own locked accessors, checking the arguments
 * first so that a refusal leaves the record unchanged.
 */
#include "AddressBook/ABPersonUID.h"

#include <algorithm>

#include "AddressBook/ABRecordInternal.h"

std::string ABPersonCopyUID(const ABRecordRef& person) {
    return person ? person->uid() : std::string();
}

bool ABPersonSetUID(const ABRecordRef& person, std::string_view uid, CFErrorRef* error) {
    if (!person) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABInvalidValueError, "No record to change");
        return false;
    }
    // Compared as unsigned, since UTF-8 bytes from 0x80 up can be negative as char and would then
    // count as control characters.
    const bool control = std::any_of(uid.begin(), uid.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    if (uid.empty() || uid.size() > kABPersonMaxUIDLength || control) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABInvalidValueError,
                   "A contact's UID is 1 to 255 characters without control characters");
        return false;
    }
    person->setUID(std::string(uid));
    return true;
}
