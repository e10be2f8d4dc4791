#pragma once
// The payload reader: reads a contact payload (Base64 text of a binary property list) into a new
// person record in no address book. It fails softly: a payload that cannot be read leaves a
// reader without a person record, and the caller shows its own alert.
#include <cstddef>
#include <string>
#include <string_view>

#include "AddressBook/ABRecord.h"
#include "Foundation/NSObject.h"
#include "Foundation/Value.h"

class ABPersonDeserializer : public NSObject {
  public:
    // A payload text longer than this is refused before it is decoded.
    static constexpr size_t kMaxPayloadLength = size_t{1} << 20;

    ABPersonDeserializer() = default;

    // Reads the payload at once. Answers ok(); the reader is usable either way. A text longer than
    // maxLength is refused unread; a caller that duplicates a record of its own address book
    // (whose picture may be larger than any received one) may lift the bound.
    bool initWithSerialized(std::string_view text, size_t maxLength = kMaxPayloadLength);

    // Whether a person record was read.
    bool ok() const { return person_ != nullptr; }
    // The record read, owned by the reader; a caller that keeps it longer takes its own reference.
    const ABRecordRef& person() const { return person_; }
    // The record's composite name, or nothing when there is no record.
    std::optional<std::string> name() const;
    // The record's value of the property (null without a record).
    Value getStringProperty(ABPropertyID property) const;

    // Steps of the read, each answering true on success.
    [[nodiscard]] bool deserializeProperty(ABPropertyID property, const std::string& key);
    [[nodiscard]] bool setProperty(ABPropertyID property, const std::string& key);
    [[nodiscard]] bool setMultiProperty(ABPropertyID property, const std::string& key);
    [[nodiscard]] bool deserializeImageFromKey(const std::string& key);

  private:
    bool read(std::string_view text);

    ABRecordRef person_;
    // The decoded property list, used only while the reader is being made.
    const Value::Dictionary* data_ = nullptr;
};
