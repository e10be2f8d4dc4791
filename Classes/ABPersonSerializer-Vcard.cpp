// The vCard lines that the email's vCard service link carries: name, phone numbers, email and
// postal addresses in the style of vCard 3.0, with "TYPE=" parameters and backslash escapes.
#include <array>

#include "Classes/ABPersonSerializer.h"

namespace {

// One rule: for a line of this type whose entry has this label, write these parameters after
// "TYPE=".
struct TypeParam {
    std::string_view type;
    std::string_view label;
    std::string_view params;
};

// First match wins.
constexpr std::array<TypeParam, 11> kTypeParams = {{
    {"TEL", kABPersonPhoneMobileLabel, "cell,voice"},
    {"TEL", kABPersonPhoneMainLabel, "pref,voice"},
    {"TEL", kABPersonPhonePagerLabel, "pager"},
    {"TEL", kABWorkLabel, "work,voice"},
    {"TEL", kABPersonPhoneWorkFAXLabel, "work,fax"},
    {"TEL", kABHomeLabel, "home,voice"},
    {"TEL", kABPersonPhoneHomeFAXLabel, "home,fax"},
    {"EMAIL", kABWorkLabel, "internet,work"},
    {"EMAIL", kABHomeLabel, "internet,home"},
    {"ADR", kABWorkLabel, "work,postal"},
    {"ADR", kABHomeLabel, "home,postal"},
}};

}  // namespace

// The positions in the N line are fixed: last name, first name, middle name, prefix, suffix.
// Missing parts are passed as empty text so that the later ones keep their place: last name
// "Smith" and first name "Anna" give "N:Smith;Anna;;;". FN and N are written even when the person
// has no name, while the other lines appear once per entry.
std::string ABPersonSerializer::vcard() const {
    std::string text;
    text.reserve(1024);
    appendVcardTypeValue(text, "FN", std::nullopt, name().value_or(std::string()));
    appendVcardTypeValues(
        text, "N", std::nullopt,
        {propertyOrEmpty("kABPersonLastNameProperty"),
         propertyOrEmpty("kABPersonFirstNameProperty"),
         propertyOrEmpty("kABPersonMiddleNameProperty"), propertyOrEmpty("kABPersonPrefixProperty"),
         propertyOrEmpty("kABPersonSuffixProperty")});
    appendMultiVcardType(text, "TEL", "kABPersonPhoneProperty");
    appendMultiVcardType(text, "EMAIL", "kABPersonEmailProperty");
    appendAddressesVcardType(text, "ADR", "kABPersonAddressProperty");
    return text;
}

// Escapes each value before joining, so the semicolons added here are the only bare ones and mark
// the field borders. The values "a;b" and "c" become "a\;b;c", still two fields. The type and its
// parameters are written as given, so they must come from fixed text and not from the contact.
void ABPersonSerializer::appendVcardTypeValues(std::string& text, std::string_view type,
                                               std::optional<std::string_view> typeParams,
                                               const std::vector<std::string>& values) {
    text.append(type);
    if (typeParams) {
        text.append(";TYPE=");
        text.append(*typeParams);
    }
    text += ':';
    // A flag rather than a test for empty output: an empty first value must still be followed by
    // its separator, or the later fields would move forward.
    bool first = true;
    for (const std::string& value : escapeArrayForVcard(values)) {
        if (!first)
            text += ';';
        first = false;
        text.append(value);
    }
    text += '\n';
}

// Passes the text as a single field, so a semicolon inside it is escaped and does not split it.
void ABPersonSerializer::appendVcardTypeValue(std::string& text, std::string_view type,
                                              std::optional<std::string_view> typeParams,
                                              std::string_view value) {
    appendVcardTypeValues(text, type, typeParams, {std::string(value)});
}

// Label and line type must both match, since one label serves several types: kABWorkLabel gives
// "work,voice" for TEL but "internet,work" for EMAIL. No match, as with a custom label, yields
// nothing, and the line is then written without "TYPE=", as in "TEL:555". The returned view points
// into the constant table, so it outlives the label passed in.
std::optional<std::string_view> ABPersonSerializer::vcardTypeParamsFromLabel(
    std::string_view label, std::string_view type) {
    for (const TypeParam& entry : kTypeParams) {
        if (entry.type == type && entry.label == label)
            return entry.params;
    }
    return std::nullopt;
}

// An empty array simply writes no lines, so the entry needs no check beyond being an array. A pair
// whose value is not text still gets a line, with nothing after the colon.
void ABPersonSerializer::appendMultiVcardType(std::string& text, std::string_view type,
                                              std::string_view key) const {
    const Value section = objectForKey(key);
    const Value::Array* pairs = section.asArray();
    if (!pairs)
        return;
    for (const Value& pair : *pairs) {
        appendVcardTypeValue(
            text, type, vcardTypeParamsFromLabel(valueOrEmpty(pair.objectForKey("label")), type),
            valueOrEmpty(pair.objectForKey("value")));
    }
}

// Writes seven fields for each address, the first two empty, so there are six separators however
// little is known. An address with only the city "Ely" and no known label gives "ADR:;;;Ely;;;".
void ABPersonSerializer::appendAddressesVcardType(std::string& text, std::string_view type,
                                                  std::string_view key) const {
    const Value section = objectForKey(key);
    const Value::Array* pairs = section.asArray();
    if (!pairs)
        return;
    for (const Value& pair : *pairs) {
        const Value address = pair.objectForKey("value");
        // Post office box and extended address are never filled.
        appendVcardTypeValues(
            text, type, vcardTypeParamsFromLabel(valueOrEmpty(pair.objectForKey("label")), type),
            {std::string(), std::string(),
             valueOrEmpty(address.objectForKey(kABPersonAddressStreetKey)),
             valueOrEmpty(address.objectForKey(kABPersonAddressCityKey)),
             valueOrEmpty(address.objectForKey(kABPersonAddressStateKey)),
             valueOrEmpty(address.objectForKey(kABPersonAddressZIPKey)),
             valueOrEmpty(address.objectForKey(kABPersonAddressCountryKey))});
    }
}

std::string ABPersonSerializer::escapeForVcard(std::string_view text) {
    // One pass doing the four replacements: backslash first, so the backslashes added for ";",
    // "," and line breaks are never doubled. A carriage return, alone or before a line feed, is
    // a line break too: left in place it would end the vCard line early.
    std::string out;
    // The extra eighth is only an estimate to spare reallocations; the string grows further if
    // more characters need escaping.
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        switch (ch) {
            case '\\':
                out.append("\\\\");
                break;
            case ';':
                out.append("\\;");
                break;
            case ',':
                out.append("\\,");
                break;
            case '\r':
                // Skips the line feed of a pair, so "\r\n" gives one escaped break and not two.
                // The length test keeps a carriage return at the very end from reading past the
                // text.
                if (i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
                out.append("\\n");
                break;
            case '\n':
                out.append("\\n");
                break;
            default:
                // Bytes of multi-byte UTF-8 characters arrive here unchanged, because none of them
                // can equal one of the ASCII characters handled above.
                out += ch;
        }
    }
    return out;
}

// Keeps the number and order of the texts, empty ones included, because the caller gives meaning
// to their positions.
std::vector<std::string> ABPersonSerializer::escapeArrayForVcard(
    const std::vector<std::string>& texts) {
    std::vector<std::string> escaped;
    escaped.reserve(texts.size());
    for (const std::string& text : texts)
        escaped.push_back(escapeForVcard(text));
    return escaped;
}

// Null and every kind other than text give the empty string, so callers need no check of their
// own. The result is a copy, which lets them pass the temporary that a lookup returns.
std::string ABPersonSerializer::valueOrEmpty(const Value& value) {
    if (const auto text = value.asText())
        return std::string(*text);
    return std::string();
}

std::string ABPersonSerializer::propertyOrEmpty(std::string_view key) const {
    return valueOrEmpty(objectForKey(key));
}
