#pragma once
// The payload writer: gathers a person record into the payload record (one entry per property
// with a value, multi-values as arrays of {"label", "value"} pairs, plus "image") and writes it as
// the contact payload, the Base64 text of a binary property list. The plain-text summary and the
// vCard lines are made from the same payload record, so all three carry exactly the same details.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AddressBook/ABRecord.h"
#include "Foundation/NSObject.h"
#include "Foundation/Value.h"

// Key text (the name of the platform constant) -> property identifier.
using ABPropertyTable = std::map<std::string, ABPropertyID, std::less<>>;

class ABPersonSerializer : public NSObject {
  public:
    ABPersonSerializer() = default;

    // Keeps a reference to the person and builds the payload record at once; false only for no
    // person. Later changes of the person do not reach the payload record.
    [[nodiscard]] bool initWithPerson(ABRecordRef person);

    // The 22 properties that travel, built anew on every call.
    static ABPropertyTable serializedProperties();

    // The contact payload, or nothing when the property-list writer refuses the record.
    std::optional<std::string> serialized() const;
    // The person's composite name, read when asked.
    std::optional<std::string> name() const;
    // The payload record's entry under the key, or null.
    Value objectForKey(std::string_view key) const;
    const Value::Dictionary& payloadRecord() const { return data_; }

    // Steps of the build.
    void serializeProperty(ABPropertyID property, const std::string& key);
    void addProperty(ABPropertyID property, const std::string& key);
    void addMultiProperty(ABPropertyID property, const std::string& key);
    void serializeImageWithKey(const std::string& key);

    // ---- Plain-text summary ----

    // The summary: the name, the single values, then one section per multi-valued property.
    // Lines end in "\n"; nothing is escaped.
    std::string description() const;

    // Dates are written in the current locale and time zone unless these are set ("en_GB",
    // "UTC"); empty restores the current ones. An unknown zone is refused.
    void setDateLocale(std::string locale) { dateLocale_ = std::move(locale); }
    [[nodiscard]] bool setDateTimeZone(std::string timeZone);

    void appendDescriptionValue(std::string& text, const Value& value, std::string_view name) const;
    void appendDescriptionProperty(std::string& text, std::string_view key,
                                   std::string_view name) const;
    void appendDate(std::string& text, std::string_view key, std::string_view name) const;
    static std::string tidyLabel(std::string_view label, std::string_view defaultLabel);
    void appendMultiDescription(std::string& text, std::string_view key, std::string_view name,
                                std::string_view defaultLabel) const;
    void appendAddresses(std::string& text, std::string_view key, std::string_view name,
                         std::string_view defaultLabel) const;
    void appendInstantMessaging(std::string& text, std::string_view key, std::string_view name,
                                std::string_view defaultLabel) const;

    // ---- vCard lines ----

    // The FN, N, TEL, EMAIL and ADR lines of a version 3.0 vCard, each ending in "\n", without
    // BEGIN, VERSION or END.
    std::string vcard() const;

    static void appendVcardTypeValues(std::string& text, std::string_view type,
                                      std::optional<std::string_view> typeParams,
                                      const std::vector<std::string>& values);
    static void appendVcardTypeValue(std::string& text, std::string_view type,
                                     std::optional<std::string_view> typeParams,
                                     std::string_view value);
    static std::optional<std::string_view> vcardTypeParamsFromLabel(std::string_view label,
                                                                    std::string_view type);
    void appendMultiVcardType(std::string& text, std::string_view type, std::string_view key) const;
    void appendAddressesVcardType(std::string& text, std::string_view type,
                                  std::string_view key) const;
    static std::string escapeForVcard(std::string_view text);
    static std::vector<std::string> escapeArrayForVcard(const std::vector<std::string>& texts);
    static std::string valueOrEmpty(const Value& value);
    std::string propertyOrEmpty(std::string_view key) const;

  private:
    std::string formatDate(const NSDate& date, std::string_view pattern) const;
    // The text a "%@" shows for a value: text as is, numbers in decimal, dates in the platform's
    // default form, "(null)" for an absent value.
    std::string objectText(const Value& value) const;

    ABRecordRef person_;
    Value::Dictionary data_;
    std::string dateLocale_;
    std::string dateTimeZone_;
};
