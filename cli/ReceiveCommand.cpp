// cardlet receive: imports the contact of an import link as the receive screen does, through the
// screen's own match and merge (ABPersonMerge.h) without building a screen: the contact of the
// same name, the mode, the import with its retries when another program writes the book
// meanwhile, or the preview; and the screen's texts.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AddressBook/ABAddressBook.h"
#include "Classes/ABPersonMerge.h"
#include "Classes/ABPersonSerializer.h"
#include "Classes/MyHelpers.h"
#include "Classes/ReceiveContactViewController.h"
#include "Foundation/NSUserDefaults.h"
#include "cli/Commands.h"
#include "cli/ImportModeArgument.h"
#include "cli/JsonPerson.h"
#include "cli/JsonText.h"
#include "cli/LinkArgument.h"
#include "cli/PrintableText.h"

namespace {

constexpr char kUsage[] =
    "usage: cardlet receive LINK|PAYLOAD|- [--mode missing|update|new] [--preview [--json]]\n";
constexpr char kUnreadable[] = "I'm sorry, I couldn't read the contact details from that URL.";

using ImportMode = ABPersonMergeMode;

// Error texts may quote what the link held.
int failWith(const std::string& text) {
    std::fprintf(stderr, "%s\n", printableLines(text).c_str());
    return 1;
}

}  // namespace

int runReceiveCommand(const std::vector<std::string>& args) {
    const std::string* source = nullptr;
    std::optional<ImportMode> mode;
    bool preview = false;
    bool json = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--preview" && !preview) {
            preview = true;
        } else if (arg == "--json" && !json) {
            json = true;
        } else if (arg == "--mode" && !mode) {
            mode = i + 1 < args.size() ? importModeNamed(args[++i]) : std::nullopt;
            if (!mode) {
                std::fputs(kUsage, stderr);
                return 2;
            }
        } else if (!source && (arg == "-" || arg.empty() || arg[0] != '-')) {
            source = &arg;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    // JSON describes a contact; an import's outcome is its confirmation line and exit status.
    if (!source || (json && !preview)) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    const ImportLinkReading reading = readLinkArgument(*source);
    if (reading.status == ImportLinkStatus::NotImportLink) {
        std::fputs("cardlet receive: not an import link (cardlet://add/...)\n", stderr);
        return 1;
    }
    if (reading.status != ImportLinkStatus::Read) {
        std::fprintf(stderr, "%s\n", kUnreadable);
        return 1;
    }

    const ABRecordRef received = reading.reader->person();
    if (!received)
        return failWith(kUnreadable);

    CFErrorRef error;
    ABAddressBookRef book = ABAddressBookCreate(&error);
    if (preview) {
        ABRecordRef existing;
        if (!book || !ABPersonFindExisting(book, received, existing, &error))
            return failWith(CFErrorCopyDescription(error));
        ABPersonMergeFailure failure;
        const ABRecordRef shown = ABPersonMergePreview(
            received, existing, mode.value_or(ImportMode::MissingDetailsOnly), &failure);
        auto writer = alloc<ABPersonSerializer>();
        if (!shown || !writer->initWithPerson(shown)) {
            return failWith(failure.error ? mergeFailureText(failure.error, failure.property)
                                          : "cardlet receive: nothing to preview");
        }
        if (json)
            return printJson(jsonPerson(shown)) ? 0 : 1;
        // The names and details in it came from the link.
        const bool written = writePrintable(stdout, writer->description());
        return written && std::fflush(stdout) == 0 ? 0 : 1;
    }

    // As on the screen, every import tried counts as received, whether or not it succeeded.
    ABPersonMergeOutcome outcome = ABPersonMergeOutcome::Added;
    ABPersonMergeFailure failure;
    failure.error = error;
    ABRecordRef into;
    const bool imported =
        book && ABPersonImport(book, received, mode.value_or(ImportMode::MissingDetailsOnly),
                               &outcome, &failure, &into);
    CFErrorRef countError;
    const bool counted = NSUserDefaults::standardUserDefaults()->incrementIntegerForKey(
        kReceivedCountKey, &countError);
    if (!imported) {
        failWith(mergeFailureText(failure.error, failure.property));
        if (!counted)
            failWith(CFErrorCopyDescription(countError));
        return 1;
    }
    const std::string out = ABPersonImportedText(received, outcome, into) + "\n";
    // The name in it came from the link.
    const bool written = writePrintable(stdout, out) && std::fflush(stdout) == 0;
    // Saved, but not yet where the user expects it: told after the confirmation, still a success.
    for (const std::string& notice : ABAddressBookCopyLastSaveNotices(book))
        std::fprintf(stderr, "%s\n", printableLines(notice).c_str());
    // Imported, but the count of received contacts could not be stored: told, and a failure.
    if (!counted)
        return failWith("cardlet receive: " + CFErrorCopyDescription(countError));
    return written ? 0 : 1;
}
