/*
 * Answers which groups of details a person has, and finds entries in a multi-value. The label
 * tests sort a single label into general, work, home, private or other; they are passed as
 * functions to ABHasLabel(), which tries them on the entries of one property, and
 * ABHasMultiPropertiesWithLabel() repeats that over the multi-valued properties. The group
 * questions build on this and some add single-valued properties, which have no label to test.
 * Nothing here changes the person or keeps state between calls.
 */
#include "Classes/ABUtilities.h"

#include <initializer_list>
#include <string_view>

namespace {

// Compares the whole text exactly, case included. An entry without a label matches no list.
bool isOneOf(const ABLabel& label, std::initializer_list<std::string_view> labels) {
    if (!label)
        return false;
    for (std::string_view candidate : labels) {
        if (*label == candidate)
            return true;
    }
    return false;
}

bool hasValue(const ABRecordRef& person, ABPropertyID property) {
    return ABRecordCopyValue(person, property).hasValue();
}

}  // namespace

bool ABGeneralLabel(const ABLabel& label) {
    return isOneOf(label, {kABPersonPhoneMobileLabel, kABPersonPhoneMainLabel,
                           kABPersonPhonePagerLabel, kABPersonHomePageLabel});
}

// Manager and assistant count as work although they label related names, so a contact with just an
// assistant entered has work details.
bool ABWorkLabel(const ABLabel& label) {
    return isOneOf(label, {kABWorkLabel, kABPersonPhoneWorkFAXLabel, kABPersonManagerLabel,
                           kABPersonAssistantLabel});
}

bool ABHomeLabel(const ABLabel& label) {
    return isOneOf(label, {kABHomeLabel, kABPersonPhoneHomeFAXLabel});
}

bool ABPrivateLabel(const ABLabel& label) {
    return isOneOf(label, {kABPersonMotherLabel, kABPersonFatherLabel, kABPersonParentLabel,
                           kABPersonSisterLabel, kABPersonBrotherLabel, kABPersonChildLabel,
                           kABPersonFriendLabel, kABPersonSpouseLabel, kABPersonPartnerLabel,
                           kABPersonAnniversaryLabel});
}

// Defined as whatever the four tests above reject, so custom labels and entries without a label
// land here. A label added to one of those lists leaves this group by itself.
bool ABOtherLabel(const ABLabel& label) {
    return !ABGeneralLabel(label) && !ABWorkLabel(label) && !ABHomeLabel(label) &&
           !ABPrivateLabel(label);
}

// Stops at the first entry that passes. The test may be handed an absent label, so it must cope
// with one; a property without a multi-value answers false.
bool ABHasLabel(ABLabelTest test, ABPropertyID property, const ABRecordRef& person) {
    const ABMultiValueRef multi = ABRecordCopyValue(person, property).asMultiValue();
    if (!multi)
        return false;
    const CFIndex count = ABMultiValueGetCount(multi);
    for (CFIndex i = 0; i < count; ++i) {
        if (test(ABMultiValueCopyLabelAtIndex(multi, i)))
            return true;
    }
    return false;
}

// Lists the multi-valued properties by hand. A new one must be added here too, or its entries
// count towards no group.
bool ABHasMultiPropertiesWithLabel(ABLabelTest test, const ABRecordRef& person) {
    for (ABPropertyID property :
         {kABPersonEmailProperty, kABPersonPhoneProperty, kABPersonAddressProperty,
          kABPersonRelatedNamesProperty, kABPersonURLProperty, kABPersonInstantMessageProperty,
          kABPersonDateProperty}) {
        if (ABHasLabel(test, property, person))
            return true;
    }
    return false;
}

// Organization, job title and department carry no label and count as work by their mere presence.
bool ABHasWorkProperties(const ABRecordRef& person) {
    return ABHasMultiPropertiesWithLabel(ABWorkLabel, person) ||
           hasValue(person, kABPersonOrganizationProperty) ||
           hasValue(person, kABPersonJobTitleProperty) ||
           hasValue(person, kABPersonDepartmentProperty);
}

bool ABHasHomeProperties(const ABRecordRef& person) {
    return ABHasMultiPropertiesWithLabel(ABHomeLabel, person);
}

// Birthday and nickname belong to this group whatever labels the other entries have.
bool ABHasPrivateProperties(const ABRecordRef& person) {
    return ABHasMultiPropertiesWithLabel(ABPrivateLabel, person) ||
           hasValue(person, kABPersonBirthdayProperty) ||
           hasValue(person, kABPersonNicknameProperty);
}

bool ABHasOtherProperties(const ABRecordRef& person) {
    return ABHasMultiPropertiesWithLabel(ABOtherLabel, person);
}

bool ABHasImage(const ABRecordRef& person) {
    return ABPersonHasImageData(person);
}

bool ABHasNotes(const ABRecordRef& person) {
    return hasValue(person, kABPersonNoteProperty);
}

// Returns the first index at or after start where both label and value match, or -1. A null value
// matches any value, while an absent label matches only entries without one. To find every match,
// pass the last result plus one: with labels home, work, home, a search for home from 0 gives 0,
// from 1 gives 2 and from 3 gives -1.
CFIndex ABMultiFind(const ABMultiValueRef& multiValue, const ABLabel& label, const Value& value,
                    CFIndex start) {
    const CFIndex count = ABMultiValueGetCount(multiValue);
    // A negative start is read as 0; one at or past the count skips the loop and gives -1.
    for (CFIndex i = start < 0 ? 0 : start; i < count; ++i) {
        if (ABMultiValueCopyLabelAtIndex(multiValue, i) != label)
            continue;
        if (value.isNull() || CFEqual(ABMultiValueCopyValueAtIndex(multiValue, i), value)) {
            return i;
        }
    }
    return -1;
}

CFIndex ABMultiFindLabel(const ABMultiValueRef& multiValue, const ABLabel& label, CFIndex start) {
    return ABMultiFind(multiValue, label, Value(), start);
}
