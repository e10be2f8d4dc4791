#pragma once
// Helpers shared by the address-book tests: a temporary directory, a person with every property,
// and comparisons that print what differs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABRecord.h"
#include "Foundation/TemporaryDirectory.h"

// Smallest valid-looking image headers of each accepted format.
NSData pngBytes();
NSData jpegBytes();
NSData gifBytes();

// A multi-value of the entries given as (label or nullptr, value) pairs.
ABMutableMultiValueRef makeMultiValue(ABPropertyType type,
                                      std::initializer_list<std::pair<const char*, Value>> entries);
Value multiValue(ABPropertyType type, std::initializer_list<std::pair<const char*, Value>> entries);

// A person with a value for each of the 22 properties, labelled and unlabelled entries, a
// dictionary entry without keys, an empty text, and a picture.
ABRecordRef makeFullPerson(const std::string& firstName = "Ada");

// A person with only first and last names.
ABRecordRef makePerson(const std::string& firstName, const std::string& lastName);

// Every property and the picture of two records compared; the message names what differs.
::testing::AssertionResult samePerson(const ABRecordRef& a, const ABRecordRef& b);

// The composite names of all people of the book, in platform order ("" for none).
std::vector<std::string> namesOf(const ABAddressBookRef& book);

// Runs PRAGMA integrity_check on the file through a connection of its own.
std::string integrityCheck(const std::filesystem::path& database);
