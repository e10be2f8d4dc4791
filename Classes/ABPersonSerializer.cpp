/*
 * Copies a person's properties and picture into the keyed record data_, then encodes that record
 * as a binary property list in Base64. initWithPerson() has to succeed first: it fills data_,
 * which serialized() and the lookups read without going back to the person. Only name() still asks
 * the person itself.
 */
#include "Classes/ABPersonSerializer.h"

#include <utility>

#include "Classes/NSData-Base64.h"
#include "Foundation/NSPropertyListSerialization.h"

// Writer and reader both walk this table, so a property added here travels in both directions. The
// key texts are what the payload holds: after a rename, the reader no longer finds the entry in
// payloads made earlier. The picture is no property and is handled separately under "image".
ABPropertyTable ABPersonSerializer::serializedProperties() {
    return {
        {"kABPersonKindProperty", kABPersonKindProperty},
        {"kABPersonFirstNameProperty", kABPersonFirstNameProperty},
        {"kABPersonLastNameProperty", kABPersonLastNameProperty},
        {"kABPersonMiddleNameProperty", kABPersonMiddleNameProperty},
        {"kABPersonPrefixProperty", kABPersonPrefixProperty},
        {"kABPersonSuffixProperty", kABPersonSuffixProperty},
        {"kABPersonFirstNamePhoneticProperty", kABPersonFirstNamePhoneticProperty},
        {"kABPersonLastNamePhoneticProperty", kABPersonLastNamePhoneticProperty},
        {"kABPersonMiddleNamePhoneticProperty", kABPersonMiddleNamePhoneticProperty},
        {"kABPersonOrganizationProperty", kABPersonOrganizationProperty},
        {"kABPersonJobTitleProperty", kABPersonJobTitleProperty},
        {"kABPersonDepartmentProperty", kABPersonDepartmentProperty},
        {"kABPersonEmailProperty", kABPersonEmailProperty},
        {"kABPersonPhoneProperty", kABPersonPhoneProperty},
        {"kABPersonAddressProperty", kABPersonAddressProperty},
        {"kABPersonRelatedNamesProperty", kABPersonRelatedNamesProperty},
        {"kABPersonURLProperty", kABPersonURLProperty},
        {"kABPersonInstantMessageProperty", kABPersonInstantMessageProperty},
        {"kABPersonNoteProperty", kABPersonNoteProperty},
        {"kABPersonBirthdayProperty", kABPersonBirthdayProperty},
        {"kABPersonNicknameProperty", kABPersonNicknameProperty},
        {"kABPersonDateProperty", kABPersonDateProperty},
    };
}

bool ABPersonSerializer::initWithPerson(ABRecordRef person) {
    // Refused before anything is changed, so an earlier person and its record stay as they were.
    if (!person)
        return false;
    person_ = std::move(person);
    // Without this, properties that only an earlier person had would remain in the record, since
    // absent values write nothing.
    data_.clear();
    for (const auto& [key, property] : serializedProperties()) {
        serializeProperty(property, key);
    }
    serializeImageWithKey("image");
    return true;
}

void ABPersonSerializer::serializeProperty(ABPropertyID property, const std::string& key) {
    if (ABPersonGetTypeOfProperty(property) & kABMultiValueMask) {
        addMultiProperty(property, key);
    } else {
        addProperty(property, key);
    }
}

// Stores no entry for an absent value, so a key that is present always has something to show. The
// reader takes a missing key as a null value.
void ABPersonSerializer::addProperty(ABPropertyID property, const std::string& key) {
    Value value = ABRecordCopyValue(person_, property);
    if (value.hasValue())
        data_[key] = std::move(value);
}

void ABPersonSerializer::addMultiProperty(ABPropertyID property, const std::string& key) {
    const ABMultiValueRef multi = ABRecordCopyValue(person_, property).asMultiValue();
    if (!multi)
        return;
    Value::Array pairs;
    const CFIndex count = ABMultiValueGetCount(multi);
    pairs.reserve(static_cast<size_t>(count));
    for (CFIndex i = 0; i < count; ++i) {
        // An entry without a label travels with the empty label.
        pairs.emplace_back(Value::Dictionary{
            {"label", Value(ABMultiValueCopyLabelAtIndex(multi, i).value_or(std::string()))},
            {"value", ABMultiValueCopyValueAtIndex(multi, i)},
        });
    }
    // A multi-value without entries is stored as an empty array, not left out. Code that reads the
    // record must therefore expect both a missing key and an empty array.
    data_[key] = Value(std::move(pairs));
}

void ABPersonSerializer::serializeImageWithKey(const std::string& key) {
    if (auto image = ABPersonCopyImageData(person_))
        data_[key] = Value(std::move(*image));
}

std::optional<std::string> ABPersonSerializer::serialized() const {
    std::string error;
    auto bytes = NSPropertyListSerialization::dataFromPropertyList(
        Value(data_), NSPropertyListFormat::Binary, &error);
    // Either sign of failure counts: no bytes, or an error text even if bytes came back.
    if (!bytes || !error.empty())
        return std::nullopt;
    return base64Encoding(*bytes);
}

std::optional<std::string> ABPersonSerializer::name() const {
    return ABRecordCopyCompositeName(person_);
}

// Returns a Value of its own, null for an unknown key. A caller that takes a pointer to the array
// or text inside must keep that Value in a variable meanwhile.
Value ABPersonSerializer::objectForKey(std::string_view key) const {
    auto it = data_.find(key);
    return it == data_.end() ? Value() : it->second;
}
