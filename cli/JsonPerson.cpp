/*
 * Turns one contact record into one line of JSON. jsonPerson walks a fixed table of properties and
 * sends each value present down one of two paths: lists to jsonList, which pairs entries with
 * their labels, and single values to jsonValue, which picks the JSON form by the kind of data.
 * Pieces are finished JSON before they are joined, so a text must pass through jsonString exactly
 * once.
 */
#include "cli/JsonPerson.h"

#include <cmath>
#include <ctime>
#include <string_view>
#include <vector>

#include "AddressBook/ABLocalizedLabel.h"
#include "AddressBook/ABTypes.h"
#include "Foundation/MultiValue.h"
#include "cli/JsonText.h"

namespace {

// A new row is enough to output another property, but its key must differ from id, name, kind and
// hasImage: JsonObject does not check for duplicates.
struct Member {
    ABPropertyID property;
    std::string_view key;
};

// Every property, under a key a script can spell; in the order the summary shows them.
constexpr Member kMembers[] = {
    {kABPersonPrefixProperty, "prefix"},
    {kABPersonFirstNameProperty, "firstName"},
    {kABPersonMiddleNameProperty, "middleName"},
    {kABPersonLastNameProperty, "lastName"},
    {kABPersonSuffixProperty, "suffix"},
    {kABPersonNicknameProperty, "nickname"},
    {kABPersonFirstNamePhoneticProperty, "firstNamePhonetic"},
    {kABPersonMiddleNamePhoneticProperty, "middleNamePhonetic"},
    {kABPersonLastNamePhoneticProperty, "lastNamePhonetic"},
    {kABPersonOrganizationProperty, "organization"},
    {kABPersonDepartmentProperty, "department"},
    {kABPersonJobTitleProperty, "jobTitle"},
    {kABPersonBirthdayProperty, "birthday"},
    {kABPersonEmailProperty, "emails"},
    {kABPersonPhoneProperty, "phones"},
    {kABPersonAddressProperty, "addresses"},
    {kABPersonURLProperty, "urls"},
    {kABPersonInstantMessageProperty, "instantMessaging"},
    {kABPersonRelatedNamesProperty, "relatedNames"},
    {kABPersonDateProperty, "dates"},
    {kABPersonNoteProperty, "note"},
};

// Seconds since 2001-01-01 as UTC ISO 8601, to the second.
std::string isoDate(const NSDate& date) {
    // Rounding down keeps moments before 1970 in the right second: -0.5 becomes -1, 23:59:59 on 31
    // December 1969, where a plain cast would give 0.
    const double seconds = std::floor(date.unixTime());
    // Casting NaN, infinity or a number too large for time_t is undefined, so those end here; the
    // limit also keeps the year short enough for the buffer.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e13)
        return "null";
    const auto time = static_cast<time_t>(seconds);
    tm parts{};
    if (!gmtime_r(&time, &parts))
        return "null";
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return jsonString(text);
}

// Dictionaries recurse, so their entries follow the same rules. A kind not tested here comes out
// as null.
std::string jsonValue(const Value& value) {
    if (const auto text = value.asText())
        return jsonString(*text);
    if (const NSDate* date = value.asDate())
        return isoDate(*date);
    if (const auto number = value.asInteger())
        return std::to_string(*number);
    if (const Value::Dictionary* dictionary = value.asDictionary()) {
        JsonObject object;
        for (const auto& [key, entry] : *dictionary)
            object.add(key.view(), jsonValue(entry));
        return object.text();
    }
    return "null";
}

std::string jsonList(const MultiValue& list) {
    std::vector<std::string> entries;
    for (const MultiValueEntry& entry : list.entries()) {
        std::string label = "null";
        if (entry.label) {
            const auto word = ABAddressBookCopyLocalizedLabel(*entry.label);
            label = jsonString(word ? *word : std::string_view(*entry.label));
        }
        entries.push_back(
            JsonObject().add("label", label).add("value", jsonValue(entry.value)).text());
    }
    return JsonObject::array(entries);
}

}  // namespace

std::string jsonPerson(const ABRecordRef& person) {
    JsonObject object;
    const ABRecordID id = ABRecordGetRecordID(person);
    object.add("id", id == kABRecordInvalidID ? "null" : std::to_string(id));
    object.add("name", jsonText(ABRecordCopyCompositeName(person)));
    const auto kind = ABRecordCopyValue(person, kABPersonKindProperty).asInteger();
    object.add("kind",
               jsonString(kind && *kind == kABPersonKindOrganization ? "organization" : "person"));
    for (const Member& member : kMembers) {
        const Value value = ABRecordCopyValue(person, member.property);
        if (value.isNull())
            continue;
        // Lists are caught before jsonValue, which has no case for them. An empty list is left out
        // like a null property, so a script finds no key instead of [].
        if (const auto list = value.asMultiValue()) {
            if (list->count() > 0)
                object.add(member.key, jsonList(*list));
        } else {
            object.add(member.key, jsonValue(value));
        }
    }
    object.add("hasImage", jsonBool(ABPersonHasImageData(person)));
    return object.text();
}
