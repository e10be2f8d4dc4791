// cardlet delete CONTACT... [--yes]: removes contacts through the address book, all of them in
// one save or none. It asks first on a terminal; without one (a script, a pipe) it removes
// nothing unless --yes says the caller has made sure.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "AddressBook/ABAddressBook.h"
#include "cli/Commands.h"
#include "cli/ContactArgument.h"
#include "cli/PrintableText.h"

namespace {

constexpr char kUsage[] = "usage: cardlet delete CONTACT... [--yes]\n";
// More than anyone names on one line; the bound keeps the confirmation readable.
constexpr size_t kMaxContacts = 10000;

// The book's errors may quote a contact's name.
void fail(const std::string& message) {
    std::fprintf(stderr, "cardlet delete: %s\n", printableText(message, SIZE_MAX).c_str());
}

// Asks on the terminal; true only for an answer starting with y or Y.
bool confirmed(const std::vector<ABRecordRef>& chosen) {
    std::fprintf(stderr, "Delete %zu %s?\n", chosen.size(),
                 chosen.size() == 1 ? "contact" : "contacts");
    for (const ABRecordRef& person : chosen) {
        std::fprintf(stderr, "  %d\t%s\n", ABRecordGetRecordID(person),
                     printableText(ABRecordCopyCompositeName(person).value_or("")).c_str());
    }
    std::fputs("[y/N] ", stderr);
    std::fflush(stderr);
    char answer[64];
    if (!std::fgets(answer, sizeof answer, stdin))
        return false;
    return answer[0] == 'y' || answer[0] == 'Y';
}

}  // namespace

int runDeleteCommand(const std::vector<std::string>& args) {
    bool yes = false;
    bool operands = false;
    std::vector<std::string> named;
    for (const std::string& arg : args) {
        if (!operands && arg == "--yes") {
            yes = true;
        } else if (!operands && arg == "--") {
            operands = true;
        } else if (!operands && arg.size() > 1 && arg[0] == '-') {
            std::fputs(kUsage, stderr);
            return 2;
        } else {
            named.push_back(arg);
        }
    }
    if (named.empty() || named.size() > kMaxContacts) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Refused before the book is even opened: nothing could be asked.
    if (!yes && !isatty(STDIN_FILENO)) {
        fail("standard input is not a terminal to ask on; give --yes to delete without asking");
        return 2;
    }

    CFErrorRef opening;
    ABAddressBookRef book = ABAddressBookCreate(&opening);
    if (!book) {
        fail(CFErrorCopyDescription(opening));
        return 1;
    }
    // Every argument names its contact before anything is removed: one that names none, or
    // several, removes nothing at all.
    std::vector<ABRecordRef> chosen;
    std::set<ABRecordID> taken;
    for (const std::string& argument : named) {
        const std::vector<ABRecordRef> found = contactsForArgument(book, argument, "delete");
        if (found.empty())
            return 1;
        if (taken.insert(ABRecordGetRecordID(found.front())).second)
            chosen.push_back(found.front());
    }
    if (!yes && !confirmed(chosen)) {
        fail("nothing deleted");
        return 1;
    }
    CFErrorRef error;
    for (const ABRecordRef& person : chosen) {
        if (!ABAddressBookRemoveRecord(book, person, &error)) {
            fail(CFErrorCopyDescription(error) + "; nothing deleted");
            return 1;
        }
    }
    if (!ABAddressBookSave(book, &error)) {
        fail(CFErrorCopyDescription(error) + "; nothing deleted");
        return 1;
    }
    std::fprintf(stderr, "cardlet delete: %zu %s deleted\n", chosen.size(),
                 chosen.size() == 1 ? "contact" : "contacts");
    for (const std::string& notice : ABAddressBookCopyLastSaveNotices(book))
        std::fprintf(stderr, "cardlet delete: %s\n", printableLines(notice).c_str());
    return 0;
}
