// cardlet contacts: the address book's people, one line each, "ID<TAB>composite name", in the
// book's own order.
#include <cstdint>
#include <cstdio>
#include <string>

#include "AddressBook/ABAddressBook.h"
#include "cli/Commands.h"
#include "cli/PrintableText.h"

namespace {

// Names come from other people's phones: shown whole, control characters as escapes.
std::string printable(const std::string& text) {
    return printableText(text, SIZE_MAX);
}

}  // namespace

int runContactsCommand(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::fprintf(stderr, "cardlet contacts: unexpected argument %s (it takes none)\n",
                     printable(args.front()).c_str());
        return 2;
    }
    CFErrorRef error;
    ABAddressBookRef book = ABAddressBookCreate(&error);
    if (!book) {
        std::fprintf(stderr, "cardlet contacts: %s\n", CFErrorCopyDescription(error).c_str());
        return 1;
    }
    // The names alone: a whole record per line would be read for nothing.
    const std::vector<ABAddressBookName> names = ABAddressBookCopyArrayOfAllNames(book, &error);
    if (error) {
        std::fprintf(stderr, "cardlet contacts: %s\n", CFErrorCopyDescription(error).c_str());
        return 1;
    }
    for (const ABAddressBookName& person : names) {
        const std::string name = printable(person.compositeName.value_or(""));
        std::printf("%d\t%s\n", person.id, name.c_str());
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "cardlet contacts: could not write the list\n");
        return 1;
    }
    return 0;
}
