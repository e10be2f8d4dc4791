// cardlet contacts [--json]: the address book's people, one line each, "ID<TAB>composite name",
// in the book's own order.
#include <cstdio>
#include <string>

#include "AddressBook/ABAddressBook.h"
#include "cli/Commands.h"
#include "cli/ContactList.h"
#include "cli/PrintableText.h"

int runContactsCommand(const std::vector<std::string>& args) {
    bool json = false;
    for (const std::string& arg : args) {
        if (arg == "--json" && !json) {
            json = true;
            continue;
        }
        std::fprintf(stderr, "cardlet contacts: unexpected argument %s (it takes only --json)\n",
                     printableText(arg).c_str());
        return 2;
    }
    // The names alone: a whole record per line would be read for nothing.
    CFErrorRef error;
    ABAddressBookRef book = ABAddressBookCreate(&error);
    std::vector<ABAddressBookName> names;
    if (book)
        names = ABAddressBookCopyArrayOfAllNames(book, &error);
    if (!book || error) {
        std::fprintf(stderr, "cardlet contacts: %s\n", CFErrorCopyDescription(error).c_str());
        return 1;
    }
    return printContactList(names, json, "contacts") ? 0 : 1;
}
