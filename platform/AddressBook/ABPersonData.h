#pragma once
// A person's state apart from any record: what a record holds under its lock, what the book hands
// to its store on save and what the store loads. Also the facts about each property that records
// and stores share: its type, its constant's name, and the rules that check a value for it.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "AddressBook/ABTypes.h"
#include "Foundation/CFError.h"
#include "Foundation/NSData.h"
#include "Foundation/Value.h"

struct ABPersonData {
    // Indexed by property identifier (0 to kABPersonPropertyCount - 1); null where unset. A
    // multi-valued property holds a Value with an immutable multi-value.
    std::array<Value, kABPersonPropertyCount> values;
    std::optional<NSData> image;
    // The contact's identity across programs and devices (vCard UID): kept from import to export
    // and through every store, so that desktop address books and CardDAV servers can tell the
    // same contact again. Empty until a store or an import gives it one.
    std::string uid;

    friend bool operator==(const ABPersonData&, const ABPersonData&) = default;
};

struct ABPropertyInfo {
    ABPropertyID property;
    ABPropertyType type;
    std::string_view name;  // the platform constant's name
};

// The description of a known property, or nothing.
const ABPropertyInfo* ABPropertyInfoFor(ABPropertyID property);
inline bool ABPropertyIsKnown(ABPropertyID property) {
    return property >= 0 && property < kABPersonPropertyCount;
}

// Whether the value may be stored under the property; a null value always may (it removes).
// Refusals fill *error with a description naming the property's constant and the kind expected.
[[nodiscard]] bool ABCheckValueForProperty(ABPropertyID property, const Value& value,
                                           CFErrorRef* error);

// Whether the bytes start with a PNG, JPEG or GIF signature; refusals fill *error.
[[nodiscard]] bool ABCheckImageData(const NSData& data, CFErrorRef* error);

// The display name: prefix, first, middle, last and suffix that are present and not empty,
// joined by single spaces; an organization-kind record, or one without any of those parts, is
// named by its organization; otherwise nothing. The empty text is never a composite name.
std::optional<std::string> ABCompositeNameOf(const ABPersonData& person);

// Whether the property takes part in the composite name.
bool ABPropertyAffectsCompositeName(ABPropertyID property);
