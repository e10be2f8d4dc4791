/*
 * Turns payload text back into a person record: Base64 to bytes, bytes to a property list, then
 * one step per entry of the property table that the serializer also uses, and the picture last.
 * The steps share two fields: data_ holds the entries being read and person_ the record being
 * filled. They work only while both are set, which is the case only inside read(). One failing
 * step fails the whole read, so a partly filled record is never kept.
 */
#include "Classes/ABPersonDeserializer.h"

#include "Classes/ABPersonSerializer.h"
#include "Classes/NSData-Base64.h"
#include "Foundation/NSPropertyListSerialization.h"

// The bound is inclusive: by default a text of 1048576 characters is still decoded and one of
// 1048577 is refused. A second call starts over and drops the record of the first.
bool ABPersonDeserializer::initWithSerialized(std::string_view text, size_t maxLength) {
    person_ = nullptr;
    // The bound comes before decoding: no contact needs more, and decoding and parsing a larger
    // text would only cost memory and time.
    if (text.size() > maxLength || !read(text))
        person_ = nullptr;
    // data_ points into the property list local to read(), which is gone by now. Clearing it also
    // makes the step methods answer false from here on, rather than follow a dangling pointer.
    data_ = nullptr;
    return ok();
}

bool ABPersonDeserializer::read(std::string_view text) {
    const NSData bytes = dataWithBase64EncodedString(text);
    std::string error;
    const Value plist = NSPropertyListSerialization::propertyListFromData(
        bytes, NSPropertyListMutabilityOptions::Immutable, nullptr, &error);
    // Null when the root is not a dictionary, which ends the read before a record is created.
    data_ = plist.asDictionary();
    if (!data_)
        return false;

    person_ = ABPersonCreate();
    if (!person_)
        return false;
    for (const auto& [key, property] : ABPersonSerializer::serializedProperties()) {
        if (!deserializeProperty(property, key))
            return false;
    }
    return deserializeImageFromKey("image");
}

bool ABPersonDeserializer::deserializeProperty(ABPropertyID property, const std::string& key) {
    // The same mask test picks the branch in the serializer, so an entry is read back in the shape
    // in which it was written.
    if (ABPersonGetTypeOfProperty(property) & kABMultiValueMask) {
        return setMultiProperty(property, key);
    }
    return setProperty(property, key);
}

bool ABPersonDeserializer::setProperty(ABPropertyID property, const std::string& key) {
    if (!data_ || !person_)
        return false;
    auto it = data_->find(key);
    // An absent key is no error: the property is set to a null value. The serializer leaves out
    // properties without a value, so this is the usual case.
    const Value value = it == data_->end() ? Value() : it->second;
    CFErrorRef error;
    return ABRecordSetValue(person_, property, value, &error);
}

bool ABPersonDeserializer::setMultiProperty(ABPropertyID property, const std::string& key) {
    if (!data_ || !person_)
        return false;
    const ABMutableMultiValueRef multi = ABMultiValueCreateMutable(kABMultiStringPropertyType);
    if (!multi)
        return false;
    // Without an entry the loop is skipped and the property gets an empty multi-value.
    if (auto it = data_->find(key); it != data_->end()) {
        // The entry must be an array of pair records, each with a value and a text label.
        const Value::Array* pairs = it->second.asArray();
        if (!pairs)
            return false;
        for (const Value& pair : *pairs) {
            if (!pair.asDictionary())
                return false;
            const Value value = pair.objectForKey("value");
            const Value label = pair.objectForKey("label");
            if (value.isNull())
                return false;
            if (label.hasValue() && !label.asText())
                return false;
            // The empty label stands for an entry without one.
            std::optional<std::string_view> entryLabel;
            if (label.hasValue() && !label.asText()->empty())
                entryLabel = *label.asText();
            if (!ABMultiValueAddValueAndLabel(multi, value, entryLabel, nullptr))
                return false;
        }
    }
    CFErrorRef error;
    return ABRecordSetValue(person_, property, Value(ABMultiValueRef(multi)), &error);
}

bool ABPersonDeserializer::deserializeImageFromKey(const std::string& key) {
    if (!data_ || !person_)
        return false;
    auto it = data_->find(key);
    // A contact without a picture has no entry, so absence counts as success; an entry that is not
    // data fails the read.
    if (it == data_->end())
        return true;
    const NSData* image = it->second.asData();
    if (!image)
        return false;
    CFErrorRef error;
    return ABPersonSetImageData(person_, *image, &error);
}

std::optional<std::string> ABPersonDeserializer::name() const {
    if (!person_)
        return std::nullopt;
    return ABRecordCopyCompositeName(person_);
}

Value ABPersonDeserializer::getStringProperty(ABPropertyID property) const {
    if (!person_)
        return Value();
    return ABRecordCopyValue(person_, property);
}
