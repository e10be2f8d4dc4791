#pragma once
// The address book's multi-value: an ordered list of entries, each a value with a label that is a
// text or absent, and an identifier unique within the list. The address-book calls
// (ABMultiValue...) work on it; it lives here because Value holds it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Value.h"

struct MultiValueEntry {
    std::optional<std::string> label;
    Value value;
    int32_t identifier = 0;
};

class MultiValue {
public:
    explicit MultiValue(uint32_t propertyType = 0) : propertyType_(propertyType) {}

    uint32_t propertyType() const { return propertyType_; }
    size_t count() const { return entries_.size(); }
    const MultiValueEntry& entry(size_t index) const { return entries_[index]; }
    const std::vector<MultiValueEntry>& entries() const { return entries_; }

    // Appends and answers the new entry's identifier.
    int32_t add(Value value, std::optional<std::string> label);

    // Equal when the entries have equal labels and values, in the same order; identifiers are
    // bookkeeping and do not count.
    friend bool operator==(const MultiValue& a, const MultiValue& b);

private:
    uint32_t propertyType_;
    int32_t nextIdentifier_ = 0;
    std::vector<MultiValueEntry> entries_;
};
