/*
 * Supplies both sides of a vCard comparison: sample people to write out, and a text form in which
 * the original and the record read back can be compared as strings. The sample people are
 * assembled through PersonBuilder, whose setters go through the address book's own calls and
 * report a refused value as a test failure without stopping the test. describePerson then walks a
 * fixed table of properties and hands the values to describeValue, which recurses into
 * dictionaries and multi-values. The picture and the UID lie outside that table and are added
 * separately. The functions share no mutable state, so a test may call them in any order.
 */
#pragma once
// Helpers of the vCard tests: person records written as readable text (so that two records are
// compared field by field and a difference shows as a line), a builder for expected records,
// days at noon UTC, pictures and temporary directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "AddressBook/ABPersonUID.h"
#include "AddressBook/ABRecord.h"
#include "AddressBook/ABTypes.h"
#include "Classes/ContactFixtures.h"
#include "Foundation/MultiValue.h"
#include "Foundation/TemporaryDirectory.h"

namespace vcardtest {

// Decides what describePerson compares and in which order its lines appear. A property left out
// here can differ between two records without any test noticing, so a newly supported property
// belongs in this table and in richPerson, which sets a value for every entry.
inline constexpr ABPropertyID kAllProperties[] = {
    kABPersonKindProperty,
    kABPersonFirstNameProperty,
    kABPersonLastNameProperty,
    kABPersonMiddleNameProperty,
    kABPersonPrefixProperty,
    kABPersonSuffixProperty,
    kABPersonFirstNamePhoneticProperty,
    kABPersonLastNamePhoneticProperty,
    kABPersonMiddleNamePhoneticProperty,
    kABPersonOrganizationProperty,
    kABPersonJobTitleProperty,
    kABPersonDepartmentProperty,
    kABPersonEmailProperty,
    kABPersonPhoneProperty,
    kABPersonAddressProperty,
    kABPersonRelatedNamesProperty,
    kABPersonURLProperty,
    kABPersonInstantMessageProperty,
    kABPersonNoteProperty,
    kABPersonBirthdayProperty,
    kABPersonNicknameProperty,
    kABPersonDateProperty,
};

// Gives kinds distinct forms, so that a value that changed its kind also shows: the integer 1
// prints as 1, the text "1" keeps its quotes. Containers call this again for their items.
inline std::string describeValue(const Value& value) {
    std::ostringstream out;
    switch (value.kind()) {
        case Value::Kind::Null:
            return "(none)";
        case Value::Kind::Integer:
            out << *value.asInteger();
            break;
        case Value::Kind::Text:
            out << '"' << *value.asText() << '"';
            break;
        case Value::Kind::Date:
            // 17 significant digits are enough to tell any two doubles apart. With the stream's
            // default of six, a nineteenth-century date, a ten-digit count of seconds, would be
            // rounded to steps of 10,000 seconds, and an error of an hour or two could vanish.
            out.precision(17);
            out << "date " << value.asDate()->timeIntervalSinceReferenceDate;
            break;
        case Value::Kind::Dictionary:
            out << '{';
            for (const auto& [key, v] : *value.asDictionary())
                out << key << '=' << describeValue(v) << ' ';
            out << '}';
            break;
        case Value::Kind::MultiValue: {
            const auto multi = value.asMultiValue();
            out << '[';
            // Entries keep their order and take a line each, so a reordered, lost or doubled entry
            // shows in the difference. Angle brackets set a real label apart from the "(no label)"
            // of an entry without one, and a label of empty text prints as <>.
            for (const MultiValueEntry& e : multi->entries())
                out << "\n    " << (e.label ? "<" + *e.label + ">" : "(no label)") << ' '
                    << describeValue(e.value);
            out << " ]";
            break;
        }
        default:
            // Only the kind is named here, so two values of such a kind read the same whatever
            // they hold.
            out << Value::kindName(value.kind());
    }
    return out.str();
}

// One line per property (by its constant's name) and one for the picture.
inline std::string describePerson(const ABRecordRef& person) {
    std::string text;
    for (ABPropertyID p : kAllProperties) {
        // A property without a value still gets its line, as "(none)", so the texts of two records
        // stay aligned and a missing value shows beside the one expected.
        text += std::string(ABPersonPropertyName(p)) + ": " +
                describeValue(ABRecordCopyValue(person, p)) + "\n";
    }
    const auto image = ABPersonCopyImageData(person);
    text += "image: ";
    if (image) {
        // Length and hash stand in for the bytes to keep failure messages short. std::hash need
        // only give equal results within one run of a program, so compare these texts with each
        // other and don't store them as expected output.
        text += std::to_string(image->length()) + " bytes ";
        text += std::to_string(std::hash<std::string_view>()(image->stringView()));
    } else {
        text += "(none)";
    }
    return text + "\n";
}

// The same and the contact's UID: for the readers' tests. Records that went through a store are
// compared without it, as a store may give a contact one of its own.
inline std::string describeWithUid(const ABRecordRef& person) {
    // The UID goes last, so the text before it is exactly what describePerson gives.
    return describePerson(person) + "uid: " + ABPersonCopyUID(person) + "\n";
}

// The noon (UTC) of a day, as days are kept.
inline NSDate noonOf(int year, int month, int day) {
    // Delegates to the contact fixtures, so that dates made here and there are the same instants.
    return fixtures::utcDate(year, month, day);
}

using Entries = std::vector<std::pair<std::optional<std::string>, Value>>;

// Builds a person by chained calls, as in PersonBuilder().set(...).multi(...).build(). The setters
// use EXPECT, not ASSERT, because ASSERT needs a function returning void; after a refused value
// the chain goes on and the record simply lacks it. build() returns the handle the setters have
// been writing through and makes no deep copy.
class PersonBuilder {
  public:
    PersonBuilder() : person_(ABPersonCreate()) {}
    PersonBuilder& set(ABPropertyID property, const Value& value) {
        CFErrorRef error;
        EXPECT_TRUE(ABRecordSetValue(person_, property, value, &error))
            << ABPersonPropertyName(property) << ": " << CFErrorCopyDescription(error);
        return *this;
    }
    PersonBuilder& multi(ABPropertyID property, const Entries& entries) {
        // The list takes its type from the property, so the same method serves texts (phones),
        // dictionaries (addresses) and dates.
        ABMutableMultiValueRef list =
            ABMultiValueCreateMutable(ABPersonGetTypeOfProperty(property));
        for (const auto& [label, value] : entries) {
            // A view into the entry's own label, which outlives the call below. It stays empty for
            // an entry without a label, which is not the same as a label of empty text.
            std::optional<std::string_view> l;
            if (label)
                l = *label;
            ABMultiValueAddValueAndLabel(list, value, l, nullptr);
        }
        // Goes through set(), so a list that the property does not accept is reported there with
        // the property's name.
        return set(property, Value(ABMultiValueRef(list)));
    }
    PersonBuilder& image(const NSData& bytes) {
        CFErrorRef error;
        EXPECT_TRUE(ABPersonSetImageData(person_, bytes, &error)) << CFErrorCopyDescription(error);
        return *this;
    }
    // Not covered by kAllProperties: a UID set here shows in describeWithUid but not in
    // describePerson.
    PersonBuilder& uid(std::string_view uid) {
        CFErrorRef error;
        EXPECT_TRUE(ABPersonSetUID(person_, uid, &error)) << CFErrorCopyDescription(error);
        return *this;
    }
    ABRecordRef build() const { return person_; }

  private:
    ABRecordRef person_;
};

// Needed because std::string has no implicit conversion from std::string_view, so a label held as
// a view could not stand directly in a braced Entries list.
inline std::optional<std::string> label(std::string_view text) {
    return std::string(text);
}
// An empty optional, for entries that carry no label at all.
inline const std::optional<std::string> kNoLabel;

// Makes the dictionary of an address or an instant message from key and text pairs. Parts that are
// not listed stay out of the dictionary and are not added as empty texts.
inline Value::Dictionary dict(
    std::initializer_list<std::pair<std::string_view, std::string>> items) {
    Value::Dictionary d;
    for (const auto& [k, v] : items)
        d.emplace(std::string(k), Value(v));
    return d;
}

// A picture that passes the address book's check and the reader's check for a whole picture: a
// JPEG's start, its scan filled with bytes of many values (never 0xFF), and its end marker; long
// enough that its Base64 text is folded over many lines.
inline NSData jpegPicture(size_t length = 3000) {
    // These 30 bytes run from the start marker to the end of the scan header, so that what follows
    // counts as scan data.
    std::vector<uint8_t> bytes = {0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 'J', 'F', 'I',  'F',
                                  0,    1,    1,    0,    0,    1,    0,   1,   0,    0,
                                  0xff, 0xda, 0x00, 0x08, 1,    1,    0,   0,   0x3f, 0};
    // Fills up to two bytes short of the length, leaving room for the end marker: for 3000, i runs
    // from 30 to 2997, which adds 2968 bytes, and 30 + 2968 + 2 = 3000. The remainder by 255 lies
    // between 0 and 254, so 0xFF, which would start a marker inside the scan, cannot occur.
    // Writing i + 2 < length avoids the wrap-around of length - 2 for lengths below 2; anything
    // below 32 yields 32 bytes.
    for (size_t i = bytes.size(); i + 2 < length; ++i)
        bytes.push_back(static_cast<uint8_t>((i * 7 + 3) % 255));
    bytes.push_back(0xff);
    bytes.push_back(0xd9);
    return NSData(std::move(bytes));
}
// The smallest whole PNG: one grey pixel.
inline NSData pngPicture() {
    const uint8_t bytes[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d,
                             0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
                             0x08, 0x00, 0x00, 0x00, 0x00, 0x3a, 0x7e, 0x9b, 0x55, 0x00, 0x00, 0x00,
                             0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // The size is passed explicitly because the data contains zero bytes and cannot be measured as
    // a C string.
    return NSData(bytes, sizeof bytes);
}

// Gives "(none)" for a missing property and also for one whose value is not text, such as a date
// or a multi-value.
inline std::string textOf(const ABRecordRef& person, ABPropertyID property) {
    const Value value = ABRecordCopyValue(person, property);
    return value.asText() ? std::string(*value.asText()) : "(none)";
}

// Binary mode keeps line ends as they are in the file, which matters where CR LF is part of the
// format. A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces an existing file and writes the bytes unchanged, line ends included. The directory must
// already exist, since opening the stream does not create it. The stream closes on return, so the
// file can be read straight afterwards.
inline void writeFile(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

using ::TemporaryDirectory;

// A person with a value for every property and entries under labels of every kind: each label
// that TYPE parameters name, the platform's other labels, labels of the user's own and entries
// without a label; texts with the characters vCard escapes, line breaks, non-ASCII letters and
// lines long enough to be folded; and a picture.
inline ABRecordRef richPerson(const std::string& firstName = "Ada") {
    using namespace std::string_literals;
    // The awkward values are deliberate test input, so keep them when editing. The mobile label
    // appears twice among the phones, so a reader that keys entries by label would lose one; one
    // instant message has a user name but no service; one address has only a postal code. The job
    // title holds a single backslash in memory, and the street "Engine House\nFloor 2" a real line
    // break. The dates lie before 1970, so their Unix times are negative. No UID is set here.
    return PersonBuilder()
        .set(kABPersonKindProperty, kABPersonKindPerson)
        .set(kABPersonFirstNameProperty, firstName)
        .set(kABPersonLastNameProperty, "Lovelace")
        .set(kABPersonMiddleNameProperty, "King")
        .set(kABPersonPrefixProperty, "Lady")
        .set(kABPersonSuffixProperty, "Countess, of Lovelace")
        .set(kABPersonFirstNamePhoneticProperty, "Ay-da")
        .set(kABPersonMiddleNamePhoneticProperty, "Kin")
        .set(kABPersonLastNamePhoneticProperty, "Luv-lace")
        .set(kABPersonNicknameProperty, "Ada; the Enchantress of Numbers")
        .set(kABPersonOrganizationProperty, "Analytical Engine, Ltd")
        .set(kABPersonJobTitleProperty, "Programmer\\Poet")
        .set(kABPersonDepartmentProperty, "Notes; Ideas")
        .set(kABPersonNoteProperty,
             "First line, with a comma; a semicolon and a backslash \\ in it.\n"
             "Zweite Zeile: Grüße aus Köln, 日本語のテキスト, and a line long enough that a "
             "vCard writer has to fold it over several lines of seventy-five characters.\n"
             "\tindented third line")
        .set(kABPersonBirthdayProperty, noonOf(1815, 12, 10))
        .multi(kABPersonEmailProperty, {{label(kABWorkLabel), "ada@engine.example"},
                                        {label(kABHomeLabel), "ada@home.example"},
                                        {label(kABOtherLabel), "ada@other.example"},
                                        {label("Ferienhaus, Süd"), "ada@ferien.example"},
                                        {kNoLabel, "ada@nolabel.example"}})
        .multi(kABPersonPhoneProperty, {{label(kABPersonPhoneMobileLabel), "+44 7700 900001"},
                                        {label(kABPersonPhoneMainLabel), "+44 20 7946 0002"},
                                        {label(kABPersonPhonePagerLabel), "+44 7700 900003"},
                                        {label(kABWorkLabel), "+44 20 7946 0004"},
                                        {label(kABPersonPhoneWorkFAXLabel), "+44 20 7946 0005"},
                                        {label(kABHomeLabel), "+44 20 7946 0006"},
                                        {label(kABPersonPhoneHomeFAXLabel), "+44 20 7946 0007"},
                                        {label(kABOtherLabel), "+44 20 7946 0008"},
                                        {label("iPhone"), "+44 7700 900009"},
                                        {kNoLabel, "+44 20 7946 0010"},
                                        {label(kABPersonPhoneMobileLabel), "+44 7700 900011"}})
        .multi(kABPersonAddressProperty,
               {{label(kABHomeLabel), dict({{kABPersonAddressStreetKey, "12 St James's Square"},
                                            {kABPersonAddressCityKey, "London"},
                                            {kABPersonAddressStateKey, "Greater London"},
                                            {kABPersonAddressZIPKey, "SW1Y 4JH"},
                                            {kABPersonAddressCountryKey, "United Kingdom"},
                                            {kABPersonAddressCountryCodeKey, "gb"}})},
                {label(kABWorkLabel), dict({{kABPersonAddressStreetKey, "Engine House\nFloor 2"},
                                            {kABPersonAddressCityKey, "Cambridge"}})},
                {label(kABOtherLabel), dict({{kABPersonAddressCityKey, "Ockham"}})},
                {label("Summer house"), dict({{kABPersonAddressCityKey, "Porlock"},
                                              {kABPersonAddressCountryCodeKey, "gb"}})},
                {kNoLabel, dict({{kABPersonAddressZIPKey, "KT24"}})}})
        .multi(kABPersonRelatedNamesProperty,
               {{label(kABPersonMotherLabel), "Anne Isabella Milbanke"},
                {label(kABPersonFatherLabel), "Lord Byron"},
                {label(kABPersonParentLabel), "Anne"},
                {label(kABPersonSisterLabel), "Augusta"},
                {label(kABPersonBrotherLabel), "William"},
                {label(kABPersonChildLabel), "Byron"},
                {label(kABPersonFriendLabel), "Mary Somerville"},
                {label(kABPersonSpouseLabel), "William King"},
                {label(kABPersonPartnerLabel), "Charles"},
                {label(kABPersonManagerLabel), "Charles Babbage"},
                {label(kABPersonAssistantLabel), "Sophia"},
                {label("godmother"), "Lady Melbourne"},
                {kNoLabel, "Someone"}})
        .multi(kABPersonURLProperty, {{label(kABPersonHomePageLabel), "https://ada.example/"},
                                      {label(kABWorkLabel), "https://engine.example/a,b;c"},
                                      {label(kABHomeLabel), "https://home.example/"},
                                      {label(kABOtherLabel), "https://other.example/"},
                                      {label("blog"), "https://blog.example/"},
                                      {kNoLabel, "https://nolabel.example/"}})
        .multi(kABPersonInstantMessageProperty,
               {{label(kABWorkLabel), dict({{kABPersonInstantMessageServiceKey, "AIM"},
                                            {kABPersonInstantMessageUsernameKey, "adaaim"}})},
                {label(kABHomeLabel),
                 dict({{kABPersonInstantMessageServiceKey, "Jabber"},
                       {kABPersonInstantMessageUsernameKey, "ada@jabber.example"}})},
                {label(kABOtherLabel),
                 dict({{kABPersonInstantMessageServiceKey, "MSN"},
                       {kABPersonInstantMessageUsernameKey, "ada@msn.example"}})},
                {label("gaming"), dict({{kABPersonInstantMessageServiceKey, "Yahoo"},
                                        {kABPersonInstantMessageUsernameKey, "ada_y"}})},
                {kNoLabel, dict({{kABPersonInstantMessageServiceKey, "ICQ"},
                                 {kABPersonInstantMessageUsernameKey, "123456"}})},
                {label(kABHomeLabel), dict({{kABPersonInstantMessageServiceKey, "Skype"},
                                            {kABPersonInstantMessageUsernameKey, "ada.skype"}})},
                {label(kABWorkLabel),
                 dict({{kABPersonInstantMessageServiceKey, "Matrix"},
                       {kABPersonInstantMessageUsernameKey, "@ada:matrix.example"}})},
                {kNoLabel,
                 dict({{kABPersonInstantMessageUsernameKey, "odd name; with, marks 100%"}})}})
        .multi(kABPersonDateProperty, {{label(kABPersonAnniversaryLabel), noonOf(1835, 7, 8)},
                                       {label(kABOtherLabel), noonOf(1843, 9, 1)},
                                       {label("first program"), noonOf(1843, 7, 1)},
                                       {kNoLabel, noonOf(1852, 11, 27)}})
        .image(jpegPicture())
        .build();
}

// An organisation: no name parts, shown by its organisation's name.
inline ABRecordRef organizationRecord() {
    // The name properties are left unset, not set to empty texts, so describePerson shows them as
    // "(none)". The picture is a PNG where richPerson has a JPEG, so the two records together
    // cover both formats.
    return PersonBuilder()
        .set(kABPersonKindProperty, kABPersonKindOrganization)
        .set(kABPersonOrganizationProperty, "Babbage & Co")
        .set(kABPersonDepartmentProperty, "Difference Engines")
        .multi(kABPersonPhoneProperty, {{label(kABWorkLabel), "+44 20 7946 0100"}})
        .image(pngPicture())
        .build();
}

// Nothing but a first name.
inline ABRecordRef firstNameOnly(const std::string& name = "Charles") {
    // Everything else, the kind included, stays as ABPersonCreate leaves it.
    return PersonBuilder().set(kABPersonFirstNameProperty, name).build();
}

// A contact as most address books hold them, numbered: names, a company, two phone numbers, two
// addresses of mail and a postal address. For files of thousands of cards.
inline ABRecordRef plainPerson(int number) {
    const std::string n = std::to_string(number);
    return PersonBuilder()
        .set(kABPersonFirstNameProperty, "Given" + n)
        .set(kABPersonLastNameProperty, "Family" + n)
        .set(kABPersonOrganizationProperty, "Company " + n)
        .multi(kABPersonPhoneProperty, {{label(kABPersonPhoneMobileLabel), "+44 7700 " + n},
                                        {label(kABWorkLabel), "+44 20 7946 " + n}})
        .multi(kABPersonEmailProperty, {{label(kABWorkLabel), "given" + n + "@work.example"},
                                        {label(kABHomeLabel), "given" + n + "@home.example"}})
        .multi(kABPersonAddressProperty,
               {{label(kABHomeLabel), dict({{kABPersonAddressStreetKey, n + " Main Street"},
                                            {kABPersonAddressCityKey, "London"}})}})
        .build();
}

}  // namespace vcardtest
