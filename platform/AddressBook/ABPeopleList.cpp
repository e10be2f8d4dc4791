/*
 * Packs the identifiers and names of a people list into parallel arrays over one text buffer, and
 * builds the text in which a person is searched. append keeps only where each name ends, so nameAt
 * takes the start from the entry before it; entries therefore have to be appended in list order.
 * ABPeopleListOrderedBefore is the sort rule for that order, and ABPersonSearchFieldsText passes a
 * person's organization, email addresses and phone numbers through ABAppendSearchField.
 */
#include "AddressBook/ABPeopleList.h"

#include <algorithm>

#include "AddressBook/ABPersonData.h"
#include "Foundation/MultiValue.h"

namespace {
// As SQLite's NOCASE: ASCII letters folded, every byte compared unsigned.
unsigned char foldASCII(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}
}  // namespace

void ABPeopleList::reserve(size_t people, size_t textBytes) {
    ids_.reserve(people);
    ends_.reserve(people);
    text_.reserve(textBytes);
}

void ABPeopleList::append(ABRecordID id, std::optional<std::string_view> name) {
    ids_.push_back(id);
    if (name)
        text_.append(*name);
    // The top bit marks a missing name while the low 31 bits still hold the end, so the next name
    // can find its start. Appending "Ann", no name and "Bob" gives 3, 3 with the bit set, and 6.
    ends_.push_back(static_cast<uint32_t>(text_.size()) | (name ? 0 : kNoName));
}

void ABPeopleList::clear() {
    ids_.clear();
    ends_.clear();
    text_.clear();
}

std::optional<std::string_view> ABPeopleList::nameAt(size_t index) const {
    if (ends_[index] & kNoName)
        return std::nullopt;
    const uint32_t begin = index == 0 ? 0 : (ends_[index - 1] & ~kNoName);
    return std::string_view(text_).substr(begin, ends_[index] - begin);
}

size_t ABPeopleList::memoryUsed() const {
    return sizeof(*this) + ids_.capacity() * sizeof(ABRecordID) +
           ends_.capacity() * sizeof(uint32_t) + text_.capacity();
}

void ABPeopleSearchFields::append(ABRecordID id, std::string_view fields) {
    ids.push_back(id);
    text.append(fields);
    ends.push_back(static_cast<uint32_t>(text.size()));
}

bool ABPeopleListOrderedBefore(const std::optional<std::string_view>& a, ABRecordID aID,
                               const std::optional<std::string_view>& b, ABRecordID bID) {
    if (a.has_value() != b.has_value())
        return a.has_value();
    if (a && b) {
        const auto folded = std::lexicographical_compare(
            a->begin(), a->end(), b->begin(), b->end(),
            [](char x, char y) { return foldASCII(x) < foldASCII(y); });
        if (folded)
            return true;
        const auto foldedAfter = std::lexicographical_compare(
            b->begin(), b->end(), a->begin(), a->end(),
            [](char x, char y) { return foldASCII(x) < foldASCII(y); });
        if (foldedAfter)
            return false;
        // Equal when folded, as "ann" and "Ann" are: the bytes decide, and "Ann" comes first
        // because A (0x41) is below a (0x61).
        if (*a != *b)
            return *a < *b;
    }
    return aID < bID;
}

void ABAppendSearchField(std::string& text, std::string_view value, bool phone) {
    if (value.empty())
        return;
    if (!text.empty())
        text += '\n';
    text.append(value);
    if (!phone)
        return;
    std::string digits;
    for (char c : value) {
        if (c >= '0' && c <= '9')
            digits += c;
    }
    // "07700 900123" also adds the line "07700900123". A value that is all digits is not added
    // twice, and one without digits adds nothing more.
    if (!digits.empty() && digits != value) {
        text += '\n';
        text += digits;
    }
}

std::string ABPersonSearchFieldsText(const ABPersonData& person) {
    std::string text;
    if (auto organization = person.values[kABPersonOrganizationProperty].asText())
        ABAppendSearchField(text, *organization, false);
    for (ABPropertyID property : {kABPersonEmailProperty, kABPersonPhoneProperty}) {
        auto list = person.values[static_cast<size_t>(property)].asMultiValue();
        if (!list)
            continue;
        for (const MultiValueEntry& entry : list->entries()) {
            if (auto value = entry.value.asText())
                ABAppendSearchField(text, *value, property == kABPersonPhoneProperty);
        }
    }
    return text;
}
