#pragma once
// The list of contacts that `cardlet contacts` and `cardlet search` print: "ID<TAB>name" lines
// (control characters in names as escapes), or with --json an array of {"id", "name"}.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABRecord.h"
#include "cli/JsonText.h"
#include "cli/PrintableText.h"

// The identifiers and names of the records, for printContactList.
inline std::vector<ABAddressBookName> contactListOf(const std::vector<ABRecordRef>& people) {
    std::vector<ABAddressBookName> names;
    names.reserve(people.size());
    for (const ABRecordRef& person : people)
        names.push_back({ABRecordGetRecordID(person), ABRecordCopyCompositeName(person)});
    return names;
}

// False (with the message shown) when standard output cannot be written.
[[nodiscard]] inline bool printContactList(const std::vector<ABAddressBookName>& people, bool json,
                                           const char* command) {
    bool written;
    if (json) {
        std::vector<std::string> entries;
        entries.reserve(people.size());
        for (const ABAddressBookName& person : people) {
            entries.push_back(JsonObject()
                                  .add("id", std::to_string(person.id))
                                  .add("name", jsonText(person.compositeName))
                                  .text());
        }
        written = printJson(JsonObject::array(entries));
    } else {
        for (const ABAddressBookName& person : people) {
            // Names come from other people's phones: shown whole, control characters escaped.
            const std::string name = printableText(person.compositeName.value_or(""), SIZE_MAX);
            std::printf("%d\t%s\n", person.id, name.c_str());
        }
        written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    }
    if (!written)
        std::fprintf(stderr, "cardlet %s: could not write the list\n", command);
    return written;
}
