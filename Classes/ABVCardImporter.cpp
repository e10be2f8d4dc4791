#include "Classes/ABVCardImporter.h"

#include <optional>

#include "Classes/MyHelpers.h"

std::string ABVCardImportSummary::description() const {
    std::string text = std::to_string(added) + " added, " + std::to_string(updated) + " updated";
    if (unchanged > 0)
        text += ", " + std::to_string(unchanged) + " unchanged";
    if (skippedNoName > 0)
        text += ", " + std::to_string(skippedNoName) + " skipped: no name";
    return text;
}

bool ABVCardImporter::initWithAddressBook(ABAddressBookRef book, ImportMode mode) {
    if (!book)
        return false;
    book_ = std::move(book);
    mode_ = mode;
    return true;
}

bool ABVCardImporter::importFile(const ABVCardFile& file, ABVCardImportSummary& summary,
                                 std::string* error, const Progress& progress) {
    const ABVCardMapper mapper(file.limits());
    summary = ABVCardImportSummary();
    summary.cards.reserve(file.count());
    size_t done = 0;
    for (const ABVCardText& text : file.cards()) {
        ABVCardImportCard card;
        card.line = text.line;
        const ABRecordRef person = mapper.personFromCard(text, card.leftOut);
        ABVCardLeftOutAdd(summary.leftOut, card.leftOut);
        const std::optional<std::string> name = ABRecordCopyCompositeName(person);
        card.name = name.value_or("");

        if (!name) {
            // Without a name nothing can match it, and it would show as an empty contact.
            card.outcome = ABVCardImportCard::Outcome::SkippedNoName;
            ++summary.skippedNoName;
        } else {
            ABRecordRef existing;
            ABPersonMergeOutcome outcome = ABPersonMergeOutcome::Added;
            ABPersonMergeFailure failure;
            if (!ABPersonFindExisting(book_, person, existing, &failure.error) ||
                !ABPersonMerge(book_, person, existing, mode_, &outcome, &failure)) {
                if (error)
                    *error = "the card on line " + std::to_string(text.line) + " (" + card.name +
                             "): " + mergeFailureText(failure.error, failure.property);
                return false;
            }
            switch (outcome) {
                case ABPersonMergeOutcome::Added:
                    card.outcome = ABVCardImportCard::Outcome::Added;
                    ++summary.added;
                    break;
                case ABPersonMergeOutcome::Updated:
                    card.outcome = ABVCardImportCard::Outcome::Updated;
                    ++summary.updated;
                    break;
                case ABPersonMergeOutcome::Unchanged:
                    card.outcome = ABVCardImportCard::Outcome::Unchanged;
                    ++summary.unchanged;
                    break;
            }
        }
        summary.cards.push_back(std::move(card));
        if (progress)
            progress(++done, file.count());
    }
    return true;
}

bool ABVCardImporter::save(std::string* error) {
    CFErrorRef failure;
    if (ABAddressBookSave(book_, &failure))
        return true;
    if (error)
        *error = CFErrorCopyDescription(failure);
    return false;
}

bool ABVCardImporter::importAndSave(const ABVCardFile& file, ABVCardImportSummary& summary,
                                    std::string* error, const Progress& progress) {
    std::string refused;
    ABPersonMergeFailure failure;
    if (ABPersonSaveWithRetry(
            book_,
            [&](int, ABPersonMergeFailure*) {
                return importFile(file, summary, &refused, progress);
            },
            &failure)) {
        return true;
    }
    if (error)
        *error = refused.empty() ? "the address book could not be saved: " +
                                       CFErrorCopyDescription(failure.error)
                                 : refused;
    return false;
}
