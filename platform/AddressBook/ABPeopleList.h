#pragma once
// What a list of people shows, without the people's records: each person's identifier and
// composite name, in the list's order (people without a name last; names compared without
// regard to ASCII letter case, then as bytes, then by identifier), packed in one buffer so that
// a book of 100,000 contacts costs a few megabytes. Search fields (organisation, email addresses,
// phone numbers) come separately and only when a search needs them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AddressBook/ABTypes.h"

class ABPeopleList {
  public:
    void reserve(size_t people, size_t textBytes);
    void append(ABRecordID id, std::optional<std::string_view> name);
    void clear();

    size_t size() const { return ids_.size(); }
    bool empty() const { return ids_.empty(); }
    ABRecordID idAt(size_t index) const { return ids_[index]; }
    std::optional<std::string_view> nameAt(size_t index) const;
    // Bytes held, for the benchmarks' figure per contact.
    size_t memoryUsed() const;

  private:
    static constexpr uint32_t kNoName = 0x80000000u;
    std::vector<ABRecordID> ids_;
    std::vector<uint32_t> ends_;  // where each name ends in text_; kNoName marks one without
    std::string text_;
};

// One text per person of a list, in the list's order, to search in: the organisation, every
// email address and every phone number (also as its digits alone), lines apart.
struct ABPeopleSearchFields {
    std::vector<ABRecordID> ids;
    std::vector<uint32_t> ends;
    std::string text;

    size_t size() const { return ids.size(); }
    std::string_view at(size_t index) const {
        const uint32_t begin = index == 0 ? 0 : ends[index - 1];
        return std::string_view(text).substr(begin, ends[index] - begin);
    }
    void append(ABRecordID id, std::string_view fields);
};

struct ABPersonData;

// The search fields of one person, as ABPeopleSearchFields keeps them.
std::string ABPersonSearchFieldsText(const ABPersonData& person);
// Adds one field to a person's search text: the value on a line of its own, a phone number also
// as its digits alone (so that "07700900123" finds "07700 900 123").
void ABAppendSearchField(std::string& text, std::string_view value, bool phone);

// The list's order of two composite names (nothing: no name), the rule the stores sort by.
bool ABPeopleListOrderedBefore(const std::optional<std::string_view>& a, ABRecordID aID,
                               const std::optional<std::string_view>& b, ABRecordID bID);
