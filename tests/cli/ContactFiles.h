#pragma once
// Small pieces the command-line tests share: a contact of two names, the import link of a
// contact, and a file's bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "AddressBook/ABRecord.h"
#include "Classes/ABPersonSerializer.h"
#include "Classes/ImportLink.h"

namespace clitest {

inline ABRecordRef named(const std::string& first, const std::string& last) {
    ABRecordRef person = ABPersonCreate();
    EXPECT_TRUE(ABRecordSetValue(person, kABPersonFirstNameProperty, Value(first), nullptr));
    EXPECT_TRUE(ABRecordSetValue(person, kABPersonLastNameProperty, Value(last), nullptr));
    return person;
}

inline std::string linkTo(const ABRecordRef& person) {
    auto writer = alloc<ABPersonSerializer>();
    EXPECT_TRUE(writer->initWithPerson(person));
    return importLinkWithPayload(writer->serialized().value_or(""));
}

inline std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace clitest
