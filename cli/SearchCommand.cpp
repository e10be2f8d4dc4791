// cardlet search QUERY [--json]: the contacts whose details hold the query, by the rule the
// application searches with (Classes/ABPersonSearch), in the book's own order.
#include <cstdio>
#include <optional>
#include <string>

#include "AddressBook/ABAddressBook.h"
#include "Classes/ABPersonSearch.h"
#include "cli/Commands.h"
#include "cli/ContactList.h"
#include "cli/OpenedBook.h"
#include "cli/PrintableText.h"

namespace {

constexpr char kUsage[] = "usage: cardlet search QUERY [--json]\n";
// Longer than anything worth looking for.
constexpr size_t kMaxQueryLength = 1024;

}  // namespace

int runSearchCommand(const std::vector<std::string>& args) {
    bool json = false;
    bool operands = false;
    std::optional<std::string> query;
    for (const std::string& arg : args) {
        if (!operands && arg == "--json" && !json) {
            json = true;
        } else if (!operands && arg == "--") {
            operands = true;
        } else if (!query && (operands || arg.empty() || arg[0] != '-')) {
            query = arg;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (!query) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (query->size() > kMaxQueryLength) {
        std::fputs("cardlet search: the query is too long\n", stderr);
        return 2;
    }
    ABPersonSearch search;
    if (!search.initWithQuery(*query)) {
        std::fprintf(stderr, "cardlet search: nothing to look for in \"%s\"\n",
                     printableText(*query).c_str());
        return 2;
    }
    ABAddressBookRef book;
    std::vector<ABRecordRef> people;
    if (!openBookWithPeople("search", book, people))
        return 1;
    std::vector<ABRecordRef> found;
    for (const ABRecordRef& person : people) {
        if (search.matches(person))
            found.push_back(person);
    }
    if (!printContactList(contactListOf(found), json, "search"))
        return 1;
    // As grep does: a search that finds nothing says so by its status.
    return found.empty() ? 1 : 0;
}
