// The plain-text summary at the end of the email, for readers without the application.
#include <array>
#include <cstdio>
#include <utility>

#include "AddressBook/ABLocalizedLabel.h"
#include "Classes/ABPersonSerializer.h"
#include "Foundation/NSDateFormatter.h"

namespace {

// Stands in for an absent value where a line is written regardless, as in "Name: (null)" for a
// person without a composite name.
constexpr std::string_view kNull = "(null)";

// Pairs the key of an address field in the payload with the words printed before its value.
struct AddressPart {
    std::string_view key;
    std::string_view name;
};

// The order here is the order of the lines under each address. A field that is not listed does not
// appear in the summary.
constexpr std::array<AddressPart, 5> kAddressParts = {{
    {kABPersonAddressStreetKey, "- Street"},
    {kABPersonAddressCityKey, "- City"},
    {kABPersonAddressStateKey, "- State"},
    {kABPersonAddressZIPKey, "- ZIP/Postcode"},
    {kABPersonAddressCountryKey, "- Country"},
}};

// "%@: %@\n"
void appendLine(std::string& text, std::string_view name, std::string_view value) {
    text.append(name);
    text.append(": ");
    text.append(value);
    text += '\n';
}

// Changes only the ASCII letters a to z, whatever the locale. Bytes of multi-byte UTF-8 characters
// fall outside that range and pass through whole.
std::string capitals(std::string_view text) {
    std::string upper(text);
    for (char& ch : upper) {
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    }
    return upper;
}

// The array under a key when it has entries; nothing for an absent entry or an empty array, so
// that a section without entries gets no heading either.
const Value::Array* entries(const Value& value) {
    // The result points into the given Value, so the caller must keep that Value alive while it
    // uses the array. This is why the section writers below hold the looked-up entry in a local
    // named section instead of passing a temporary.
    const Value::Array* array = value.asArray();
    return array && !array->empty() ? array : nullptr;
}

// "\n%@\n": an empty line, then the heading.
void appendHeading(std::string& text, std::string_view name) {
    text += '\n';
    text.append(capitals(name));
    text += '\n';
}

}  // namespace

// Tries the zone on a throwaway formatter first, so a refused name leaves the earlier setting in
// place. An empty name skips the trial and clears the setting.
bool ABPersonSerializer::setDateTimeZone(std::string timeZone) {
    if (!timeZone.empty()) {
        auto probe = alloc<NSDateFormatter>();
        if (!probe->setTimeZone(timeZone))
            return false;
    }
    dateTimeZone_ = std::move(timeZone);
    return true;
}

// Builds a new formatter on each call, so a changed locale or zone takes effect with the next
// date. An empty setting is not passed on, which leaves the formatter at its default.
std::string ABPersonSerializer::formatDate(const NSDate& date, std::string_view pattern) const {
    auto formatter = alloc<NSDateFormatter>();
    formatter->setDateFormat(pattern);
    if (!dateLocale_.empty())
        formatter->setLocale(dateLocale_);
    // The zone was checked when it was set.
    if (!dateTimeZone_.empty())
        (void)formatter->setTimeZone(dateTimeZone_);
    return formatter->stringFromDate(date);
}

// Must return some text for every kind, because callers put the result straight into a line.
// Callers that want no line for an absent value test for that before they call.
std::string ABPersonSerializer::objectText(const Value& value) const {
    switch (value.kind()) {
        case Value::Kind::Null:
            return std::string(kNull);
        case Value::Kind::Text:
            return std::string(*value.asText());
        case Value::Kind::Integer:
            return std::to_string(*value.asInteger());
        case Value::Kind::Boolean:
            return *value.asBool() ? "1" : "0";
        case Value::Kind::Real: {
            char buffer[32];
            // Seventeen significant digits are enough to tell any two doubles apart, at the price
            // of output such as 0.10000000000000001 for 0.1. The longest result has 24 characters,
            // as in a negative number with a three-digit exponent, so it fits the buffer with its
            // terminator.
            std::snprintf(buffer, sizeof buffer, "%.17g", *value.asReal());
            return buffer;
        }
        case Value::Kind::Date:
            // Only the zone setting reaches this form; the locale setting matters in formatDate()
            // alone. Dates in the "Dates" section take this path, while the birthday goes through
            // appendDate().
            return NSDateDescription(*value.asDate(), dateTimeZone_);
        default:
            // Data, arrays and records do not appear where the summary shows a value.
            return std::string(Value::kindName(value.kind()));
    }
}

// The call order is the order of the text. The name comes from the person record at the time of
// the call and everything else from the payload record, so a person changed after initWithPerson()
// can show a new name above old details.
std::string ABPersonSerializer::description() const {
    std::string text;
    text.reserve(1024);
    // Unlike the lines after it, the name line is written even when there is nothing to show.
    appendLine(text, "Name", name().value_or(std::string(kNull)));

    appendDescriptionProperty(text, "kABPersonNicknameProperty", "Nickname");
    appendDescriptionProperty(text, "kABPersonOrganizationProperty", "Organization");
    appendDescriptionProperty(text, "kABPersonJobTitleProperty", "Job Title");
    appendDescriptionProperty(text, "kABPersonDepartmentProperty", "Department");
    appendDate(text, "kABPersonBirthdayProperty", "Birthday");
    appendDescriptionProperty(text, "kABPersonNoteProperty", "Notes");

    appendMultiDescription(text, "kABPersonEmailProperty", "Email Addresses", "Email");
    appendMultiDescription(text, "kABPersonPhoneProperty", "Phone Numbers", "Phone");
    appendAddresses(text, "kABPersonAddressProperty", "Addresses", "Address");
    appendMultiDescription(text, "kABPersonRelatedNamesProperty", "Related Names", "Name");
    appendMultiDescription(text, "kABPersonURLProperty", "URLs", "URL");
    appendInstantMessaging(text, "kABPersonInstantMessageProperty", "Instant Messaging", "IM");
    appendMultiDescription(text, "kABPersonDateProperty", "Dates", "Date");
    return text;
}

void ABPersonSerializer::appendDescriptionValue(std::string& text, const Value& value,
                                                std::string_view name) const {
    if (value.hasValue())
        appendLine(text, name, objectText(value));
}

void ABPersonSerializer::appendDescriptionProperty(std::string& text, std::string_view key,
                                                   std::string_view name) const {
    appendDescriptionValue(text, objectForKey(key), name);
}

// The pattern gives a day without a leading zero, a short month name and a four-digit year, as in
// "5 Mar 1980" in English. An entry that is not a date is still shown, through objectText(),
// rather than dropped.
void ABPersonSerializer::appendDate(std::string& text, std::string_view key,
                                    std::string_view name) const {
    const Value value = objectForKey(key);
    if (value.isNull())
        return;
    const NSDate* date = value.asDate();
    appendLine(text, name, date ? formatDate(*date, "d MMM yyyy") : objectText(value));
}

// Tries three sources in turn: the localized word for the label, the default when the label is
// empty, and last the label itself. So a custom label such as "Boat" without a localized word
// prints as "Boat", and an empty one in the phone section prints as "Phone".
std::string ABPersonSerializer::tidyLabel(std::string_view label, std::string_view defaultLabel) {
    if (auto word = ABAddressBookCopyLocalizedLabel(label))
        return std::string(*word);
    return std::string(label.empty() ? defaultLabel : label);
}

// Writes one "label: value" line per pair under the heading. A pair without a text label is
// treated like one with the empty label and gets the default word; a pair without a value still
// gets its line, ending in "(null)".
void ABPersonSerializer::appendMultiDescription(std::string& text, std::string_view key,
                                                std::string_view name,
                                                std::string_view defaultLabel) const {
    const Value section = objectForKey(key);
    const Value::Array* pairs = entries(section);
    if (!pairs)
        return;
    appendHeading(text, name);
    for (const Value& pair : *pairs) {
        appendLine(text, tidyLabel(valueOrEmpty(pair.objectForKey("label")), defaultLabel),
                   objectText(pair.objectForKey("value")));
    }
}

// Each address takes several lines: its label alone with a colon, then one line for each field
// that has a value, such as "- City: Ely". Absent fields are skipped here, not shown as "(null)",
// so an address with none of the listed fields leaves just its label line.
void ABPersonSerializer::appendAddresses(std::string& text, std::string_view key,
                                         std::string_view name,
                                         std::string_view defaultLabel) const {
    const Value section = objectForKey(key);
    const Value::Array* pairs = entries(section);
    if (!pairs)
        return;
    appendHeading(text, name);
    for (const Value& pair : *pairs) {
        text.append(tidyLabel(valueOrEmpty(pair.objectForKey("label")), defaultLabel));
        text.append(":\n");
        const Value address = pair.objectForKey("value");
        for (const AddressPart& part : kAddressParts) {
            const Value partValue = address.objectForKey(part.key);
            if (partValue.hasValue())
                appendLine(text, part.name, objectText(partValue));
        }
    }
}

// Service and user name share one line and both positions are written whatever the account holds.
// With an empty label that has no localized word, no service and the user name "anna", the line
// reads "IM: (null): anna".
void ABPersonSerializer::appendInstantMessaging(std::string& text, std::string_view key,
                                                std::string_view name,
                                                std::string_view defaultLabel) const {
    const Value section = objectForKey(key);
    const Value::Array* pairs = entries(section);
    if (!pairs)
        return;
    appendHeading(text, name);
    for (const Value& pair : *pairs) {
        const Value account = pair.objectForKey("value");
        // "%@: %@: %@\n"
        text.append(tidyLabel(valueOrEmpty(pair.objectForKey("label")), defaultLabel));
        text.append(": ");
        text.append(objectText(account.objectForKey(kABPersonInstantMessageServiceKey)));
        text.append(": ");
        text.append(objectText(account.objectForKey(kABPersonInstantMessageUsernameKey)));
        text += '\n';
    }
}
