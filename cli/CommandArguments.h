#pragma once
// Checks shared by the subcommands' arguments.
#include <cstddef>
#include <optional>
#include <string_view>

#include "AddressBook/ABTypes.h"

// Longer than any path the system can open.
inline constexpr size_t kMaxPathLength = 4096;

// A contact named by its ID, as `cardlet contacts` lists it: one to nine digits, nothing else.
inline std::optional<ABRecordID> contactRecordID(std::string_view text) {
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    ABRecordID id = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        id = id * 10 + (c - '0');
    }
    return id;
}
