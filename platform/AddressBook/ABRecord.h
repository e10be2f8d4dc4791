#pragma once
// Person records and multi-values. A record holds properties by identifier plus optional image
// bytes; it may belong to an address book, which then writes its changes on save. Records are
// shared between the main thread and workers, so each guards its own state.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "AddressBook/ABTypes.h"
#include "Foundation/CFError.h"
#include "Foundation/MultiValue.h"
#include "Foundation/NSData.h"
#include "Foundation/Value.h"

class ABRecord;
using ABRecordRef = std::shared_ptr<ABRecord>;
using ABMultiValueRef = std::shared_ptr<const MultiValue>;
using ABMutableMultiValueRef = std::shared_ptr<MultiValue>;

// An empty person record in no address book.
ABRecordRef ABPersonCreate();

// The value of the property, or null. A multi-valued property gives a Value holding the
// multi-value (Value::asMultiValue).
Value ABRecordCopyValue(const ABRecordRef& record, ABPropertyID property);
// Sets (or, with null, removes) the value. A null value and an empty multi-value are accepted; a
// value of another kind than the property's is refused with an error that says which property and
// what kind was expected. A multi-value is copied, so later changes to a mutable one do not reach
// the record.
[[nodiscard]] bool ABRecordSetValue(const ABRecordRef& record, ABPropertyID property,
                                    const Value& value, CFErrorRef* error);
[[nodiscard]] bool ABRecordRemoveValue(const ABRecordRef& record, ABPropertyID property,
                                       CFErrorRef* error);
// Prefix, first, middle, last and suffix (present and not empty) joined by single spaces; an
// organization-kind record, or a person without those parts, is named by its organization;
// otherwise none.
std::optional<std::string> ABRecordCopyCompositeName(const ABRecordRef& record);
// The record's identifier in its address book, or kABRecordInvalidID before it is saved.
ABRecordID ABRecordGetRecordID(const ABRecordRef& record);

ABPropertyType ABPersonGetTypeOfProperty(ABPropertyID property);
// The property's platform constant name ("kABPersonFirstNameProperty"), or "" for an unknown one.
std::string_view ABPersonPropertyName(ABPropertyID property);

bool ABPersonHasImageData(const ABRecordRef& person);
std::optional<NSData> ABPersonCopyImageData(const ABRecordRef& person);
// Accepts data that starts with a PNG, JPEG or GIF signature; refuses anything else.
[[nodiscard]] bool ABPersonSetImageData(const ABRecordRef& person, const NSData& imageData,
                                        CFErrorRef* error);
[[nodiscard]] bool ABPersonRemoveImageData(const ABRecordRef& person, CFErrorRef* error);

CFIndex ABMultiValueGetCount(const ABMultiValueRef& multiValue);  // 0 for none
std::optional<std::string> ABMultiValueCopyLabelAtIndex(const ABMultiValueRef& multiValue,
                                                        CFIndex index);
Value ABMultiValueCopyValueAtIndex(const ABMultiValueRef& multiValue, CFIndex index);
ABMultiValueIdentifier ABMultiValueGetIdentifierAtIndex(const ABMultiValueRef& multiValue,
                                                        CFIndex index);
ABPropertyType ABMultiValueGetPropertyType(const ABMultiValueRef& multiValue);
// An empty list taking values of any kind.
ABMutableMultiValueRef ABMultiValueCreateMutable(ABPropertyType type);
ABMutableMultiValueRef ABMultiValueCreateMutableCopy(const ABMultiValueRef& multiValue);
bool ABMultiValueAddValueAndLabel(const ABMutableMultiValueRef& multiValue, const Value& value,
                                  std::optional<std::string_view> label,
                                  ABMultiValueIdentifier* outIdentifier);
