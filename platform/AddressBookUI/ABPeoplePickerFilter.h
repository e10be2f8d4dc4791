#pragma once
// The people picker's rules, as plain functions that the command line and tests call without a
// window: which people a search shows, and under which letter of the index a name is listed.
#include <optional>
#include <string>
#include <string_view>

// Whether a person matches what the user typed: every word of the query (split at spaces) is
// found, without regard to ASCII letter case, in the composite name or the search fields
// (organisation, email addresses, phone numbers; see ABPeopleSearchFields). A phone number is
// also found by its digits alone. An empty query matches everyone.
bool ABPeoplePickerMatches(std::string_view query, std::optional<std::string_view> name,
                           std::string_view searchFields);

// The section a name is listed in: its first letter A to Z (upper case); "#" for a name that
// starts otherwise, and for people without a name.
std::string ABPeoplePickerSectionTitle(std::optional<std::string_view> name);
