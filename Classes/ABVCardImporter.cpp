/*
 * Merges vCard people into an address book one at a time and records in a summary what became of
 * each. Whole files and ready-made records both go through importCard, which finds the contact of
 * the same name, picks the mode for that card and merges or adds it. The maps and sets that
 * recognise contacts made earlier in the run are emptied by begin, so a repeated attempt starts
 * afresh. importAndSave either writes in batches inside a write session or merges everything and
 * saves once with retries. initWithAddressBook has to succeed before an import, as later calls use
 * the book without testing it.
 */
#include "Classes/ABVCardImporter.h"

#include <optional>

#include "AddressBook/ABPersonUID.h"
#include "Classes/ABVCardUID.h"
#include "Classes/MyHelpers.h"

// Added and updated are given even at zero, the other two counts only when there are any: 3 added
// and 2 unchanged read "3 added, 0 updated, 2 unchanged".
std::string ABVCardImportSummary::description() const {
    std::string text = std::to_string(added) + " added, " + std::to_string(updated) + " updated";
    if (unchanged > 0)
        text += ", " + std::to_string(unchanged) + " unchanged";
    if (skippedNoName > 0)
        text += ", " + std::to_string(skippedNoName) + " skipped: no name";
    return text;
}

// Gathers the phrases for one card in said and joins them with "; " behind its line number and
// name. A card that gathered none gets no line, so the result can be shorter than cards and its
// indexes don't match theirs.
std::vector<std::string> ABVCardImportSummary::notices() const {
    std::vector<std::string> lines;
    for (const ABVCardImportCard& card : cards) {
        std::vector<std::string> said;
        if (card.outcome == ABImportOutcome::SkippedNoName)
            said.emplace_back(ABImportOutcomeWord(card.outcome));
        if (card.sameNameAsLine > 0) {
            const std::string earlier = "the card on line " + std::to_string(card.sameNameAsLine);
            if (card.addedApart)
                said.push_back("added as a contact of its own: " + earlier +
                               " has the same name and other details");
            else
                said.push_back(std::string(ABImportOutcomeWord(card.outcome)) +
                               " with the contact of " + earlier + ", which has the same name");
        }
        if (!card.notTaken.empty()) {
            // The phrase about the earlier card of the same name has already told the outcome, so
            // it is put in front here only when that phrase was not made.
            const std::string outcome = card.sameNameAsLine > 0
                                            ? ""
                                            : std::string(ABImportOutcomeWord(card.outcome)) + "; ";
            said.push_back(
                outcome + "not taken, as the contact has its own: " + ABDetailsList(card.notTaken));
        }
        if (!card.notes.guessedCharset.empty())
            said.push_back("text without a declared character set read as " +
                           card.notes.guessedCharset);
        if (card.notes.pictureCutShort)
            said.emplace_back("the picture is cut short and was left out");
        for (const std::string& uri : card.notes.localPictures)
            said.push_back("the picture " + uri + " on this computer was not read");
        if (said.empty())
            continue;
        std::string line = "line " + std::to_string(card.line);
        if (!card.name.empty())
            line += " (" + card.name + ")";
        line += ":";
        for (size_t i = 0; i < said.size(); ++i)
            line += (i == 0 ? " " : "; ") + said[i];
        lines.push_back(std::move(line));
    }
    return lines;
}

bool ABVCardImporter::initWithAddressBook(ABAddressBookRef book, ImportMode mode) {
    if (!book)
        return false;
    book_ = std::move(book);
    mode_ = mode;
    return true;
}

// A retry runs this again, so the counts of the abandoned attempt must go or its cards would be
// counted twice. The record pointers must go too, since a new record could get the address of an
// old one. inSession_ is left alone because importAndSave sets it before the import that gets
// here.
void ABVCardImporter::begin(ABVCardImportSummary& summary, size_t count) {
    summary = ABVCardImportSummary();
    summary.cards.reserve(count);
    firstLineOfName_.clear();
    addedByLine_.clear();
    addedIDs_.clear();
    uids_.clear();
}

bool ABVCardImporter::importFile(const ABVCardFile& file, ABVCardImportSummary& summary,
                                 std::string* error, const Progress& progress) {
    const ABVCardMapper mapper(file.limits());
    begin(summary, file.count());
    size_t done = 0;
    // Cards are mapped a batch ahead, so that the book reads the stored people with the batch's
    // names in one go instead of one look-up (and one read transaction) a card.
    constexpr size_t kBatch = 1024;
    std::vector<ABVCardPerson> batch;
    // 2500 cards make batches starting at 0, 1024 and 2048, the last with 452 cards. In a write
    // session the save at the end of the loop body covers that short batch as well.
    for (size_t from = 0; from < file.cards().size(); from += kBatch) {
        if (!mapBatch(mapper, file.cards(), from, kBatch, batch, error))
            return false;
        for (const ABVCardPerson& card : batch) {
            if (!importCard(card, summary, error))
                return false;
            if (progress)
                progress(++done, file.count());
        }
        if (inSession_ && !saveBatch(error))
            return false;
    }
    return true;
}

bool ABVCardImporter::saveBatch(std::string* error) {
    ABAddressBookAddedIDs added;
    CFErrorRef failure;
    if (!ABAddressBookSaveInSession(book_, &added, &failure)) {
        if (error)
            *error = "the address book could not be saved: " + CFErrorCopyDescription(failure);
        return false;
    }
    // The book has let go of the batch's records; later cards find the contacts they made by
    // the identifiers the store gave them.
    for (const auto& [record, id] : added) {
        // Only records that importCard noted as added pass into addedIDs_. The pointers are then
        // dropped, because once a batch's records are freed a later record could reuse an address
        // and be taken for a contact this file made.
        if (addedByLine_.erase(record) != 0)
            addedIDs_.insert(id);
    }
    addedByLine_.clear();
    return true;
}

bool ABVCardImporter::mapBatch(const ABVCardMapper& mapper, const std::vector<ABVCardText>& cards,
                               size_t from, size_t count, std::vector<ABVCardPerson>& batch,
                               std::string* error) {
    batch.clear();
    std::vector<std::string> names;
    for (size_t i = from; i < cards.size() && i < from + count; ++i) {
        ABVCardPerson card;
        card.line = cards[i].line;
        card.person = mapper.personFromCard(cards[i], card.leftOut, &card.notes);
        // A card without a composite name adds nothing to look up but stays in the batch, so that
        // importCard can count it as skipped.
        if (auto name = ABRecordCopyCompositeName(card.person))
            names.push_back(std::move(*name));
        batch.push_back(std::move(card));
    }
    CFErrorRef failure;
    if (ABAddressBookPrefetchCompositeNames(book_, names, &failure))
        return true;
    if (error)
        *error = CFErrorCopyDescription(failure);
    return false;
}

bool ABVCardImporter::importPeople(const std::vector<ABVCardPerson>& people,
                                   ABVCardImportSummary& summary, std::string* error,
                                   const Progress& progress) {
    begin(summary, people.size());
    size_t done = 0;
    for (const ABVCardPerson& card : people) {
        if (!importCard(card, summary, error))
            return false;
        if (progress)
            progress(++done, people.size());
    }
    return true;
}

// Returns false only when the address book refuses something; a card skipped for want of a name is
// a success. A card enters summary.cards only once its outcome is settled, so after a refusal the
// summary ends with the card before it.
bool ABVCardImporter::importCard(const ABVCardPerson& read, ABVCardImportSummary& summary,
                                 std::string* error) {
    ABVCardImportCard card;
    card.line = read.line;
    card.leftOut = read.leftOut;
    card.notes = read.notes;
    const ABRecordRef& person = read.person;
    // Added before the name check, so the totals include what was left out of skipped cards.
    ABVCardLeftOutAdd(summary.leftOut, card.leftOut);
    const std::optional<std::string> name = ABRecordCopyCompositeName(person);
    card.name = name.value_or("");

    if (!ABImportableContact(person)) {
        card.outcome = ABImportOutcome::SkippedNoName;
        ++summary.skippedNoName;
        summary.cards.push_back(std::move(card));
        return true;
    }
    const auto [first, isFirst] = firstLineOfName_.emplace(*name, card.line);
    if (!isFirst)
        card.sameNameAsLine = first->second;

    const auto failed = [&](const ABPersonMergeFailure& failure) {
        if (error)
            *error = "the card on line " + std::to_string(card.line) + " (" + card.name +
                     "): " + mergeFailureText(failure.error, failure.property);
        return false;
    };
    ABRecordRef existing;
    ABPersonMergeFailure failure;
    if (!ABPersonFindExisting(book_, person, existing, &failure.error))
        return failed(failure);

    // A contact this file made, merged with a card of other details, would lose some of one or
    // the other: tried on a copy first, and the card added apart when it would.
    ImportMode mode = mode_;
    // Contacts still held from this run are known by pointer, those written by earlier batches by
    // identifier. A contact that was in the book before the import matches neither and is merged
    // in the chosen mode without a trial.
    const bool made = existing && (addedByLine_.count(existing.get()) != 0 ||
                                   addedIDs_.count(ABRecordGetRecordID(existing)) != 0);
    if (made && mode != ImportMode::NewContact) {
        const ABRecordRef trial = ABPersonCopyOf(existing);
        ABPersonMergeFailure ignored;
        // Details are compared both ways. If the earlier card says "Cook" and this one "Baker" in
        // a field with room for one value, a merge that keeps "Cook" fails the first test and one
        // that takes "Baker" fails the second; either way this card is added apart. A trial that
        // fails decides nothing, and the real merge below reports any refusal.
        if (ABPersonMergeInto(person, trial, mode == ImportMode::UpdateExisting, &ignored)) {
            const ABPersonState merged = ABPersonState::of(trial);
            if (!ABDetailsNotIn(ABPersonState::of(person), merged).empty() ||
                !ABDetailsNotIn(ABPersonState::of(existing), merged).empty()) {
                mode = ImportMode::NewContact;
                card.addedApart = true;
            }
        }
    }

    // A UID names one contact: one that an earlier card of the file gave a contact is not given
    // to a second one, which gets a new one (ABPersonMerge does the same for the contact matched).
    const std::string uid = ABPersonCopyUID(person);
    // Worked out after the trial, which may have switched this card to NewContact.
    const bool addition = !existing || mode == ImportMode::NewContact;
    if (!uid.empty() && addition && uids_.count(uid) &&
        !ABPersonSetUID(person, ABVCardNewUID(), &failure.error))
        return failed(failure);

    ABPersonMergeOutcome outcome = ABPersonMergeOutcome::Added;
    if (!ABPersonMerge(book_, person, existing, mode, &outcome, &failure))
        return failed(failure);
    if (outcome == ABPersonMergeOutcome::Added) {
        card.outcome = ABImportOutcome::Added;
        ++summary.added;
        addedByLine_.emplace(person.get(), card.line);
        // Read again after the merge, since the person may by now carry a new UID instead of the
        // one it came with.
        if (const std::string given = ABPersonCopyUID(person); !given.empty())
            uids_.insert(given);
    } else {
        // Compared after the merge, so this lists what the contact still lacks from the card,
        // whether it was updated or left unchanged.
        card.notTaken = ABDetailsNotIn(ABPersonState::of(person), ABPersonState::of(existing));
        if (outcome == ABPersonMergeOutcome::Unchanged) {
            card.outcome = ABImportOutcome::Unchanged;
            ++summary.unchanged;
        } else {
            card.outcome = ABImportOutcome::Updated;
            ++summary.updated;
        }
        if (const std::string given = ABPersonCopyUID(existing); !given.empty())
            uids_.insert(given);
    }
    summary.cards.push_back(std::move(card));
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

// On false the summary may still hold counts for the cards merged before the refusal, so it
// doesn't describe what the book contains.
bool ABVCardImporter::importAndSave(const ABVCardFile& file, ABVCardImportSummary& summary,
                                    std::string* error, const Progress& progress) {
    const auto import = [&](std::string* refused) {
        return importFile(file, summary, refused, progress);
    };
    if (!ABAddressBookCanWriteInSession(book_))
        return saveWithRetry(import, error);
    // In a write session: each batch is written as it is merged and let go, so that a large file
    // is never held whole, and nobody else writes the book until the commit, so that nothing the
    // merge read can go stale (no retries). Still all or nothing: a refusal abandons it all.
    const auto refuse = [&](const CFErrorRef& failure) {
        if (error)
            *error = "the address book could not be saved: " + CFErrorCopyDescription(failure);
        return false;
    };
    CFErrorRef failure;
    // Writing into a damaged book would seem to work and leave it worse.
    if (!ABAddressBookCheckIntegrity(book_, &failure) ||
        !ABAddressBookBeginWriteSession(book_, &failure))
        return refuse(failure);
    // Set only while the import runs, as it is what makes importFile write each batch. It is
    // cleared before either way out, so a later importFile on this importer holds its changes
    // unsaved again.
    inSession_ = true;
    std::string refused;
    const bool imported = import(&refused);
    inSession_ = false;
    if (!imported) {
        ABAddressBookAbandonWriteSession(book_);
        if (error)
            *error = refused;
        return false;
    }
    if (!ABAddressBookCommitWriteSession(book_, &failure))
        return refuse(failure);
    return true;
}

// Takes no write session even where the store has them, so contacts made here are recognised by
// pointer alone.
bool ABVCardImporter::importPeopleAndSave(const std::vector<ABVCardPerson>& people,
                                          ABVCardImportSummary& summary, std::string* error,
                                          const Progress& progress) {
    return saveWithRetry(
        [&](std::string* refused) { return importPeople(people, summary, refused, progress); },
        error);
}

// A refused import leaves its message in refused and not in failure. That text, which can name the
// card and its line, is therefore preferred, and failure is used only when the import itself gave
// no reason.
bool ABVCardImporter::saveWithRetry(const std::function<bool(std::string*)>& import,
                                    std::string* error) {
    std::string refused;
    ABPersonMergeFailure failure;
    if (ABPersonSaveWithRetry(
            book_, [&](int, ABPersonMergeFailure*) { return import(&refused); }, &failure)) {
        return true;
    }
    if (error)
        *error = refused.empty() ? "the address book could not be saved: " +
                                       CFErrorCopyDescription(failure.error)
                                 : refused;
    return false;
}
