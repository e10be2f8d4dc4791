// cardlet import FILE.vcf|- [--mode missing|update|new] [--dry-run] [--allow-local-pictures]:
// every card of a vCard file imported as the receive screen imports a received contact (matched
// by composite name, merged in the mode given, or added), saved in one transaction for the whole
// file. A picture that a card names as a file on this computer is read only with
// --allow-local-pictures: a card is outside input, and what it brings into a contact goes out
// with the next send.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABSQLiteStore.h"
#include "Classes/ABVCardImporter.h"
#include "cli/CommandArguments.h"
#include "cli/Commands.h"
#include "cli/ImportModeArgument.h"
#include "cli/PrintableText.h"
#include "cli/StandardInput.h"

namespace {

constexpr char kUsage[] =
    "usage: cardlet import FILE.vcf|- [--mode missing|update|new] [--dry-run] "
    "[--allow-local-pictures]\n";
// Files with at least this many cards report their progress on standard error, every so many.
constexpr size_t kProgressStep = 1000;

using ImportMode = ABVCardImporter::ImportMode;
using Outcome = ABVCardImportCard::Outcome;

// The book of a dry run when there is no stored book yet: no people, and nothing may be written.
class EmptyStore final : public ABStore {
  public:
    bool loadPeople(std::vector<ABStoredPerson>& people, CFErrorRef*) override {
        people.clear();
        return true;
    }
    bool loadPerson(ABRecordID, std::optional<ABStoredPerson>& person, CFErrorRef*) override {
        person.reset();
        return true;
    }
    bool findFirstWithCompositeName(std::string_view, const std::function<bool(ABRecordID)>&,
                                    std::optional<ABStoredPerson>& found, CFErrorRef*) override {
        found.reset();
        return true;
    }
    bool containsPerson(ABRecordID, bool& contains, CFErrorRef*) override {
        contains = false;
        return true;
    }
    bool countPeople(CFIndex& count, CFErrorRef*) override {
        count = 0;
        return true;
    }
    bool write(const ABStoreChanges&, ABStoreWritten&, CFErrorRef* error) override {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError, "a dry run writes nothing");
        return false;
    }
};

// A dry run reads the stored book without creating or changing anything on disk.
ABAddressBookRef openBookForDryRun(CFErrorRef* error) {
    const std::filesystem::path path = ABAddressBookDefaultPath();
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored))
        return ABAddressBookCreateWithStore(std::make_unique<EmptyStore>());
    auto store = std::make_unique<ABSQLiteStore>();
    ABSQLiteStore::Options options;
    options.readOnly = true;
    // On failure the reason stays in error, and the caller prints it when the importer cannot be
    // set up.
    if (!store->initWithPath(path, options, error))
        return nullptr;
    return ABAddressBookCreateWithStore(std::move(store));
}

// The cases name each outcome without a default, so a compiler can warn when a new one is added.
// SkippedNoName leaves the switch for the final return.
const char* outcomeWord(Outcome outcome) {
    switch (outcome) {
        case Outcome::Added:
            return "add";
        case Outcome::Updated:
            return "update";
        case Outcome::Unchanged:
            return "unchanged";
        case Outcome::SkippedNoName:
            break;
    }
    return "skip";
}

}  // namespace

int runImportCommand(const std::vector<std::string>& args) {
    const std::string* source = nullptr;
    std::optional<ImportMode> mode;
    bool dryRun = false;
    ABVCardLimits limits;
    bool allowLocalPictures = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--dry-run" && !dryRun) {
            dryRun = true;
        } else if (arg == "--allow-local-pictures" && !allowLocalPictures) {
            allowLocalPictures = true;
            limits.readLocalPhotos = true;
        } else if (arg == "--mode" && !mode) {
            mode = i + 1 < args.size() ? importModeNamed(args[++i]) : std::nullopt;
            if (!mode) {
                std::fputs(kUsage, stderr);
                return 2;
            }
        } else if (!source && !arg.empty() && (arg == "-" || arg[0] != '-')) {
            source = &arg;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (!source || source->size() > kMaxPathLength) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string shownSource = printableText(*source == "-" ? "standard input" : *source);

    ABVCardFile file;
    std::string error;
    bool read;
    if (*source == "-") {
        std::string bytes;
        read = readStandardInput(limits.maxFileBytes, bytes)
                   ? file.initWithData(bytes, &error, limits)
                   : (error = "more than the limit of a file, or unreadable", false);
    } else {
        read = file.initWithContentsOfFile(*source, &error, limits);
    }
    if (!read) {
        std::fprintf(stderr, "cardlet import: %s: %s; nothing imported\n", shownSource.c_str(),
                     printableText(error).c_str());
        return 1;
    }

    CFErrorRef bookError;
    ABAddressBookRef book =
        dryRun ? openBookForDryRun(&bookError) : ABAddressBookCreate(&bookError);
    ABVCardImporter importer;
    if (!importer.initWithAddressBook(book, mode.value_or(ImportMode::MissingDetailsOnly))) {
        std::fprintf(stderr, "cardlet import: %s\n", CFErrorCopyDescription(bookError).c_str());
        return 1;
    }

    const size_t total = file.count();
    const bool reportProgress = total >= kProgressStep;
    ABVCardImportSummary summary;
    auto progress = [&](size_t done, size_t) {
        if (reportProgress && (done % kProgressStep == 0 || done == total))
            std::fprintf(stderr, "cardlet import: %zu of %zu cards read\n", done, total);
        if (reportProgress && !dryRun && done == total)
            std::fprintf(stderr, "cardlet import: saving\n");
    };
    // A real import merges and saves together, so that a save refused because another program
    // wrote the book meanwhile merges afresh instead of failing or writing stale contacts.
    const bool imported = dryRun ? importer.importFile(file, summary, &error, progress)
                                 : importer.importAndSave(file, summary, &error, progress);
    if (!imported) {
        std::fprintf(stderr, "cardlet import: %s: %s; nothing imported\n", shownSource.c_str(),
                     printableText(error).c_str());
        return 1;
    }

    std::string out;
    if (dryRun) {
        for (const ABVCardImportCard& card : summary.cards) {
            out += outcomeWord(card.outcome);
            out += '\t';
            out += card.outcome == Outcome::SkippedNoName
                       ? "(the card on line " + std::to_string(card.line) + " has no name)"
                       : printableText(card.name);
            out += '\n';
        }
        out += "dry run, nothing written; would be " + summary.description() + "\n";
    } else {
        out += summary.description() + "\n";
    }
    if (const std::string leftOut = ABVCardLeftOutDescription(summary.leftOut); !leftOut.empty())
        out += leftOut + "\n";
    bool localPictures = false;
    for (const std::string& notice : summary.notices())
        out += notice + "\n";
    for (const ABVCardImportCard& card : summary.cards)
        localPictures = localPictures || !card.notes.localPictures.empty();
    if (localPictures)
        out += "pictures on this computer are read only with --allow-local-pictures\n";
    // Names and what was left out come from the cards.
    if (!writePrintable(stdout, out) || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("cardlet import: could not write the summary\n", stderr);
        return 1;
    }
    // Saved, but not yet where the user expects it: told after the summary, still a success.
    for (const std::string& notice : ABAddressBookCopyLastSaveNotices(book))
        std::fprintf(stderr, "cardlet import: %s\n", printableLines(notice).c_str());
    return 0;
}
