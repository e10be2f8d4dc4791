/*
 * Finds the fixed English word for one of the platform's label constants by comparing it with each
 * row of a constant table, and gives back views of static text.
 */
#include "AddressBook/ABLocalizedLabel.h"

#include <array>

#include "AddressBook/ABTypes.h"

namespace {

struct LabelWord {
    std::string_view label;
    std::string_view word;
};

// The row count is written out, so a 22nd row needs it raised; a count above the rows given would
// leave blank rows that match an empty label.
constexpr std::array<LabelWord, 21> kLabelWords = {{
    {kABPersonPhoneMobileLabel, "Mobile"},
    {kABPersonPhoneMainLabel, "Main"},
    {kABPersonPhonePagerLabel, "Pager"},
    {kABPersonHomePageLabel, "Homepage"},
    {kABWorkLabel, "Work"},
    {kABPersonPhoneWorkFAXLabel, "Work Fax"},
    {kABPersonManagerLabel, "Manager"},
    {kABPersonAssistantLabel, "Assistant"},
    {kABHomeLabel, "Home"},
    {kABPersonPhoneHomeFAXLabel, "Home Fax"},
    {kABPersonMotherLabel, "Mother"},
    {kABPersonFatherLabel, "Father"},
    {kABPersonParentLabel, "Parent"},
    {kABPersonSisterLabel, "Sister"},
    {kABPersonBrotherLabel, "Brother"},
    {kABPersonChildLabel, "Child"},
    {kABPersonFriendLabel, "Friend"},
    {kABPersonSpouseLabel, "Spouse"},
    {kABPersonPartnerLabel, "Partner"},
    {kABPersonAnniversaryLabel, "Anniversary"},
    {kABOtherLabel, "Other"},
}};

}  // namespace

std::optional<std::string_view> ABAddressBookCopyLocalizedLabel(std::string_view label) {
    // The match is exact, so "mobile" in plain letters finds nothing.
    for (const LabelWord& entry : kLabelWords) {
        if (label == entry.label)
            return entry.word;
    }
    return std::nullopt;
}
