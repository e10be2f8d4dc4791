/*
 * Makes a reduced copy of a contact from a set of include switches, and keeps those switches and a
 * sent count in the user defaults. ABCreateFilteredPerson walks a fixed table of steps; each step
 * reads from the source record and writes to the copy through the ABFilteredCopyWrites object it
 * is given. The first refused write ends the copy and is reported through ABFilterFailure.
 * ABLoadIncludeFlags and ABSaveIncludeFlags read and store the switches around that.
 */
#include "Classes/ABPersonFilter.h"

#include <string_view>
#include <utility>

#include "Classes/ABUtilities.h"

bool boolForKey(NSUserDefaults& defaults, std::string_view key, bool withDefault) {
    // A missing key has to be told apart from a stored false: a switch the user turned off stays
    // off even when its default is on.
    if (defaults.objectForKey(key).isNull())
        return withDefault;
    return defaults.boolForKey(key);
}

namespace {

// Answers false so that a step can report and leave in one statement. A caller that passes no
// failure object simply gets no details.
bool refused(ABFilterFailure* failure, CFErrorRef error, std::optional<ABPropertyID> property) {
    if (failure)
        *failure = {std::move(error), property};
    return false;
}

}  // namespace

ABIncludeFlags ABLoadIncludeFlags(NSUserDefaults& defaults) {
    // The defaults come from ABIncludeFlags itself, so they are stated in one place.
    const ABIncludeFlags fallback;
    ABIncludeFlags flags;
    flags.workDetails = boolForKey(defaults, kIncludeWorkDetailsKey, fallback.workDetails);
    flags.homeDetails = boolForKey(defaults, kIncludeHomeDetailsKey, fallback.homeDetails);
    flags.otherDetails = boolForKey(defaults, kIncludeOtherDetailsKey, fallback.otherDetails);
    flags.privateDetails = boolForKey(defaults, kIncludePrivateDetailsKey, fallback.privateDetails);
    flags.image = boolForKey(defaults, kIncludeImageKey, fallback.image);
    flags.notes = boolForKey(defaults, kIncludeNotesKey, fallback.notes);
    return flags;
}

bool ABSaveIncludeFlags(NSUserDefaults& defaults, const ABRecordRef& person,
                        const ABIncludeFlags& flags, CFErrorRef* error) {
    // A group the contact lacks had its switch disabled: its stored value stays as it was.
    const std::pair<bool (*)(const ABRecordRef&), std::pair<bool, std::string_view>> stored[] = {
        {ABHasWorkProperties, {flags.workDetails, kIncludeWorkDetailsKey}},
        {ABHasHomeProperties, {flags.homeDetails, kIncludeHomeDetailsKey}},
        {ABHasOtherProperties, {flags.otherDetails, kIncludeOtherDetailsKey}},
        {ABHasPrivateProperties, {flags.privateDetails, kIncludePrivateDetailsKey}},
        {ABHasImage, {flags.image, kIncludeImageKey}},
        {ABHasNotes, {flags.notes, kIncludeNotesKey}},
    };
    // In each pair the first member is the value and the second its key. For a contact without a
    // picture the image switch is therefore not written. The first failed write returns at once:
    // switches already stored stay stored, and the sent count is not raised.
    for (const auto& [has, flag] : stored) {
        if (has(person) && !defaults.setBool(flag.first, flag.second, error))
            return false;
    }
    // One atomic read-add-store: two sends at once both count.
    return defaults.incrementIntegerForKey(kSentCountKey, error);
}

bool ABFilteredCopyWrites::writeValue(const ABRecordRef& target, ABPropertyID property,
                                      const Value& value, CFErrorRef* error) {
    return ABRecordSetValue(target, property, value, error);
}

bool ABFilteredCopyWrites::writeImage(const ABRecordRef& target, const NSData& image,
                                      CFErrorRef* error) {
    return ABPersonSetImageData(target, image, error);
}

// An absent value counts as success and writes nothing, so false always means a refused write.
bool ABFilterCopyProperty(ABPropertyID property, const ABRecordRef& from, const ABRecordRef& to,
                          ABFilteredCopyWrites& writes, ABFilterFailure* failure) {
    const Value value = ABRecordCopyValue(from, property);
    if (value.isNull())
        return true;
    CFErrorRef error;
    if (!writes.writeValue(to, property, value, &error))
        return refused(failure, std::move(error), property);
    return true;
}

bool ABFilterCopyMultiProperty(ABPropertyID property, const ABRecordRef& from,
                               const ABRecordRef& to, const ABIncludeFlags& flags,
                               ABFilteredCopyWrites& writes, ABFilterFailure* failure) {
    const Value value = ABRecordCopyValue(from, property);
    const ABMultiValueRef source = value.asMultiValue();
    // Covers both an absent property and a value that is not a list; neither is a failure.
    if (!source)
        return true;
    ABMutableMultiValueRef kept = ABMultiValueCreateMutable(ABMultiValueGetPropertyType(source));
    const CFIndex count = ABMultiValueGetCount(source);
    for (CFIndex i = 0; i < count; ++i) {
        const ABLabel label = ABMultiValueCopyLabelAtIndex(source, i);
        // An entry is dropped as soon as one switched-off group claims its label, even if another
        // group that is on would claim it too. An entry no switched-off group claims is kept. With
        // work off and home on, a work and a home phone leave just the home phone.
        if (!flags.workDetails && ABWorkLabel(label))
            continue;
        if (!flags.homeDetails && ABHomeLabel(label))
            continue;
        if (!flags.privateDetails && ABPrivateLabel(label))
            continue;
        if (!flags.otherDetails && ABOtherLabel(label))
            continue;
        std::optional<std::string_view> labelText;
        // The view borrows the text held by label, so label has to live until the entry has been
        // added.
        if (label)
            labelText = *label;
        ABMultiValueAddValueAndLabel(kept, ABMultiValueCopyValueAtIndex(source, i), labelText,
                                     nullptr);
    }
    // An empty list is never written: the property stays absent.
    if (ABMultiValueGetCount(kept) == 0)
        return true;
    CFErrorRef error;
    if (!writes.writeValue(to, property, Value(ABMultiValueRef(kept)), &error))
        return refused(failure, std::move(error), property);
    return true;
}

bool ABFilterCopyImage(const ABRecordRef& from, const ABRecordRef& to, ABFilteredCopyWrites& writes,
                       ABFilterFailure* failure) {
    const std::optional<NSData> image = ABPersonCopyImageData(from);
    if (!image)
        return true;
    CFErrorRef error;
    // No property is named in the failure, which is how a refused picture is told from a refused
    // value.
    if (!writes.writeImage(to, *image, &error))
        return refused(failure, std::move(error), std::nullopt);
    return true;
}

ABRecordRef ABCreateFilteredPerson(const ABRecordRef& person, const ABIncludeFlags& flags,
                                   ABFilteredCopyWrites& writes, ABFilterFailure* failure) {
    enum class Copy { Property, MultiProperty, Image };
    struct Step {
        Copy copy;
        // Not used by the picture step, which carries kABPropertyInvalidID.
        ABPropertyID property;
        // The flag the step depends on; none for a step that always runs.
        bool ABIncludeFlags::*flag;
    };
    // Steps run from top to bottom, so the failure reported is that of the earliest refused row. A
    // property without a row is never copied, so a new one has to be added here. The list rows
    // have no flag because ABFilterCopyMultiProperty applies the switches to each entry by its
    // label.
    static const Step kSteps[] = {
        {Copy::Property, kABPersonKindProperty, nullptr},
        {Copy::Property, kABPersonFirstNameProperty, nullptr},
        {Copy::Property, kABPersonLastNameProperty, nullptr},
        {Copy::Property, kABPersonMiddleNameProperty, nullptr},
        {Copy::Property, kABPersonPrefixProperty, nullptr},
        {Copy::Property, kABPersonSuffixProperty, nullptr},
        {Copy::Property, kABPersonFirstNamePhoneticProperty, nullptr},
        {Copy::Property, kABPersonLastNamePhoneticProperty, nullptr},
        {Copy::Property, kABPersonMiddleNamePhoneticProperty, nullptr},
        {Copy::Property, kABPersonOrganizationProperty, &ABIncludeFlags::workDetails},
        {Copy::Property, kABPersonJobTitleProperty, &ABIncludeFlags::workDetails},
        {Copy::Property, kABPersonDepartmentProperty, &ABIncludeFlags::workDetails},
        {Copy::MultiProperty, kABPersonEmailProperty, nullptr},
        {Copy::MultiProperty, kABPersonPhoneProperty, nullptr},
        {Copy::MultiProperty, kABPersonAddressProperty, nullptr},
        {Copy::MultiProperty, kABPersonRelatedNamesProperty, nullptr},
        {Copy::MultiProperty, kABPersonURLProperty, nullptr},
        {Copy::MultiProperty, kABPersonInstantMessageProperty, nullptr},
        {Copy::MultiProperty, kABPersonDateProperty, nullptr},
        {Copy::Image, kABPropertyInvalidID, &ABIncludeFlags::image},
        {Copy::Property, kABPersonNoteProperty, &ABIncludeFlags::notes},
        {Copy::Property, kABPersonBirthdayProperty, &ABIncludeFlags::privateDetails},
        {Copy::Property, kABPersonNicknameProperty, &ABIncludeFlags::privateDetails},
    };
    // Null here comes without a failure being filled in, unlike the null after a refused write.
    if (!person)
        return nullptr;
    ABRecordRef copy = ABPersonCreate();
    for (const Step& step : kSteps) {
        // The flag is a pointer to a member, read from the flags passed in; the test for null
        // comes first because rows that always run have none.
        if (step.flag && !(flags.*step.flag))
            continue;
        bool copied = true;
        switch (step.copy) {
            case Copy::Property:
                copied = ABFilterCopyProperty(step.property, person, copy, writes, failure);
                break;
            case Copy::MultiProperty:
                copied =
                    ABFilterCopyMultiProperty(step.property, person, copy, flags, writes, failure);
                break;
            case Copy::Image:
                copied = ABFilterCopyImage(person, copy, writes, failure);
                break;
        }
        // The rest is skipped after the first refusal.
        if (!copied)
            return nullptr;
    }
    return copy;
}
