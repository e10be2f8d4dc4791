// cardlet export [CONTACT ...] [-o FILE]: contacts as one vCard 3.0 file, every property, the
// picture and each contact's UID, CRLF line ends, long lines folded at 75 octets: all of them, or
// those named by ID (as `cardlet contacts` lists them) or by name (cli/ContactArgument), in the
// order named.

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AddressBook/ABAddressBook.h"
#include "Classes/ABVCardMapper.h"
#include "Classes/ABVCardUID.h"
#include "Classes/CardletVCardSaving.h"
#include "cli/CommandArguments.h"
#include "cli/Commands.h"
#include "cli/ContactArgument.h"
#include "cli/PrintableText.h"

namespace {

constexpr char kUsage[] = "usage: cardlet export [CONTACT ...] [-o FILE]\n";
// Checked for each argument before it is sorted into option or name; a longer one ends the command
// with status 2 before the address book is opened.
constexpr size_t kMaxArgumentLength = 4096;

}  // namespace

int runExportCommand(const std::vector<std::string>& args) {
    std::vector<std::string> named;
    std::optional<std::string> output;
    bool optionsDone = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() > kMaxArgumentLength) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && (arg == "-o" || arg == "--output")) {
            if (output || i + 1 >= args.size() || args[i + 1].empty()) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            output = args[++i];
        } else if (!optionsDone && !arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "cardlet export: unknown option %s\n%s",
                         printableText(arg).c_str(), kUsage);
            return 2;
        } else {
            named.push_back(arg);
        }
    }

    CFErrorRef error;
    ABAddressBookRef book = ABAddressBookCreate(&error);
    if (!book) {
        std::fprintf(stderr, "cardlet export: %s\n", CFErrorCopyDescription(error).c_str());
        return 1;
    }

    // The contacts to write: each named one once, in the order first named, each found through
    // the book's indexes rather than by reading the whole book.
    std::vector<ABRecordRef> chosen;
    if (named.empty()) {
        chosen = ABAddressBookCopyArrayOfAllPeople(book, &error);
        if (error) {
            std::fprintf(stderr, "cardlet export: %s\n", CFErrorCopyDescription(error).c_str());
            return 1;
        }
    } else {
        std::set<ABRecordID> taken;
        for (const std::string& argument : named) {
            const std::vector<ABRecordRef> found =
                contactsForArgument(book, argument, "export", ContactNames::EveryExact);
            if (found.empty())
                return 1;  // nothing written
            for (const ABRecordRef& person : found) {
                if (taken.insert(ABRecordGetRecordID(person)).second)
                    chosen.push_back(person);
            }
        }
    }

    // A contact without a UID yet goes out with one made from the book and its identifier: the
    // same in every export of this book, and the export writes nothing to the book.
    const ABVCardMapper mapper;
    const std::string bookName = ABAddressBookDefaultPath().string();
    std::string text;
    for (const ABRecordRef& person : chosen)
        text +=
            mapper.cardFromPerson(person, ABVCardStableUID(bookName, ABRecordGetRecordID(person)));

    if (!output || *output == "-") {
        // The cards' text as it is for a program reading it, escaped onto a terminal.
        if (!writeData(stdout, text) || std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fputs("cardlet export: could not write the cards\n", stderr);
            return 1;
        }
        return 0;
    }
    std::string why;
    // Whole or not at all, readable by its owner only, as the address book is.
    if (!CardletWriteFileAtomically(*output, text, &why)) {
        std::fprintf(stderr, "cardlet export: %s: %s\n", printableText(*output).c_str(),
                     why.c_str());
        return 1;
    }
    std::fprintf(stderr, "cardlet export: %zu %s written to %s\n", chosen.size(),
                 chosen.size() == 1 ? "contact" : "contacts", printableText(*output).c_str());
    return 0;
}
