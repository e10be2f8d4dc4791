/*
 * Funnels the error helpers into showErrorSheet, which builds the alert when it runs on the main
 * thread and otherwise posts a record there. The posted closure comes back through
 * showErrorSheetWithDictionary, which unpacks the record and calls showErrorSheet again, this time
 * past the thread check. The alert is therefore put together in one place, whichever thread raised
 * it.
 */
#include "Classes/MyHelpers.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/UIAlertView.h"

// A missing title leaves its key out instead of storing an empty text, so the reading side can
// still tell "no title" from "".
Value alertRecord(std::optional<std::string_view> title, std::string_view body) {
    Value::Dictionary record;
    if (title)
        record.emplace("title", Value(*title));
    record.emplace("body", Value(body));
    return Value(std::move(record));
}

void showErrorSheet(std::optional<std::string_view> title, std::string_view body) {
    if (!NSIsMainThread()) {
        // The closure holds the record until the main thread has shown it; the caller goes on.
        NSRunLoop::mainRunLoop().post(
            [record = alertRecord(title, body)] { showErrorSheetWithDictionary(record); });
        return;
    }
    auto alert = alloc<UIAlertView>();
    // The title is only a view of the caller's text; the alert is given a string of its own.
    std::optional<std::string> shownTitle;
    if (title)
        shownTitle.emplace(*title);
    if (!alert->initWithTitle(std::move(shownTitle), std::string(body), nullptr, std::nullopt)) {
        return;
    }
    alert->addButtonWithTitle(
        NSBundle::mainBundle()->localizedStringForKey("OK", "", std::nullopt));
    alert->setTag(kErrorAlertTag);
    // The application keeps the alert while it is on the screen.
    alert->show();
}

void showErrorSheetWithDictionary(const Value& alertRecord) {
    // The entries are copies: keep them while their texts are in use.
    const Value title = alertRecord.objectForKey("title");
    const Value body = alertRecord.objectForKey("body");
    const auto titleText = title.asText();
    const auto bodyText = body.asText();
    showErrorSheet(titleText ? std::optional<std::string_view>(*titleText) : std::nullopt,
                   bodyText ? std::string_view(*bodyText) : std::string_view());
}

void showError(std::string_view body) {
    showErrorSheet(kErrorAlertTitle, body);
}

void handleError(const CFErrorRef& error) {
    std::string description = CFErrorCopyDescription(error);
    showErrorSheet(kErrorAlertTitle, description);
}

void handleError(const CFErrorRef& error, ABPropertyID property) {
    showErrorSheet(kErrorAlertTitle, mergeFailureText(error, property));
}

std::string mergeFailureText(const CFErrorRef& error, ABPropertyID property) {
    std::string description = CFErrorCopyDescription(error);
    // kABPropertyInvalidID stands for a failure tied to no single property, so handleError with
    // that id shows the same alert as handleError without one.
    if (property == kABPropertyInvalidID)
        return description;
    return "I couldn't access one of the contact's properties (" + description + ")";
}
