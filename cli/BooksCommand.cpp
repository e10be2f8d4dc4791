// cardlet books: the address books there are and which one is in use, and why; --use BOOK
// remembers a choice for later runs (after checking that it opens), --use default forgets it.
#include <cstdio>
#include <string>

#include "AddressBook/ABAddressBook.h"
#include "Classes/ABVdirStore.h"
#include "Classes/CardletBooks.h"
#include "Classes/CardletEDS.h"
#include "cli/Commands.h"
#include "cli/PrintableText.h"

namespace {

// The choice as the listing names it: the default EDS source and the default file spelled out,
// so that the book in use is marked on its own line.
CardletBookChoice spelledOut(CardletBookChoice choice,
                             const std::vector<CardletBookListing>& books) {
    if (choice.kind == CardletBookKind::SQLite && choice.location.empty())
        choice.location = ABAddressBookDefaultPath().string();
    if (choice.kind == CardletBookKind::EDS && choice.location.empty()) {
        for (const CardletBookListing& book : books) {
            if (book.choice.kind == CardletBookKind::EDS &&
                book.note.find("desktop default") != std::string::npos)
                choice.location = book.choice.location;
        }
    }
    return choice;
}

int useBook(const std::string& text) {
    std::optional<CardletBookChoice> choice;
    if (text != "default") {
        std::string problem;
        choice = CardletBookChoiceParse(text, &problem);
        if (!choice) {
            std::fprintf(stderr, "cardlet books: %s\n", printableText(problem).c_str());
            return 2;
        }
    }
    if (auto problem = CardletBooksRemember(choice)) {
        std::fprintf(stderr, "cardlet books: not remembered: %s\n",
                     printableText(*problem).c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int runBooksCommand(const std::vector<std::string>& args) {
    if (args.size() == 2 && args[0] == "--use")
        return useBook(args[1]);
    if (!args.empty()) {
        std::fprintf(stderr,
                     "usage: cardlet books [--use eds[:SOURCE-UID]|vdir:DIR|sqlite[:FILE]|"
                     "default]\n");
        return 2;
    }
    std::string edsProblem;
    const std::vector<CardletBookListing> books = CardletBooksAvailable(&edsProblem);
    const CardletBookInUse inUse = CardletBooksResolve();
    const CardletBookChoice marked = spelledOut(inUse.choice, books);
    for (const CardletBookListing& book : books) {
        std::printf("%s %s\t%s\t%s\n", book.choice == marked ? "*" : " ",
                    printableText(CardletBookChoiceText(book.choice)).c_str(),
                    printableText(book.name).c_str(), printableText(book.note).c_str());
    }
    if (!edsProblem.empty())
        std::printf("  (Evolution Data Server: %s)\n", printableText(edsProblem).c_str());
    std::printf("in use: %s: %s\n", printableText(CardletBookChoiceText(inUse.choice)).c_str(),
                printableText(inUse.why).c_str());
    // A folder's files that cannot be read are the user's to see.
    if (inUse.choice.kind == CardletBookKind::Vdir) {
        ABVdirStore store;
        CFErrorRef error;
        std::vector<ABStoredPerson> people;
        if (!store.initWithDirectory(inUse.choice.location, &error) ||
            !store.loadPeople(people, &error)) {
            std::printf("  cannot be read: %s\n",
                        printableText(CFErrorCopyDescription(error)).c_str());
        }
        for (const ABVdirStore::SkippedFile& skipped : store.skippedFiles())
            std::printf("  skipped %s: %s\n", printableText(skipped.name).c_str(),
                        printableText(skipped.reason).c_str());
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("cardlet books: could not write the list\n", stderr);
        return 1;
    }
    return 0;
}
