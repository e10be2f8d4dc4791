/*
 * Holds the rules that decide which values a person may hold and how a person is named. A constant
 * table gives each property's type and name; ABCheckValueForProperty looks a property up there,
 * tests the value against the type and, for a multi-value, tests entry after entry. Refusals are
 * put into words by the helpers at the top. ABCompositeNameOf derives the display name from the
 * stored values alone, and ABPropertyAffectsCompositeName tells when a name derived earlier has to
 * be derived again.
 */
#include "AddressBook/ABPersonData.h"

#include <cmath>
#include <cstring>

#include "Foundation/MultiValue.h"

namespace {

// Indexed by property identifier; the identifiers run from 0 without gaps.
constexpr ABPropertyInfo kProperties[kABPersonPropertyCount] = {
    {kABPersonFirstNameProperty, kABStringPropertyType, "kABPersonFirstNameProperty"},
    {kABPersonLastNameProperty, kABStringPropertyType, "kABPersonLastNameProperty"},
    {kABPersonMiddleNameProperty, kABStringPropertyType, "kABPersonMiddleNameProperty"},
    {kABPersonPrefixProperty, kABStringPropertyType, "kABPersonPrefixProperty"},
    {kABPersonSuffixProperty, kABStringPropertyType, "kABPersonSuffixProperty"},
    {kABPersonNicknameProperty, kABStringPropertyType, "kABPersonNicknameProperty"},
    {kABPersonFirstNamePhoneticProperty, kABStringPropertyType,
     "kABPersonFirstNamePhoneticProperty"},
    {kABPersonLastNamePhoneticProperty, kABStringPropertyType, "kABPersonLastNamePhoneticProperty"},
    {kABPersonMiddleNamePhoneticProperty, kABStringPropertyType,
     "kABPersonMiddleNamePhoneticProperty"},
    {kABPersonOrganizationProperty, kABStringPropertyType, "kABPersonOrganizationProperty"},
    {kABPersonJobTitleProperty, kABStringPropertyType, "kABPersonJobTitleProperty"},
    {kABPersonDepartmentProperty, kABStringPropertyType, "kABPersonDepartmentProperty"},
    {kABPersonEmailProperty, kABMultiStringPropertyType, "kABPersonEmailProperty"},
    {kABPersonBirthdayProperty, kABDateTimePropertyType, "kABPersonBirthdayProperty"},
    {kABPersonNoteProperty, kABStringPropertyType, "kABPersonNoteProperty"},
    {kABPersonAddressProperty, kABMultiDictionaryPropertyType, "kABPersonAddressProperty"},
    {kABPersonDateProperty, kABMultiDateTimePropertyType, "kABPersonDateProperty"},
    {kABPersonKindProperty, kABIntegerPropertyType, "kABPersonKindProperty"},
    {kABPersonPhoneProperty, kABMultiStringPropertyType, "kABPersonPhoneProperty"},
    {kABPersonInstantMessageProperty, kABMultiDictionaryPropertyType,
     "kABPersonInstantMessageProperty"},
    {kABPersonURLProperty, kABMultiStringPropertyType, "kABPersonURLProperty"},
    {kABPersonRelatedNamesProperty, kABMultiStringPropertyType, "kABPersonRelatedNamesProperty"},
};

// Completes the words "expected ..." in refuse's message; a type without a case here reads as
// "nothing".
const char* expectedKind(ABPropertyType type) {
    switch (type) {
        case kABStringPropertyType:
            return "a text";
        case kABIntegerPropertyType:
            return "an integer";
        case kABDateTimePropertyType:
            return "a date";
        case kABMultiStringPropertyType:
            return "a multi-value of texts";
        case kABMultiDateTimePropertyType:
            return "a multi-value of dates";
        case kABMultiDictionaryPropertyType:
            return "a multi-value of dictionaries of texts";
    }
    return "nothing";
}

// Each phrase must read well after both "got" and "is", since the message for a whole value uses
// the first and the one for an entry uses the second.
std::string kindOf(const Value& value) {
    // A date that is not a number is a date in name only: the store could not keep it.
    if (const NSDate* date = value.asDate();
        date && std::isnan(date->timeIntervalSinceReferenceDate))
        return "a date that is not a number";
    return Value::kindName(value.kind());
}

// "Wrong kind of value for kABPersonBirthdayProperty: expected a date, but got text".
bool refuse(const ABPropertyInfo& info, const std::string& found, CFErrorRef* error) {
    CFErrorSet(error, kABAddressBookErrorDomain, kABInvalidValueError,
               "Wrong kind of value for " + std::string(info.name) + ": expected " +
                   expectedKind(info.type) + ", but " + found);
    // The constant false lets a check refuse and return in a single expression.
    return false;
}

// SQLite stores a NaN as NULL, so a NaN birthday would come back unset and a NaN entry would make
// the loaded book count as damaged. Infinite dates pass.
bool isDate(const Value& value) {
    const NSDate* date = value.asDate();
    return date && !std::isnan(date->timeIntervalSinceReferenceDate);
}

// The entry rule of a multi-valued type; on refusal `why` says what the entry holds.
bool entryFits(ABPropertyType type, const Value& value, std::string& why) {
    switch (type) {
        case kABMultiStringPropertyType:
            if (value.asText())
                return true;
            why = kindOf(value);
            return false;
        case kABMultiDateTimePropertyType:
            if (isDate(value))
                return true;
            why = kindOf(value);
            return false;
        case kABMultiDictionaryPropertyType: {
            const Value::Dictionary* dictionary = value.asDictionary();
            if (!dictionary) {
                why = kindOf(value);
                return false;
            }
            // One key with something other than a text refuses the whole dictionary, and an empty
            // dictionary passes. The store's writeDetails depends on this: it dereferences each
            // value's text without testing it.
            for (const auto& [key, entry] : *dictionary) {
                if (!entry.asText()) {
                    why = "a dictionary holding " + kindOf(entry) + " under the key \"" +
                          key.str() + "\"";
                    return false;
                }
            }
            return true;
        }
    }
    // Reached for a type that is not one of the three multi-valued ones; ABCheckValueForProperty
    // has answered for the single-valued types before it gets to the entries.
    why = kindOf(value);
    return false;
}

// Puts the space before a part and only when something precedes it, so "Dr", "" and "Ada" give "Dr
// Ada", with no doubled or trailing space.
void appendPart(std::string& name, const Value& part) {
    const auto text = part.asText();
    if (!text || text->empty())
        return;
    if (!name.empty())
        name += ' ';
    name += *text;
}

}  // namespace

const ABPropertyInfo* ABPropertyInfoFor(ABPropertyID property) {
    // The range test comes first because the identifier is used directly as the table index.
    return ABPropertyIsKnown(property) ? &kProperties[property] : nullptr;
}

bool ABCheckValueForProperty(ABPropertyID property, const Value& value, CFErrorRef* error) {
    const ABPropertyInfo* info = ABPropertyInfoFor(property);
    if (!info) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABInvalidPropertyError,
                   "Unknown property " + std::to_string(property));
        return false;
    }
    // Tested after the property lookup, so removing a value from an unknown property is still
    // refused.
    if (value.isNull())
        return true;
    // The three single-valued types are settled inside the switch; what goes on below it is
    // multi-valued.
    switch (info->type) {
        case kABStringPropertyType:
            return value.asText() ? true : refuse(*info, "got " + kindOf(value), error);
        case kABIntegerPropertyType:
            return value.asInteger() ? true : refuse(*info, "got " + kindOf(value), error);
        case kABDateTimePropertyType:
            return isDate(value) ? true : refuse(*info, "got " + kindOf(value), error);
    }
    const std::shared_ptr<const MultiValue> multi = value.asMultiValue();
    if (!multi)
        return refuse(*info, "got " + kindOf(value), error);
    // Stops at the first entry that does not fit and names it by its index from 0: a number in
    // second place gives "entry 1 is ...". An empty multi-value never enters the loop and is
    // accepted.
    for (size_t i = 0; i < multi->count(); ++i) {
        std::string why;
        if (!entryFits(info->type, multi->entry(i).value, why)) {
            return refuse(*info, "entry " + std::to_string(i) + " is " + why, error);
        }
    }
    return true;
}

bool ABCheckImageData(const NSData& data, CFErrorRef* error) {
    static constexpr uint8_t kPNG[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static constexpr uint8_t kJPEG[] = {0xff, 0xd8, 0xff};
    static constexpr uint8_t kGIF87[] = {'G', 'I', 'F', '8', '7', 'a'};
    static constexpr uint8_t kGIF89[] = {'G', 'I', 'F', '8', '9', 'a'};
    // Taking the signature by reference keeps its array type, so sizeof is its byte count: 8 for
    // PNG, 3 for JPEG. By value it would decay to a pointer and sizeof would give the pointer's
    // size. The length test goes first so that memcmp stays inside short data.
    auto startsWith = [&data](const auto& signature) {
        return data.length() >= sizeof signature &&
               std::memcmp(data.bytes(), signature, sizeof signature) == 0;
    };
    if (startsWith(kPNG) || startsWith(kJPEG) || startsWith(kGIF87) || startsWith(kGIF89)) {
        return true;
    }
    CFErrorSet(error, kABAddressBookErrorDomain, kABInvalidImageError,
               "The picture is not a PNG, JPEG or GIF image");
    return false;
}

// With organization "Harbor Choir" and first name "Ada", an organization-kind record is named
// "Harbor Choir" and any other is named "Ada". Without the name parts both are "Harbor Choir".
std::optional<std::string> ABCompositeNameOf(const ABPersonData& person) {
    const Value& organization = person.values[kABPersonOrganizationProperty];
    const auto organizationText = organization.asText();
    const bool hasOrganization = organizationText && !organizationText->empty();
    const std::optional<int64_t> kind = person.values[kABPersonKindProperty].asInteger();
    // An unset kind is an empty optional and equals no kind, so such a record is treated as a
    // person. An organization-kind record whose organization is empty goes on to the name parts.
    if (hasOrganization && kind == kABPersonKindOrganization)
        return std::string(*organizationText);

    std::string name;
    // The order of this list is the order of the words in the name.
    for (ABPropertyID part :
         {kABPersonPrefixProperty, kABPersonFirstNameProperty, kABPersonMiddleNameProperty,
          kABPersonLastNameProperty, kABPersonSuffixProperty}) {
        appendPart(name, person.values[part]);
    }
    if (!name.empty())
        return name;
    if (hasOrganization)
        return std::string(*organizationText);
    return std::nullopt;
}

bool ABPropertyAffectsCompositeName(ABPropertyID property) {
    // These must be exactly the properties ABCompositeNameOf reads. ABRecord refreshes its cached
    // name only when this returns true, so one left out here would leave the old name showing.
    switch (property) {
        case kABPersonPrefixProperty:
        case kABPersonFirstNameProperty:
        case kABPersonMiddleNameProperty:
        case kABPersonLastNameProperty:
        case kABPersonSuffixProperty:
        case kABPersonOrganizationProperty:
        case kABPersonKindProperty:
            return true;
    }
    return false;
}
