#include "Classes/ABVCardImporter.h"

#include <array>
#include <optional>

#include "Classes/MyHelpers.h"
#include "Foundation/NSObject.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"

namespace {

// Every value and the picture of a record, to tell whether a merge changed it.
struct RecordState {
    std::array<Value, kABPersonPropertyCount> values;
    std::optional<NSData> image;

    static RecordState of(const ABRecordRef& record) {
        RecordState state;
        for (ABPropertyID p = 0; p < kABPersonPropertyCount; ++p)
            state.values[static_cast<size_t>(p)] = ABRecordCopyValue(record, p);
        state.image = ABPersonCopyImageData(record);
        return state;
    }
    // Values compare deeply (CFEqual).
    friend bool operator==(const RecordState&, const RecordState&) = default;
};

// The text of the newest error alert, which the screen raised for the refusal just seen.
std::string lastErrorAlert() {
    const auto& alerts = UIApplication::sharedApplication()->alerts();
    for (auto alert = alerts.rbegin(); alert != alerts.rend(); ++alert) {
        if ((*alert)->title() == std::optional<std::string>(std::string(kErrorAlertTitle)))
            return (*alert)->message().value_or("");
    }
    return "the address book refused the change";
}

std::shared_ptr<UITableViewCell> modeCell(const ReceiveContactViewController& screen,
                                          ReceiveContactViewController::ImportMode mode) {
    switch (mode) {
        case ReceiveContactViewController::ImportMode::UpdateExisting:
            return screen.cellPreferReceived();
        case ReceiveContactViewController::ImportMode::NewContact:
            return screen.cellNewContact();
        case ReceiveContactViewController::ImportMode::MissingDetailsOnly:
            break;
    }
    return screen.cellPreferExisting();
}

}  // namespace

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
    // Cards are mapped a batch ahead, so that the book reads the stored people with the batch's
    // names in one go instead of one look-up (and one read transaction) a card.
    constexpr size_t kBatch = 1024;
    std::vector<MappedCard> batch;
    size_t batchStart = 0, inBatch = 0;
    for (const ABVCardText& text : file.cards()) {
        if (inBatch == batch.size()) {
            batchStart += batch.size();
            if (!mapBatch(mapper, file.cards(), batchStart, kBatch, batch, error))
                return false;
            inBatch = 0;
        }
        MappedCard& mapped = batch[inBatch++];
        ABVCardImportCard card;
        card.line = text.line;
        card.leftOut = std::move(mapped.leftOut);
        const ABRecordRef person = std::move(mapped.person);
        ABVCardLeftOutAdd(summary.leftOut, card.leftOut);
        const std::optional<std::string> name = ABRecordCopyCompositeName(person);
        card.name = name.value_or("");

        if (!name) {
            // Without a name nothing can match it, and it would show as an empty contact.
            card.outcome = ABVCardImportCard::Outcome::SkippedNoName;
            ++summary.skippedNoName;
        } else {
            // The receive screen over this importer's book: its match, its mode rows, its merge.
            auto screen = make<ReceiveContactViewController>(
                [&](ReceiveContactViewController& s) { return s.initWithPerson(person, book_); });
            if (!screen) {
                if (error)
                    *error = "the card on line " + std::to_string(text.line) + " (" + card.name +
                             ") could not be shown for import";
                return false;
            }
            screen->tableCellSelected(modeCell(*screen, mode_), 0);
            const ABRecordRef existing = screen->existing();
            std::optional<RecordState> before;
            if (existing)
                before = RecordState::of(existing);
            bool addition = false;
            if (!screen->applyImport(&addition)) {
                if (error)
                    *error = "the card on line " + std::to_string(text.line) + " (" + card.name +
                             "): " + lastErrorAlert();
                return false;
            }
            if (addition) {
                card.outcome = ABVCardImportCard::Outcome::Added;
                ++summary.added;
            } else if (RecordState::of(existing) == *before) {
                card.outcome = ABVCardImportCard::Outcome::Unchanged;
                ++summary.unchanged;
            } else {
                card.outcome = ABVCardImportCard::Outcome::Updated;
                ++summary.updated;
            }
        }
        summary.cards.push_back(std::move(card));
        if (progress)
            progress(++done, file.count());
    }
    return true;
}

bool ABVCardImporter::mapBatch(const ABVCardMapper& mapper, const std::vector<ABVCardText>& cards,
                               size_t from, size_t count, std::vector<MappedCard>& batch,
                               std::string* error) {
    batch.clear();
    std::vector<std::string> names;
    for (size_t i = from; i < cards.size() && i < from + count; ++i) {
        MappedCard mapped;
        mapped.person = mapper.personFromCard(cards[i], mapped.leftOut);
        if (auto name = ABRecordCopyCompositeName(mapped.person))
            names.push_back(std::move(*name));
        batch.push_back(std::move(mapped));
    }
    CFErrorRef failure;
    if (ABAddressBookPrefetchCompositeNames(book_, names, &failure))
        return true;
    if (error)
        *error = CFErrorCopyDescription(failure);
    return false;
}

bool ABVCardImporter::save(std::string* error) {
    CFErrorRef failure;
    if (ABAddressBookSave(book_, &failure))
        return true;
    if (error)
        *error = CFErrorCopyDescription(failure);
    return false;
}
