#pragma once
// Shared by the receive screen's tests: multi-values written as short texts ("mobile:A",
// "other:X", "-:Y" for no label, "Boat:Z" for a label of the user's own), a fresh data directory
// with its address book and user defaults per test, and the alerts the application shows.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABRecord.h"
#include "Classes/ReceiveContactViewController.h"
#include "Foundation/CardletPaths.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/TemporaryDirectory.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"

namespace receive_test {

inline const std::map<std::string, std::string>& labelsByName() {
    static const std::map<std::string, std::string> labels = {
        {"mobile", std::string(kABPersonPhoneMobileLabel)},
        {"main", std::string(kABPersonPhoneMainLabel)},
        {"work", std::string(kABWorkLabel)},
        {"home", std::string(kABHomeLabel)},
        {"other", std::string(kABOtherLabel)},
        {"homepage", std::string(kABPersonHomePageLabel)},
        {"spouse", std::string(kABPersonSpouseLabel)},
    };
    return labels;
}

inline std::optional<std::string> labelNamed(const std::string& name) {
    if (name == "-")
        return std::nullopt;
    auto found = labelsByName().find(name);
    return found == labelsByName().end() ? name : found->second;
}

inline std::string nameOfLabel(const std::optional<std::string>& label) {
    if (!label)
        return "-";
    for (const auto& [name, text] : labelsByName()) {
        if (text == *label)
            return name;
    }
    return *label;
}

using Entries = std::vector<std::string>;

// A multi-value of text entries written "label:value".
inline Value multiOf(const Entries& entries) {
    auto list = ABMultiValueCreateMutable(kABMultiStringPropertyType);
    for (const std::string& entry : entries) {
        const auto colon = entry.find(':');
        const auto label = labelNamed(entry.substr(0, colon));
        std::optional<std::string_view> shown;
        if (label)
            shown = *label;
        EXPECT_TRUE(
            ABMultiValueAddValueAndLabel(list, Value(entry.substr(colon + 1)), shown, nullptr));
    }
    return Value(ABMultiValueRef(list));
}

// A value as short text: texts as they are, dictionaries as "key=value" pairs.
inline std::string shortText(const Value& value) {
    if (const auto text = value.asText())
        return std::string(*text);
    if (const Value::Dictionary* dict = value.asDictionary()) {
        std::string out;
        for (const auto& [key, item] : *dict)
            out += (out.empty() ? "" : ";") + key.str() + "=" + shortText(item);
        return out;
    }
    return value.isNull() ? "(null)" : "(value)";
}

// The record's entries of a multi-valued property, or nothing when it lacks the property.
inline std::optional<Entries> entriesOf(const ABRecordRef& record, ABPropertyID property) {
    const ABMultiValueRef list = ABRecordCopyValue(record, property).asMultiValue();
    if (!list)
        return std::nullopt;
    Entries entries;
    for (CFIndex i = 0; i < ABMultiValueGetCount(list); ++i) {
        entries.push_back(nameOfLabel(ABMultiValueCopyLabelAtIndex(list, i)) + ":" +
                          shortText(ABMultiValueCopyValueAtIndex(list, i)));
    }
    return entries;
}

inline void setValue(const ABRecordRef& record, ABPropertyID property, const Value& value) {
    CFErrorRef error;
    ASSERT_TRUE(ABRecordSetValue(record, property, value, &error)) << CFErrorCopyDescription(error);
}

inline ABRecordRef personNamed(const std::string& first, const std::string& last) {
    ABRecordRef person = ABPersonCreate();
    setValue(person, kABPersonFirstNameProperty, Value(first));
    setValue(person, kABPersonLastNameProperty, Value(last));
    return person;
}

// Picture bytes with an accepted signature, told apart by their last byte.
inline NSData pictureBytes(uint8_t mark) {
    std::vector<uint8_t> bytes = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, mark};
    return NSData(std::move(bytes));
}

struct ShownAlert {
    std::string title;
    std::string body;
    friend bool operator==(const ShownAlert&, const ShownAlert&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ShownAlert& alert) {
        return out << '"' << alert.title << "\" / \"" << alert.body << '"';
    }
};

// The alerts the application holds, in the order they were shown.
inline std::vector<ShownAlert> shownAlerts() {
    std::vector<ShownAlert> shown;
    for (const auto& alert : UIApplication::sharedApplication()->alerts())
        shown.push_back({alert->title().value_or(""), alert->message().value_or("")});
    return shown;
}

// The main thread, a fresh application, and a data directory of its own for the address book
// and the user defaults.
class ReceiveFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        NSAdoptCurrentThreadAsMain();
        NSBundle::setMainBundlePath(std::filesystem::path(CARDLET_SOURCE_DIR) / "resources");
        UIApplication::sharedApplication()->reset();
        CardletPaths::setDataDirectory(dir.path());
        NSUserDefaults::resetStandardUserDefaults();
    }
    void TearDown() override {
        EXPECT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
        UIApplication::sharedApplication()->reset();
        CardletPaths::setDataDirectory(std::nullopt);
        NSUserDefaults::resetStandardUserDefaults();
        NSBundle::setMainBundlePath(std::nullopt);
    }

    // Adds the people to the stored book, in order, in one save.
    void store(const std::vector<ABRecordRef>& people) {
        CFErrorRef error;
        ABAddressBookRef book = ABAddressBookCreate(&error);
        ASSERT_TRUE(book) << CFErrorCopyDescription(error);
        for (const auto& person : people)
            ASSERT_TRUE(ABAddressBookAddRecord(book, person, &error));
        ASSERT_TRUE(ABAddressBookSave(book, &error)) << CFErrorCopyDescription(error);
    }

    // The stored people, read through a book of their own.
    std::vector<ABRecordRef> storedPeople() {
        CFErrorRef error;
        ABAddressBookRef book = ABAddressBookCreate(&error);
        EXPECT_TRUE(book) << CFErrorCopyDescription(error);
        return ABAddressBookCopyArrayOfAllPeople(book, &error);
    }

    // Their composite names, in order ("" for none).
    std::vector<std::string> namesOfStored() {
        std::vector<std::string> names;
        for (const auto& person : storedPeople())
            names.push_back(ABRecordCopyCompositeName(person).value_or(""));
        return names;
    }

    int64_t receivedCount() {
        return NSUserDefaults::standardUserDefaults()->integerForKey(kReceivedCountKey);
    }

    TemporaryDirectory dir;
};

// A receive screen over the person, with the default book or the one given.
inline std::shared_ptr<ReceiveContactViewController> receiveScreen(const ABRecordRef& person) {
    return make<ReceiveContactViewController>(
        [&](ReceiveContactViewController& screen) { return screen.initWithPerson(person); });
}
inline std::shared_ptr<ReceiveContactViewController> receiveScreen(const ABRecordRef& person,
                                                                   ABAddressBookRef book) {
    return make<ReceiveContactViewController>([&](ReceiveContactViewController& screen) {
        return screen.initWithPerson(person, std::move(book));
    });
}

}  // namespace receive_test
