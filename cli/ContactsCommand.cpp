// cardlet contacts: the address book's people, one line each, "ID<TAB>composite name", in the
// book's own order.
#include <cstdio>
#include <string>

#include "AddressBook/ABAddressBook.h"
#include "cli/Commands.h"

namespace {

// Names come from other people's phones: control characters are shown as escapes, so that each
// contact stays on one line and nothing reaches the terminal as a control sequence.
std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            out += c;
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        }
    }
    return out;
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
    const std::vector<ABRecordRef> people = ABAddressBookCopyArrayOfAllPeople(book, &error);
    if (error) {
        std::fprintf(stderr, "cardlet contacts: %s\n", CFErrorCopyDescription(error).c_str());
        return 1;
    }
    for (const ABRecordRef& person : people) {
        const std::string name = printable(ABRecordCopyCompositeName(person).value_or(""));
        std::printf("%d\t%s\n", ABRecordGetRecordID(person), name.c_str());
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "cardlet contacts: could not write the list\n");
        return 1;
    }
    return 0;
}
