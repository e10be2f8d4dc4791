#pragma once
// The application's alerts: a title, a body and one button with the localized "OK" that only
// closes the alert (tag 1, no delegate). Any thread: on the main thread the alert shows at once;
// on another it is handed to the main thread as an alert record (a dictionary with the texts
// "title" and "body") without waiting, so the alerts of one worker show in the order it raised
// them. None of these answers anything.
#include <optional>
#include <string>
#include <string_view>

#include "AddressBook/ABTypes.h"
#include "Foundation/CFError.h"
#include "Foundation/Value.h"

inline constexpr std::string_view kErrorAlertTitle = "An error occurred";
inline constexpr long kErrorAlertTag = 1;

// showErrorSheet:withBody: no title shows an alert without one.
void showErrorSheet(std::optional<std::string_view> title, std::string_view body);
// showErrorSheetWithDictionary: the record's "title" and "body" texts; a missing "title" gives no
// title, a missing "body" an empty message.
void showErrorSheetWithDictionary(const Value& alertRecord);
// showError: the body under "An error occurred".
void showError(std::string_view body);
// handleError: the error's description under "An error occurred".
void handleError(const CFErrorRef& error);
// handleError:property: "I couldn't access one of the contact's properties (<description>)" under
// "An error occurred"; the same body for every property.
void handleError(const CFErrorRef& error, ABPropertyID property);
// The body of the alert of a refused merge: the one of handleError:property when a property was
// refused, else the error's description.
std::string mergeFailureText(const CFErrorRef& error, ABPropertyID property);

// The alert record of a title and body.
Value alertRecord(std::optional<std::string_view> title, std::string_view body);
