/*
 * Compares and copies person records property by property, to tell what an import did to a contact
 * and which details were lost on the way. ABPersonState::of takes a snapshot of a record,
 * ABDetailsNotIn counts what one snapshot has and another lacks, and ABDetailsList turns those
 * counts into text. Properties are visited by number from 0 up to kABPersonPropertyCount, so that
 * constant has to cover every property that should be compared or copied.
 */
#include "Classes/ABImportOutcome.h"

#include "Classes/ABUtilities.h"
#include "Foundation/MultiValue.h"

namespace {

// The vCard property each value of a record is written as.
const char* vcardNameOf(ABPropertyID property) {
    switch (property) {
        // Several properties may share one name, and their counts then add up: a missing first
        // name and a missing last name give N a count of 2.
        case kABPersonFirstNameProperty:
        case kABPersonLastNameProperty:
        case kABPersonMiddleNameProperty:
        case kABPersonPrefixProperty:
        case kABPersonSuffixProperty:
            return "N";
        case kABPersonNicknameProperty:
            return "NICKNAME";
        case kABPersonFirstNamePhoneticProperty:
            return "X-PHONETIC-FIRST-NAME";
        case kABPersonLastNamePhoneticProperty:
            return "X-PHONETIC-LAST-NAME";
        case kABPersonMiddleNamePhoneticProperty:
            return "X-PHONETIC-MIDDLE-NAME";
        case kABPersonOrganizationProperty:
        case kABPersonDepartmentProperty:
            return "ORG";
        case kABPersonJobTitleProperty:
            return "TITLE";
        case kABPersonEmailProperty:
            return "EMAIL";
        case kABPersonBirthdayProperty:
            return "BDAY";
        case kABPersonNoteProperty:
            return "NOTE";
        case kABPersonAddressProperty:
            return "ADR";
        case kABPersonDateProperty:
            return "X-ABDATE";
        case kABPersonKindProperty:
            return "X-ABShowAs";
        case kABPersonPhoneProperty:
            return "TEL";
        case kABPersonInstantMessageProperty:
            return "IMPP";
        case kABPersonURLProperty:
            return "URL";
        case kABPersonRelatedNamesProperty:
            return "X-ABRELATEDNAMES";
        default:
            break;
    }
    return "X-UNKNOWN";
}

}  // namespace

const char* ABImportOutcomeWord(ABImportOutcome outcome) {
    switch (outcome) {
        case ABImportOutcome::Added:
            return "added";
        case ABImportOutcome::Updated:
            return "updated";
        case ABImportOutcome::Unchanged:
            return "unchanged";
        // Leaves the switch for the return below, which also answers for a value outside the
        // enumeration.
        case ABImportOutcome::SkippedNoName:
            break;
    }
    return "skipped: no name";
}

bool ABImportableContact(const ABRecordRef& person) {
    // The null test comes first, so the name is asked only of a real record.
    return person && ABRecordCopyCompositeName(person).has_value();
}

ABPersonState ABPersonState::of(const ABRecordRef& record) {
    ABPersonState state;
    for (ABPropertyID p = 0; p < kABPersonPropertyCount; ++p)
        state.values[static_cast<size_t>(p)] = ABRecordCopyValue(record, p);
    state.image = ABPersonCopyImageData(record);
    return state;
}

// Works in one direction: what only `to` holds is not counted. Swap the arguments to learn what
// was gained.
ABVCardLeftOut ABDetailsNotIn(const ABPersonState& from, const ABPersonState& to) {
    ABVCardLeftOut missing;
    for (ABPropertyID p = 0; p < kABPersonPropertyCount; ++p) {
        const Value& value = from.values[static_cast<size_t>(p)];
        const Value& other = to.values[static_cast<size_t>(p)];
        if (value.isNull())
            continue;
        if (const ABMultiValueRef list = value.asMultiValue()) {
            const ABMultiValueRef otherList = other.asMultiValue();
            for (CFIndex i = 0; i < ABMultiValueGetCount(list); ++i) {
                // A negative result means not found. Label and value are looked up together, so
                // the same number under another label counts as missing. Two equal entries are
                // both satisfied by a single match, and without a list on the other side every
                // entry counts: three phones give TEL 3.
                if (!otherList || ABMultiFind(otherList, ABMultiValueCopyLabelAtIndex(list, i),
                                              ABMultiValueCopyValueAtIndex(list, i), 0) < 0)
                    ++missing[vcardNameOf(p)];
            }
        } else if (!CFEqual(value, other)) {
            // A single value that was replaced counts just like one that is absent.
            ++missing[vcardNameOf(p)];
        }
    }
    // A picture that differs counts as missing, as does one that is gone; a record without a
    // picture loses nothing.
    if (from.image && from.image != to.image)
        ++missing["PHOTO"];
    return missing;
}

std::string ABDetailsList(const ABVCardLeftOut& details) {
    std::string text;
    for (const auto& [name, count] : details) {
        if (!text.empty())
            text += ", ";
        text += name;
        // The count is written only from two up, so a lone detail shows as its bare name.
        if (count > 1)
            text += " (" + std::to_string(count) + ")";
    }
    return text;
}

ABRecordRef ABPersonCopyOf(const ABRecordRef& record) {
    ABRecordRef copy = ABPersonCreate();
    // Refusals are dropped: a value the new record does not take is left out and the copying goes
    // on. A caller that has to know can compare the two records' states with ABDetailsNotIn.
    CFErrorRef ignored;
    for (ABPropertyID p = 0; p < kABPersonPropertyCount; ++p) {
        const Value value = ABRecordCopyValue(record, p);
        if (!value.isNull())
            (void)ABRecordSetValue(copy, p, value, &ignored);
    }
    if (const std::optional<NSData> image = ABPersonCopyImageData(record))
        (void)ABPersonSetImageData(copy, *image, &ignored);
    return copy;
}
