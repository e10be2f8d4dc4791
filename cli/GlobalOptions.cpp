/*
 * Holds the table of run-wide options and the functions its rows point to. Each function checks
 * its value and stores the result in process-wide state: the data directory, the given book, or a
 * flag below. An empty result means the option was accepted, while 2 is the exit status after a
 * message has been printed. The flag readers at the end are meaningful only once the options have
 * been applied.
 */
#include "cli/GlobalOptions.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "Classes/CardletBooks.h"
#include "Classes/DemoContacts.h"
#include "Foundation/CardletPaths.h"
#include "cli/CommandArguments.h"
#include "cli/PrintableText.h"

namespace {

// These start false and are only ever set to true, so repeating an option leaves its flag as it
// was.
bool gDemoAsked = false;
bool gVerboseAsked = false;
bool gBookGiven = false;

// The directory need not exist yet (the address book creates it), but must not be anything else.
std::optional<int> useDataDirectory(std::string_view text) {
    if (text.empty()) {
        std::fputs("cardlet: --data-dir needs a directory (see cardlet --help)\n", stderr);
        return 2;
    }
    if (text.size() > kMaxPathLength) {
        std::fputs("cardlet: --data-dir: the path is too long\n", stderr);
        return 2;
    }
    // For messages only; the path itself is built from the raw text.
    const std::string shown = printableText(text);
    std::error_code error;
    // Absolute, so that the choice holds whatever the process's working directory becomes.
    const std::filesystem::path directory = std::filesystem::absolute(text, error);
    if (error) {
        std::fprintf(stderr, "cardlet: --data-dir %s: %s\n", shown.c_str(),
                     error.message().c_str());
        return 2;
    }
    // For a missing path exists() is false, so it passes; a regular file exists without being a
    // directory and is refused.
    const auto status = std::filesystem::status(directory, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
        std::fprintf(stderr, "cardlet: --data-dir %s: not a directory\n", shown.c_str());
        return 2;
    }
    // Normalizing works on the text alone: from /home/u, "../x/./y" becomes /home/x/y.
    CardletPaths::setDataDirectory(directory.lexically_normal());
    return std::nullopt;
}

// Takes an unused value because every row's function must have the same signature.
std::optional<int> useDemo(std::string_view) {
    CardletPaths::setDataDirectory(CardletDemoDataDirectory());
    gDemoAsked = true;
    return std::nullopt;
}

std::optional<int> useAddressBook(std::string_view text) {
    if (text.empty()) {
        std::fputs(
            "cardlet: --address-book needs a book: eds[:SOURCE-UID], vdir:DIR or "
            "sqlite[:FILE] (see cardlet books)\n",
            stderr);
        return 2;
    }
    std::string problem;
    auto choice = CardletBookChoiceParse(text, &problem);
    if (!choice) {
        std::fprintf(stderr, "cardlet: --address-book: %s\n", printableText(problem).c_str());
        return 2;
    }
    // Reached only after a successful parse, so a refused value leaves both the stored choice and
    // the flag untouched.
    CardletBooksSetGiven(std::move(choice));
    gBookGiven = true;
    return std::nullopt;
}

// Only records the request; the log itself is not redirected here.
std::optional<int> beVerbose(std::string_view) {
    gVerboseAsked = true;
    return std::nullopt;
}

// In the order --help lists them.
const GlobalOption kGlobalOptions[] = {
    {"--data-dir", "DIR", "keep the address book and the settings in DIR", useDataDirectory},
    {"--demo", "", "the demo address book of sample contacts, apart from yours", useDemo},
    {"--address-book", "BOOK",
     "eds[:SOURCE-UID], vdir:DIR or sqlite[:FILE] for this run (see cardlet books)",
     useAddressBook},
    {"--verbose", "", "the diagnostic log on standard error, not in the system log", beVerbose},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const GlobalOption> globalOptions() {
    return kGlobalOptions;
}

bool globalOptionsAskedForDemo() {
    return gDemoAsked;
}

bool globalOptionsGaveAddressBook() {
    return gBookGiven;
}

bool globalOptionsAskedForVerbose() {
    return gVerboseAsked;
}
