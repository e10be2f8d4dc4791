// cardlet contacts [--json]: the address book's people, one line each, "ID<TAB>composite name",
// in the book's own order.
#include <cstdio>
#include <string>

#include "AddressBook/ABAddressBook.h"
#include "cli/Commands.h"
#include "cli/ContactList.h"
#include "cli/OpenedBook.h"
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
    ABAddressBookRef book;
    std::vector<ABRecordRef> people;
    if (!openBookWithPeople("contacts", book, people))
        return 1;
    return printContactList(people, json, "contacts") ? 0 : 1;
}
