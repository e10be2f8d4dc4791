/*
 * Decides what one start of the program does: run a command, print help or a message, or leave the
 * start to the window. runCommandLine drives it: the global options are taken out of argv and
 * applied first, then the address book and the log destination are set from what they recorded,
 * and only then is the first remaining word looked at. That word is tried as help or version, a
 * command, a window option, and last as something the window can open. The command table feeds the
 * lookup, the help texts, the check for unknown options and the suggestions alike. A returned
 * number is the exit status, 2 for a command line refused here; an empty result means that the
 * window should start.
 */
#include "cli/CommandLine.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "Classes/CardletBooks.h"
#include "Foundation/CardletPaths.h"
#include "Foundation/NSLog.h"
#include "cli/ClosestName.h"
#include "cli/Commands.h"
#include "cli/GlobalOptions.h"
#include "cli/PrintableText.h"

#ifndef CARDLET_VERSION
// Used only when the build does not define it. A definition from outside has to be a string
// literal too, since it is printed with %s.
#define CARDLET_VERSION "0.1.0"
#endif

namespace {

// One row of the command table. The text views point at string literals, so they and pointers to a
// row stay valid for the whole run.
struct Command {
    std::string_view name;
    // commandLineUsage puts two spaces before it. The description starts 28 characters in, which
    // lands it in column 30, where the options' help starts; a continuation line inside the text
    // brings its own 30 spaces.
    std::string_view synopsis;  // the line of the general --help
    std::string_view usage;     // `cardlet help NAME`, `cardlet NAME --help`
    // The exact spellings the command accepts. refuseUnknownOption stops everything else before
    // run is called, so an option added to a command's own parsing must be added here as well.
    std::vector<std::string_view> options;
    // Gets the words after the command's name and returns the exit status. It is null for help,
    // which runCommandLine answers before it looks in the table; any other row needs a function.
    int (*run)(const std::vector<std::string>& args);
};

// Every subcommand, in the order --help lists them.
const Command kCommands[] = {
    {"help",
     "help [COMMAND]              this text, or a command's own",
     "usage: cardlet help [COMMAND]\n",
     {},
     nullptr},
    {"contacts",
     "contacts [--json]           list the contacts: ID<TAB>name, in book order",
     "usage: cardlet contacts [--json]\n"
     "  every contact, one a line: its ID, a tab, its name, in the book's order\n"
     "  --json  an array of {\"id\", \"name\"} instead\n",
     {"--json"},
     runContactsCommand},
    {"search",
     "search QUERY [--json]       contacts whose name, organisation, email or phone holds QUERY",
     "usage: cardlet search QUERY [--json]\n"
     "  the contacts whose name, nickname, organisation, department, email address or phone\n"
     "  number holds QUERY, letter case and accents aside (\"jose\" finds \"José\"); a QUERY of\n"
     "  digits also finds the phone numbers written with spaces or dashes between them\n"
     "  --json  an array of {\"id\", \"name\"} instead of ID<TAB>name lines\n",
     {"--json"},
     runSearchCommand},
    {"show",
     "show [--vcard|--json] LINK|-\n"
     "                              print the contact of an import link",
     "usage: cardlet show [--vcard|--json] LINK|PAYLOAD|-\n"
     "  the contact of an import link (or its bare payload, or either from standard input)\n"
     "  --vcard  as a vCard 3.0 file\n"
     "  --json   as a JSON object (see the README)\n",
     {"--vcard", "--json"},
     runShowCommand},
    {"receive",
     "receive LINK|- [--mode M] [--preview [--json]]\n"
     "                              import it; M: missing (default), update or new",
     "usage: cardlet receive LINK|PAYLOAD|- [--mode missing|update|new] [--preview [--json]]\n"
     "  imports the contact of an import link as the receive screen does\n"
     "  --mode     with a contact of the same name: add only the details it lacks (missing,\n"
     "             the default), let the received ones win (update), or add a new contact (new)\n"
     "  --preview  print the contact as the import would leave it; nothing is written\n"
     "  --json     with --preview: as a JSON object (see the README)\n",
     {"--mode", "--preview", "--json"},
     runReceiveCommand},
    {"import",
     "import FILE.vcf|- [--mode M] [--dry-run] [--allow-local-pictures]\n"
     "                              import a vCard file's contacts; M as for receive",
     "usage: cardlet import FILE.vcf|- [--mode missing|update|new] [--dry-run]\n"
     "                      [--allow-local-pictures]\n"
     "  every card of a vCard file (2.1, 3.0 or 4.0), merged as a received contact is\n"
     "  --mode                  as for cardlet receive\n"
     "  --dry-run               print what each card would do; nothing is written\n"
     "  --allow-local-pictures  read the picture files on this computer that cards name\n",
     {"--mode", "--dry-run", "--allow-local-pictures"},
     runImportCommand},
    {"export",
     "export [CONTACT ...] [-o FILE]\n"
     "                              contacts (all, or by ID or name) as a vCard file",
     "usage: cardlet export [CONTACT ...] [-o FILE]\n"
     "  every contact, or those named, as one vCard 3.0 file\n"
     "  CONTACT  an ID, an exact name, or a name that one contact has in any letter case\n"
     "  -o FILE  write FILE (whole or not at all) instead of standard output\n",
     {"-o", "--output"},
     runExportCommand},
    {"send",
     "send CONTACT [OPTIONS]      email a contact (--include/--exclude GROUPS, --print, --qr)",
     "usage: cardlet send CONTACT [--include GROUPS] [--exclude GROUPS]\n"
     "                            [--print | --qr | --qr-png FILE]\n"
     "  CONTACT        an ID, an exact name, or a name that one contact has in any letter case\n"
     "  GROUPS         comma-separated: work, home, private, other, image, notes\n"
     "  --print        write the mailto: URL to standard output instead of handing it to the\n"
     "                 mail application\n"
     "  --qr           draw a QR code of the contact's vCard (no picture) in the terminal\n"
     "  --qr-png FILE  write that QR code as a PNG file\n",
     {"--include", "--exclude", "--print", "--qr", "--qr-png"},
     runSendCommand},
    {"delete",
     "delete CONTACT... [--yes]   remove contacts from the address book",
     "usage: cardlet delete CONTACT... [--yes]\n"
     "  removes the contacts, all or none, after asking on the terminal\n"
     "  CONTACT  an ID, an exact name, or a name that one contact has in any letter case\n"
     "  --yes    do not ask (needed when standard input is not a terminal)\n",
     {"--yes"},
     runDeleteCommand},
    {"options",
     "options [--json]            list the settings and their values",
     "usage: cardlet options [--json]\n"
     "  every setting, one a line: its key, a tab, its value (and a tab and \"(default)\")\n"
     "  --json  an array of {\"key\", \"value\", \"default\"} instead\n",
     {"--json"},
     runOptionsCommand},
    {"set-option",
     "set-option KEY VALUE        change a setting",
     "usage: cardlet set-option KEY VALUE\n"
     "  stores one setting after checking it (see cardlet options for the keys)\n",
     {},
     runSetOptionCommand},
    {"books",
     "books [--use BOOK|default]  the address books there are, and which is in use",
     "usage: cardlet books [--use BOOK|default] [--json]\n"
     "  the desktop's address books, the configured vCard folder and Cardlet's own book; the one\n"
     "  in use is marked with * and the line \"in use:\" says why\n"
     "  --use BOOK     remember BOOK (eds[:SOURCE-UID], vdir:DIR or sqlite[:FILE]) for later runs\n"
     "  --use default  forget it again\n"
     "  --json         the list as a JSON array (see the README)\n",
     {"--use", "--json"},
     runBooksCommand},
};

// The window's own options (the window checks them).
constexpr std::string_view kWindowOptions[] = {"--screenshot", "--script", "--screenshots",
                                               "--urls-to"};

const Command* commandNamed(std::string_view name) {
    for (const Command& c : kCommands) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

// The pointer is used after this function has returned, so globalOptions() has to hand out
// elements that outlive the call.
const GlobalOption* globalOptionNamed(std::string_view name) {
    for (const GlobalOption& option : globalOptions()) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

// Keeps the table's order, which settles ties in closestName: "se" begins search, send and
// set-option, all at distance 1, and search is suggested because it comes first.
std::vector<std::string_view> commandNames() {
    std::vector<std::string_view> names;
    for (const Command& c : kCommands)
        names.push_back(c.name);
    return names;
}

// " (did you mean X?)" when a known name is close to the word, else nothing.
std::string didYouMean(std::string_view word, const std::vector<std::string_view>& known) {
    // The text carries its own "; " so that callers can put it straight after the word they quote,
    // and an empty result leaves their message whole.
    if (auto closest = closestName(word, known))
        return "; did you mean " + std::string(*closest) + "?";
    return "";
}

// Takes the global options out of argv, wherever they are up to a "--", and applies them.
std::optional<int> takeGlobalOptions(int& argc, char* argv[]) {
    // Where the next kept word goes; argv[0] stays in place. It never passes i, so compacting argv
    // in place overwrites only words already read.
    int kept = 1;
    bool operands = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The "--" itself is kept, because the commands' own checks stop at it too. From here on a
        // word spelled like a global option is left for the command.
        if (arg == "--")
            operands = true;
        // Only the first equals sign splits the word, so NAME=a=b gives the name NAME and the
        // value a=b. Without one, find returns npos and substr yields the whole word.
        const size_t equals = arg.find('=');
        const GlobalOption* option = operands ? nullptr : globalOptionNamed(arg.substr(0, equals));
        if (!option) {
            argv[kept++] = argv[i];
            continue;
        }
        std::string_view value;
        if (option->valueName.empty()) {
            if (equals != std::string_view::npos) {
                std::fprintf(stderr, "cardlet: %.*s takes no value\n",
                             static_cast<int>(option->name.size()), option->name.data());
                return 2;
            }
        } else if (equals != std::string_view::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < argc) {
            // The following word is taken as the value whatever it looks like, even with a leading
            // dash. When the option is the last word, value stays empty and apply has to deal with
            // that.
            value = argv[++i];
        }
        // Options take effect from left to right. A refusal leaves the earlier ones applied, argv
        // partly compacted and argc unchanged, so the caller has to end the run with this status.
        if (auto refused = option->apply(value))
            return refused;
    }
    // Keeps the rule that argv ends in a null pointer, now at the shortened length.
    argv[kept] = nullptr;
    argc = kept;
    return std::nullopt;
}

// The book every command and the window open: the demo's own, or the one chosen (decided when
// the first book is opened, so that commands that open none never ask the desktop).
std::optional<int> chooseAddressBook() {
    // Both answers come from options already applied, so this has to run after takeGlobalOptions.
    if (globalOptionsAskedForDemo() && globalOptionsGaveAddressBook()) {
        std::fputs("cardlet: --demo keeps its own book; --address-book cannot go with it\n",
                   stderr);
        return 2;
    }
    // Set before the install, and set to false as well, so that the choice is in place when the
    // first book is opened.
    CardletBooksSetOwnBookOnly(globalOptionsAskedForDemo());
    CardletBooksInstall();
    return std::nullopt;
}

// A desktop program's diagnostics go to the system log unless asked for on the terminal.
void chooseLogDestination() {
    if (globalOptionsAskedForVerbose())
        return;
    NSLogSystemLog systemLog;
    const char* state = std::getenv("XDG_STATE_HOME");
    std::filesystem::path directory;
    // XDG base directories ignore a relative setting, as freedesktop.org defines them; the home
    // is the password database's when HOME is unset, as for the book.
    if (state && state[0] == '/') {
        directory = state;
    } else if (const std::filesystem::path home = CardletPaths::homeDirectory(); !home.empty()) {
        directory = home / ".local" / "state";
    }
    // With XDG_STATE_HOME=/x the file is /x/cardlet/cardlet.log; with it unset and the home
    // /home/u it is /home/u/.local/state/cardlet/cardlet.log. With neither directory known, no log
    // file is set.
    if (!directory.empty())
        systemLog.logFile = directory / "cardlet" / "cardlet.log";
    NSLogSetDestination(NSLogDestination::SystemLog, systemLog);
}

// The first of the command's arguments, up to a "--", that is an option it does not know, with
// the message shown; the exit status then.
std::optional<int> refuseUnknownOption(const Command& command,
                                       const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--")
            return std::nullopt;
        // A lone "-" stands for standard input and passes as an operand. Any longer word with a
        // leading dash is checked, even one meant as the value of the option before it.
        if (arg.size() < 2 || arg[0] != '-')
            continue;
        bool known = false;
        // The whole word must match, so "--mode=new" is not accepted for "--mode".
        for (std::string_view option : command.options)
            known = known || arg == option;
        if (known)
            continue;
        std::vector<std::string_view> candidates = command.options;
        // Global options before a "--" are already gone from the arguments, so one that turns up
        // here is misspelled: "--dmeo" is one swap away from "--demo".
        for (const GlobalOption& option : globalOptions())
            candidates.push_back(option.name);
        candidates.push_back("--help");
        std::fprintf(stderr, "cardlet %.*s: unknown option %s%s (see cardlet help %.*s)\n",
                     static_cast<int>(command.name.size()), command.name.data(),
                     printableText(arg).c_str(), didYouMean(arg, candidates).c_str(),
                     static_cast<int>(command.name.size()), command.name.data());
        return 2;
    }
    return std::nullopt;
}

bool asksForHelp(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--")
            return false;
        if (arg == "--help" || arg == "-h")
            return true;
    }
    return false;
}

int printText(std::string_view text) {
    // Flushed here so that output which fails to reach its destination at this point gives status
    // 1 rather than being noticed by nobody at exit.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int runHelp(const std::vector<std::string>& args) {
    if (args.empty())
        return printText(commandLineUsage());
    const Command* command = commandNamed(args.front());
    if (!command) {
        std::fprintf(stderr, "cardlet help: no command %s%s (see cardlet --help)\n",
                     printableText(args.front()).c_str(),
                     didYouMean(args.front(), commandNames()).c_str());
        return 2;
    }
    return printText(command->usage);
}

bool namesVCardFile(const std::string& word) {
    // The length test keeps the pointer inside the word and leaves out a bare ".vcf". For
    // "ann.VCF" the comparison starts at offset 3 and ignores letter case.
    return word.size() > 4 && strcasecmp(word.c_str() + word.size() - 4, ".vcf") == 0;
}

// Whether a word that names no command is meant for the window: a link, or a file to open.
bool isWindowOperand(const std::string& word) {
    // Neither form is checked on disk: a path with a slash goes to the window even when nothing is
    // there.
    if (word.find(':') != std::string::npos || word.find('/') != std::string::npos)
        return true;
    // The overload with an error code does not throw; a name that cannot be looked up counts as
    // not existing.
    std::error_code error;
    return std::filesystem::exists(word, error);
}

}  // namespace

std::string commandLineUsage() {
    std::string usage =
        "Usage: cardlet [OPTIONS] [LINK|FILE.vcf]    start the window (opening LINK if given)\n"
        "       cardlet --screenshot FILE [LINK]     the screen after launch as a PNG, no display\n"
        "       cardlet --script FILE --screenshots DIR [--urls-to FILE] [LINK]\n"
        "                                            input steps, a PNG after each, no display;\n"
        "                                            --urls-to: URLs it opens go into FILE\n"
        "       cardlet [OPTIONS] COMMAND [ARGS...]  run a command, without any window\n"
        "       cardlet --help | --version\n\nOptions (anywhere on the line):\n";
    for (const GlobalOption& option : globalOptions()) {
        std::string left = "  " + std::string(option.name);
        if (!option.valueName.empty())
            left += " " + std::string(option.valueName);
        // Pads the left part to 30 columns, or by one space when it is 30 or longer: "  --demo" is
        // 8 characters and gets 22 spaces.
        left.resize(std::max<size_t>(left.size() + 1, 30), ' ');
        usage += left + std::string(option.help) + "\n";
    }
    usage += "\nCommands (cardlet help COMMAND, or cardlet COMMAND --help, tells more):\n";
    for (const Command& c : kCommands) {
        usage += "  ";
        usage += c.synopsis;
        usage += '\n';
    }
    return usage;
}

// Changes argc and argv for the caller, so the window later sees the line without the global
// options.
std::optional<int> runCommandLine(int& argc, char* argv[]) {
    if (auto refused = takeGlobalOptions(argc, argv))
        return refused;
    if (auto refused = chooseAddressBook())
        return refused;
    chooseLogDestination();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return std::nullopt;
    const std::string& first = args.front();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (first == "--help" || first == "-h")
        return printText(commandLineUsage());
    if (first == "--version") {
        std::printf("cardlet %s\n", CARDLET_VERSION);
        return 0;
    }
    if (first == "help")
        return runHelp(rest);
    if (const Command* command = commandNamed(first)) {
        // Has to come before the check for unknown options, since no command lists --help among
        // its own.
        if (asksForHelp(rest))
            return printText(command->usage);
        if (auto refused = refuseUnknownOption(*command, rest))
            return refused;
        return command->run(rest);
    }
    // Only the first word is compared, and in full; what follows it is left to the window.
    for (std::string_view option : kWindowOptions) {
        if (first == option)
            return std::nullopt;
    }
    if (first.size() > 1 && first[0] == '-') {
        std::vector<std::string_view> known(std::begin(kWindowOptions), std::end(kWindowOptions));
        for (const GlobalOption& option : globalOptions())
            known.push_back(option.name);
        known.insert(known.end(), {"--help", "--version"});
        std::fprintf(stderr, "cardlet: unknown option %s%s (see cardlet --help)\n",
                     printableText(first).c_str(), didYouMean(first, known).c_str());
        return 2;
    }
    // Reached only after the commands, so a file called export in the current directory has to be
    // given as ./export.
    if (first.empty() || isWindowOperand(first))
        return std::nullopt;
    // The word has no slash or colon and was not found on disk, so a missing file is a better
    // answer than an unknown command.
    if (namesVCardFile(first)) {
        std::fprintf(stderr, "cardlet: %s: no such file\n", printableText(first).c_str());
        return 2;
    }
    std::fprintf(stderr, "cardlet: unknown command %s%s (see cardlet --help)\n",
                 printableText(first).c_str(), didYouMean(first, commandNames()).c_str());
    return 2;
}

// Meaningful only once runCommandLine has applied the global options.
bool commandLineAskedForDemo() {
    return globalOptionsAskedForDemo();
}
