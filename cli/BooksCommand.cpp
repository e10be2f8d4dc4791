// cardlet books: the address books there are and which one is in use, and why; --use BOOK
// remembers a choice for later runs (after checking that it opens), --use default forgets it.
#include <cstdio>
#include <string>

#include "AddressBook/ABAddressBook.h"
#include "Classes/ABVdirStore.h"
#include "Classes/CardletBooks.h"
#include "Classes/CardletEDS.h"
#include "cli/Commands.h"
#include "cli/JsonText.h"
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

const char* kindName(CardletBookKind kind) {
    switch (kind) {
        case CardletBookKind::EDS:
            return "eds";
        case CardletBookKind::Vdir:
            return "vdir";
        case CardletBookKind::SQLite:
            break;
    }
    return "sqlite";
}

// The listing as JSON: every book, the one in use marked and with why; a book in use that is not
// listed (a folder given for this run only) comes last.
int printBooksJson(const std::vector<CardletBookListing>& books, const CardletBookInUse& inUse,
                   const CardletBookChoice& marked) {
    std::vector<std::string> entries;
    bool listed = false;
    const auto entry = [&](const CardletBookChoice& choice, const std::string& name,
                           const std::string& note) {
        const bool current = choice == marked;
        listed = listed || current;
        JsonObject object;
        object.add("name", jsonString(name))
            .add("kind", jsonString(kindName(choice.kind)))
            .add("location", jsonString(choice.location))
            .add("book", jsonString(CardletBookChoiceText(choice)))
            .add("note", jsonString(note))
            .add("current", jsonBool(current));
        if (current)
            object.add("why", jsonString(inUse.why));
        entries.push_back(object.text());
    };
    for (const CardletBookListing& book : books)
        entry(book.choice, book.name, book.note);
    if (!listed)
        entry(marked, CardletBookChoiceText(marked), "");
    return printJson(JsonObject::array(entries)) ? 0 : 1;
}

}  // namespace

int runBooksCommand(const std::vector<std::string>& args) {
    if (args.size() == 2 && args[0] == "--use")
        return useBook(args[1]);
    const bool json = args.size() == 1 && args[0] == "--json";
    if (!args.empty() && !json) {
        std::fprintf(stderr,
                     "usage: cardlet books [--use eds[:SOURCE-UID]|vdir:DIR|sqlite[:FILE]|"
                     "default] [--json]\n");
        return 2;
    }
    std::string edsProblem;
    const std::vector<CardletBookListing> books = CardletBooksAvailable(&edsProblem);
    const CardletBookInUse inUse = CardletBooksResolve();
    const CardletBookChoice marked = spelledOut(inUse.choice, books);
    if (json)
        return printBooksJson(books, inUse, marked);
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
