#include "cli/CommandLine.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "Classes/CardletBooks.h"
#include "Classes/DemoContacts.h"
#include "Foundation/CardletPaths.h"
#include "cli/CommandArguments.h"
#include "cli/Commands.h"
#include "cli/PrintableText.h"

#ifndef CARDLET_VERSION
#define CARDLET_VERSION "0.1.0"
#endif

namespace {

struct Command {
    std::string_view name;
    std::string_view synopsis;
    int (*run)(const std::vector<std::string>& args);
};

// Every subcommand, in the order --help lists them.
const Command kCommands[] = {
    {"help", "help                        this text", nullptr},
    {"contacts", "contacts                    list the contacts: ID<TAB>name, in book order",
     runContactsCommand},
    {"show", "show [--vcard] LINK|-       print the contact of an import link", runShowCommand},
    {"receive",
     "receive LINK|- [--mode M] [--preview]\n"
     "                              import it; M: missing (default), update or new",
     runReceiveCommand},
    {"import",
     "import FILE.vcf|- [--mode M] [--dry-run]\n"
     "                              import a vCard file's contacts; M as for receive",
     runImportCommand},
    {"export",
     "export [CONTACT ...] [-o FILE]\n"
     "                              contacts (all, or by ID or name) as a vCard file",
     runExportCommand},
    {"send", "send CONTACT [OPTIONS]      email a contact (--include/--exclude GROUPS, --print)",
     runSendCommand},
    {"options", "options                     list the settings and their values",
     runOptionsCommand},
    {"set-option", "set-option KEY VALUE        change a setting", runSetOptionCommand},
    {"books", "books [--use BOOK|default]  the address books there are, and which is in use",
     runBooksCommand},
};

bool gDemoAsked = false;
bool gBookGiven = false;

// Checks --address-book's choice and makes it this run's book.
std::optional<int> useAddressBook(const char* argument) {
    if (!argument || !*argument) {
        std::fputs(
            "cardlet: --address-book needs a book: eds[:SOURCE-UID], vdir:DIR or "
            "sqlite[:FILE] (see cardlet books)\n",
            stderr);
        return 2;
    }
    std::string problem;
    auto choice = CardletBookChoiceParse(argument, &problem);
    if (!choice) {
        std::fprintf(stderr, "cardlet: --address-book: %s\n", printableText(problem).c_str());
        return 2;
    }
    CardletBooksSetGiven(std::move(choice));
    gBookGiven = true;
    return std::nullopt;
}

// Checks and applies --data-dir's directory; answers an exit status when it is refused. The
// directory need not exist yet (the address book creates it), but must not be anything else.
std::optional<int> useDataDirectory(const char* argument) {
    const std::string_view text = argument ? argument : "";
    if (text.empty()) {
        std::fputs("cardlet: --data-dir needs a directory (see cardlet --help)\n", stderr);
        return 2;
    }
    if (text.size() > kMaxPathLength) {
        std::fputs("cardlet: --data-dir: the path is too long\n", stderr);
        return 2;
    }
    std::error_code error;
    // Absolute, so that the choice holds whatever the process's working directory becomes.
    const std::filesystem::path directory = std::filesystem::absolute(text, error);
    if (error) {
        std::fprintf(stderr, "cardlet: --data-dir %s: %s\n", argument, error.message().c_str());
        return 2;
    }
    const auto status = std::filesystem::status(directory, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
        std::fprintf(stderr, "cardlet: --data-dir %s: not a directory\n", argument);
        return 2;
    }
    CardletPaths::setDataDirectory(directory.lexically_normal());
    return std::nullopt;
}

// Takes argv[index] and the n arguments after it out of argv.
void removeArguments(int& argc, char* argv[], int index, int n) {
    for (int i = index; i + n <= argc; ++i)
        argv[i] = argv[i + n];  // the final null moves too
    argc -= n;
}

}  // namespace

std::string commandLineUsage() {
    std::string usage =
        "Usage: cardlet [--data-dir DIR] [--address-book BOOK] [LINK]\n"
        "                                            start the window (opening LINK if given)\n"
        "       cardlet --demo [LINK]                the window on a demo address book of sample\n"
        "                                            contacts, kept apart from your own\n"
        "       cardlet --screenshot FILE [LINK]     the screen after launch as a PNG, no display\n"
        "       cardlet --script FILE --screenshots DIR [--urls-to FILE] [LINK]\n"
        "                                            input steps, a PNG after each, no display;\n"
        "                                            --urls-to: URLs it opens go into FILE\n"
        "       cardlet [--data-dir DIR] [--address-book BOOK] COMMAND [ARGS...]\n"
        "         BOOK: eds[:SOURCE-UID] | vdir:DIR | sqlite[:FILE] (see cardlet books)\n"
        "       cardlet --help | --version\n\nCommands:\n";
    for (const Command& c : kCommands) {
        usage += "  ";
        usage += c.synopsis;
        usage += '\n';
    }
    return usage;
}

std::optional<int> runCommandLine(int& argc, char* argv[]) {
    // Options that choose the data, before anything else.
    for (;;) {
        if (argc > 1 && std::strcmp(argv[1], "--data-dir") == 0) {
            if (auto refused = useDataDirectory(argc > 2 ? argv[2] : nullptr))
                return refused;
            removeArguments(argc, argv, 1, 2);
            continue;
        }
        if (argc > 1 && std::strcmp(argv[1], "--address-book") == 0) {
            if (auto refused = useAddressBook(argc > 2 ? argv[2] : nullptr))
                return refused;
            removeArguments(argc, argv, 1, 2);
            continue;
        }
        if (argc > 1 && std::strcmp(argv[1], "--demo") == 0) {
            CardletPaths::setDataDirectory(CardletDemoDataDirectory());
            gDemoAsked = true;
            removeArguments(argc, argv, 1, 1);
            continue;
        }
        break;
    }
    if (gDemoAsked && gBookGiven) {
        std::fputs("cardlet: --demo keeps its own book; --address-book cannot go with it\n",
                   stderr);
        return 2;
    }
    CardletBooksSetOwnBookOnly(gDemoAsked);
    CardletBooksInstall();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return std::nullopt;
    const std::string& first = args.front();
    if (first == "--help" || first == "-h" || first == "help") {
        std::fputs(commandLineUsage().c_str(), stdout);
        return 0;
    }
    if (first == "--version") {
        std::printf("cardlet %s\n", CARDLET_VERSION);
        return 0;
    }
    for (const Command& c : kCommands) {
        if (c.run && first == c.name) {
            return c.run(std::vector<std::string>(args.begin() + 1, args.end()));
        }
    }
    // The window's own options; the window checks them.
    if (first == "--screenshot" || first == "--script" || first == "--screenshots")
        return std::nullopt;
    if (!first.empty() && first[0] == '-') {
        std::fprintf(stderr, "cardlet: unknown option %s (see cardlet --help)\n", first.c_str());
        return 2;
    }
    return std::nullopt;
}

bool commandLineAskedForDemo() {
    return gDemoAsked;
}
