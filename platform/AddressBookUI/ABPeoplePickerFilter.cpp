/*
 * Matching takes the query word by word and looks for each word in the name first, then in the
 * search fields; the section title comes from the first byte of the name. Both go through fold(),
 * so they treat letter case alike.
 */
#include "AddressBookUI/ABPeoplePickerFilter.h"

#include <algorithm>
#include <vector>

namespace {

// Changes only A to Z, so the bytes of a multi-byte UTF-8 character pass unchanged and a name that
// starts with one is listed under "#".
char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool containsFolded(std::string_view haystack, std::string_view needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                       [](char a, char b) { return fold(a) == fold(b); }) != haystack.end();
}

}  // namespace

bool ABPeoplePickerMatches(std::string_view query, std::optional<std::string_view> name,
                           std::string_view searchFields) {
    size_t at = 0;
    while (at < query.size()) {
        const size_t start = query.find_first_not_of(' ', at);
        if (start == std::string_view::npos)
            break;
        // For the last word find gives npos, which min turns into the end of the query.
        const size_t end = std::min(query.find(' ', start), query.size());
        const std::string_view word = query.substr(start, end - start);
        if (!(name && containsFolded(*name, word)) && !containsFolded(searchFields, word))
            return false;
        at = end;
    }
    return true;
}

std::string ABPeoplePickerSectionTitle(std::optional<std::string_view> name) {
    if (!name || name->empty())
        return "#";
    const char first = fold((*name)[0]);
    if (first >= 'a' && first <= 'z')
        return std::string(1, static_cast<char>(first - 'a' + 'A'));
    return "#";
}
