#pragma once
// The list of contacts that `cardlet contacts` and `cardlet search` print: "ID<TAB>name" lines
// (control characters in names as escapes), or with --json an array of {"id", "name"}.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "AddressBook/ABRecord.h"
#include "cli/JsonText.h"
#include "cli/PrintableText.h"

// False (with the message shown) when standard output cannot be written.
[[nodiscard]] inline bool printContactList(const std::vector<ABRecordRef>& people, bool json,
                                           const char* command) {
    bool written;
    if (json) {
        std::vector<std::string> entries;
        entries.reserve(people.size());
        for (const ABRecordRef& person : people) {
            entries.push_back(JsonObject()
                                  .add("id", std::to_string(ABRecordGetRecordID(person)))
                                  .add("name", jsonText(ABRecordCopyCompositeName(person)))
                                  .text());
        }
        written = printJson(JsonObject::array(entries));
    } else {
        for (const ABRecordRef& person : people) {
            // Names come from other people's phones: shown whole, control characters escaped.
            const std::string name =
                printableText(ABRecordCopyCompositeName(person).value_or(""), SIZE_MAX);
            std::printf("%d\t%s\n", ABRecordGetRecordID(person), name.c_str());
        }
        written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    }
    if (!written)
        std::fprintf(stderr, "cardlet %s: could not write the list\n", command);
    return written;
}
