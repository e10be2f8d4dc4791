/*
 * Builds sample pictures and people through the public record calls, and compares records by value
 * with a message a test can print. The setters report a failure through EXPECT and carry on, so a
 * caller gets a record back even when a value was refused. samePerson reads both records property
 * by property and turns to describe only once something differs. integrityCheck goes around the
 * address book and opens the file with SQLite directly.
 */
#include "TestSupport.h"

#include <sqlite3.h>
#include <stdlib.h>

#include "Foundation/MultiValue.h"

// Only the first 14 bytes of a picture, with no image data, so it suits code that looks at the
// leading bytes and not code that decodes.
NSData pngBytes() {
    const uint8_t bytes[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H'};
    return NSData(bytes, sizeof bytes);
}
NSData jpegBytes() {
    const uint8_t bytes[] = {0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F'};
    return NSData(bytes, sizeof bytes);
}
NSData gifBytes() {
    return NSData::fromString("GIF89a\x01\x00\x01\x00");
}

ABMutableMultiValueRef makeMultiValue(
    ABPropertyType type, std::initializer_list<std::pair<const char*, Value>> entries) {
    ABMutableMultiValueRef multi = ABMultiValueCreateMutable(type);
    for (const auto& [label, value] : entries) {
        // A null label has to stay nullopt, because building a string_view from a null pointer is
        // undefined.
        std::optional<std::string_view> l;
        if (label)
            l = label;
        ABMultiValueAddValueAndLabel(multi, value, l, nullptr);
    }
    return multi;
}

Value multiValue(ABPropertyType type,
                 std::initializer_list<std::pair<const char*, Value>> entries) {
    // The mutable reference ends here, so the caller has no handle left to change the entries
    // through.
    return Value(ABMultiValueRef(makeMultiValue(type, entries)));
}

// Covers values that are easily lost in storage: an empty text, tabs and newlines, a zero byte,
// two phone entries under one label, a multi-value without entries, negative and fractional dates.
// The note needs the s suffix, as a plain literal would end at its zero byte.
ABRecordRef makeFullPerson(const std::string& firstName) {
    ABRecordRef p = ABPersonCreate();
    auto set = [&](ABPropertyID property, const Value& value) {
        CFErrorRef error;
        // The message is built only on failure, after the call has had its chance to fill in
        // error. It names the property, since all the calls below share this line.
        EXPECT_TRUE(ABRecordSetValue(p, property, value, &error))
            << ABPersonPropertyName(property) << ": " << CFErrorCopyDescription(error);
    };
    set(kABPersonKindProperty, kABPersonKindPerson);
    set(kABPersonFirstNameProperty, firstName);
    set(kABPersonLastNameProperty, "Lovelace");
    set(kABPersonMiddleNameProperty, "King");
    set(kABPersonPrefixProperty, "Lady");
    set(kABPersonSuffixProperty, "");  // an empty text is a value, not an absence
    set(kABPersonNicknameProperty, "Countess\tof Lovelace\n");
    set(kABPersonFirstNamePhoneticProperty, "Ay-da");
    set(kABPersonLastNamePhoneticProperty, "Luv-lace");
    set(kABPersonMiddleNamePhoneticProperty, "Kin");
    set(kABPersonOrganizationProperty, "Analytical Engine Ltd");
    set(kABPersonJobTitleProperty, "Programmer");
    set(kABPersonDepartmentProperty, "Notes & Ideas");
    using namespace std::string_literals;
    set(kABPersonNoteProperty, "multi\nline \xc3\xa9 note with a \0 byte"s);
    set(kABPersonBirthdayProperty, NSDate{-5.0e9});
    set(kABPersonEmailProperty,
        multiValue(kABMultiStringPropertyType, {{kABWorkLabel.data(), "ada@engine.example"},
                                                {nullptr, "ada@home.example"},
                                                {"my own label", "x@y.example"}}));
    set(kABPersonPhoneProperty,
        multiValue(kABMultiStringPropertyType, {{kABPersonPhoneMobileLabel.data(), "+44 1"},
                                                {kABPersonPhoneMobileLabel.data(), "+44 2"}}));
    set(kABPersonAddressProperty,
        multiValue(kABMultiDictionaryPropertyType,
                   {{kABHomeLabel.data(), Value::Dictionary{{"Street", "12 St James's Sq"},
                                                            {"City", "London"},
                                                            {"ZIP", "SW1"},
                                                            {"Country", "UK"},
                                                            {"CountryCode", "gb"}}},
                    {kABOtherLabel.data(), Value::Dictionary{}}}));
    set(kABPersonRelatedNamesProperty,
        multiValue(kABMultiStringPropertyType, {{kABPersonMotherLabel.data(), "Anne"}}));
    set(kABPersonURLProperty, multiValue(kABMultiStringPropertyType, {}));  // held, no entries
    set(kABPersonInstantMessageProperty,
        multiValue(kABMultiDictionaryPropertyType,
                   {{kABWorkLabel.data(),
                     Value::Dictionary{{"service", "Jabber"}, {"username", "ada@jabber"}}}}));
    set(kABPersonDateProperty,
        multiValue(kABMultiDateTimePropertyType,
                   {{kABPersonAnniversaryLabel.data(), NSDate{-4.5e9}}, {nullptr, NSDate{0.5}}}));
    CFErrorRef error;
    // The picture isn't one of the numbered properties and has its own setter; samePerson compares
    // it separately for the same reason.
    EXPECT_TRUE(ABPersonSetImageData(p, pngBytes(), &error));
    return p;
}

ABRecordRef makePerson(const std::string& firstName, const std::string& lastName) {
    ABRecordRef p = ABPersonCreate();
    CFErrorRef error;
    // EXPECT and not ASSERT, because gtest allows ASSERT only in functions that return void.
    EXPECT_TRUE(ABRecordSetValue(p, kABPersonFirstNameProperty, firstName, &error));
    EXPECT_TRUE(ABRecordSetValue(p, kABPersonLastNameProperty, lastName, &error));
    return p;
}

namespace {
// Calls itself for the values inside multi-values and dictionaries. A missing value prints as null
// and an empty text as a pair of quotes, so the two can be told apart in a message.
std::string describe(const Value& value) {
    if (value.isNull())
        return "null";
    if (const auto text = value.asText())
        return "\"" + std::string(*text) + "\"";
    if (auto multi = value.asMultiValue()) {
        // One unlabelled entry "Anne" gives: multi-value of 1 [(no label): "Anne"; ]
        std::string s = "multi-value of " + std::to_string(multi->count()) + " [";
        for (const MultiValueEntry& e : multi->entries()) {
            s += (e.label ? *e.label : std::string("(no label)")) + ": " + describe(e.value) + "; ";
        }
        return s + "]";
    }
    if (const Value::Dictionary* d = value.asDictionary()) {
        // A dictionary with City set to Leeds gives: {City="Leeds" }
        std::string s = "{";
        for (const auto& [k, v] : *d)
            s += k.str() + "=" + describe(v) + " ";
        return s + "}";
    }
    // Other kinds print only their kind, so two unequal values of one such kind look the same in
    // the message.
    return Value::kindName(value.kind());
}
}  // namespace

::testing::AssertionResult samePerson(const ABRecordRef& a, const ABRecordRef& b) {
    // Relies on the property numbers running from 0 to kABPersonPropertyCount - 1 without gaps.
    // The first difference ends the comparison, so later ones aren't reported.
    for (ABPropertyID p = 0; p < kABPersonPropertyCount; ++p) {
        const Value x = ABRecordCopyValue(a, p);
        const Value y = ABRecordCopyValue(b, p);
        if (!(x == y)) {
            return ::testing::AssertionFailure()
                   << ABPersonPropertyName(p) << " differs: " << describe(x) << " vs "
                   << describe(y);
        }
    }
    if (ABPersonCopyImageData(a) != ABPersonCopyImageData(b)) {
        return ::testing::AssertionFailure() << "the picture differs";
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::string> namesOf(const ABAddressBookRef& book) {
    std::vector<std::string> names;
    for (const ABRecordRef& person : ABAddressBookCopyArrayOfAllPeople(book)) {
        // A person without a name still adds an entry, which keeps the positions in line with the
        // book's order.
        names.push_back(ABRecordCopyCompositeName(person).value_or(""));
    }
    return names;
}

// Returns "ok" for a sound database, otherwise the problems found, joined without separators, or
// the message of a failed open. The result stays empty if the statement can't be prepared.
std::string integrityCheck(const std::filesystem::path& database) {
    sqlite3* db = nullptr;
    std::string result;
    // Without the CREATE flag a missing file is an error; with it, SQLite would make an empty
    // database that passes the check.
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK) {
            while (sqlite3_step(s) == SQLITE_ROW) {
                result += reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            }
        }
        // Finalizing a null statement does nothing, so this also covers a failed prepare.
        sqlite3_finalize(s);
    } else {
        // The message belongs to the connection and has to be copied before the close below.
        result = sqlite3_errmsg(db);
    }
    // Needed after a failed open too, since SQLite usually hands out a handle even then.
    sqlite3_close_v2(db);
    return result;
}
