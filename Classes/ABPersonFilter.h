#pragma once
// The detail filter as plain functions: the six include flags, their stored defaults, and the
// filtered copy of a contact that they govern. The choose-details screen and `cardlet send` both
// use these, so a contact leaves the same way from the window and from the command line.
#include <optional>
#include <string_view>

#include "AddressBook/ABRecord.h"
#include "Foundation/CFError.h"
#include "Foundation/NSData.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/Value.h"

inline constexpr std::string_view kIncludeWorkDetailsKey = "cardlet_includeWorkDetails";
inline constexpr std::string_view kIncludeHomeDetailsKey = "cardlet_includeHomeDetails";
inline constexpr std::string_view kIncludeOtherDetailsKey = "cardlet_includeOtherDetails";
inline constexpr std::string_view kIncludePrivateDetailsKey = "cardlet_includePrivateDetails";
inline constexpr std::string_view kIncludeImageKey = "cardlet_includeImage";
inline constexpr std::string_view kIncludeNotesKey = "cardlet_includeNotes";
inline constexpr std::string_view kWarnedSendKey = "cardlet_warnedSend";
inline constexpr std::string_view kSentCountKey = "cardlet_sentCount";

// boolForKey:withDefault: the stored value read as a boolean when the store holds anything under
// the key; the default only for a key that was never stored (a stored NO stays NO).
bool boolForKey(NSUserDefaults& defaults, std::string_view key, bool withDefault);

// The six flags as one value: what one composition reads. Defaults are those of a key never
// stored.
struct ABIncludeFlags {
    bool workDetails = true;
    bool homeDetails = true;
    bool otherDetails = true;
    bool privateDetails = false;
    bool image = true;
    bool notes = false;
};

// The flags as stored; a key never stored reads its default (a stored NO stays NO).
ABIncludeFlags ABLoadIncludeFlags(NSUserDefaults& defaults);
// Stores the flags of the groups the person has (a group it lacks had its switch disabled, so its
// stored value stays) and counts the send with one atomic read-add-store. False, with why, when
// the settings could not be written.
[[nodiscard]] bool ABSaveIncludeFlags(NSUserDefaults& defaults, const ABRecordRef& person,
                                      const ABIncludeFlags& flags, CFErrorRef* error);

// The two writes into the filtered copy; a test's seam to make the book refuse one.
class ABFilteredCopyWrites {
  public:
    virtual ~ABFilteredCopyWrites() = default;
    virtual bool writeValue(const ABRecordRef& target, ABPropertyID property, const Value& value,
                            CFErrorRef* error);
    virtual bool writeImage(const ABRecordRef& target, const NSData& image, CFErrorRef* error);
};

// Why no copy was made: the refused write's error, and its property (none for the picture).
struct ABFilterFailure {
    CFErrorRef error;
    std::optional<ABPropertyID> property;
};

// Each copy step: a missing value is no failure; a refused write answers NO with *failure set.
[[nodiscard]] bool ABFilterCopyProperty(ABPropertyID property, const ABRecordRef& from,
                                        const ABRecordRef& to, ABFilteredCopyWrites& writes,
                                        ABFilterFailure* failure);
[[nodiscard]] bool ABFilterCopyMultiProperty(ABPropertyID property, const ABRecordRef& from,
                                             const ABRecordRef& to, const ABIncludeFlags& flags,
                                             ABFilteredCopyWrites& writes,
                                             ABFilterFailure* failure);
[[nodiscard]] bool ABFilterCopyImage(const ABRecordRef& from, const ABRecordRef& to,
                                     ABFilteredCopyWrites& writes, ABFilterFailure* failure);

// A new record in no address book holding what the flags let through: the names always, the
// organisation with the work details, each multi-value entry by its label's group, picture,
// notes, birthday and nickname by their flags. Nothing after a refused write (*failure says which).
ABRecordRef ABCreateFilteredPerson(const ABRecordRef& person, const ABIncludeFlags& flags,
                                   ABFilteredCopyWrites& writes, ABFilterFailure* failure);
