/*
 * Builds address-book records in memory for tests to encode, filter or send. The helpers turn
 * braced lists into multi-value and dictionary values, and set stores them in a record, throwing
 * if one is refused, so a test never goes on with a half-filled contact. The contents do not vary
 * between runs: dates are worked out in UTC and the larger picture comes from a fixed seed. One
 * contact covers unusual labels and characters, the other stands for an ordinary entry with or
 * without a picture. Expected names, counts and texts in the tests rest on these values, so a
 * change here can break tests elsewhere.
 */
#pragma once
// Contacts shared by the encoding tests, the benchmark and the fuzz seeds. Header-only so that
// each program that wants them simply includes this file.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "AddressBook/ABRecord.h"

namespace fixtures {

// Keeps its own copy of the label text, so a contact can be written as nested braces without
// caring how long the label constants live. The value may be text, a dictionary or a date.
struct Entry {
    std::optional<std::string> label;  // nothing: an entry without label
    Value value;
};

inline Value multi(std::initializer_list<Entry> entries) {
    // The list is created with the string type whatever it is given; the contacts below also pass
    // dictionaries and dates through here. Entries keep the order in which they are written.
    auto list = ABMultiValueCreateMutable(kABMultiStringPropertyType);
    for (const Entry& e : entries) {
        // An entry without a label passes no label at all, which is not the same as an empty one.
        // The view points into the entry's own string, which lives until the call returns.
        std::optional<std::string_view> label;
        if (e.label)
            label = *e.label;
        // The last argument could receive the identifier of the new entry. The fixtures do not
        // need it, so it is null.
        ABMultiValueAddValueAndLabel(list, e.value, label, nullptr);
    }
    return Value(ABMultiValueRef(list));
}

// 2001-01-01 + seconds, written as a civil date and time in UTC.
inline NSDate utcDate(int year, int month, int day, int hour = 12) {
    // Days from 1970-01-01 (Howard Hinnant's days_from_civil).
    const int y = month <= 2 ? year - 1 : year;
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the end of its year. Taking 399 off a negative year makes the division round
    // down: -1 becomes -400 / 400 = -1, not 0.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Gives the day within the March-based year, starting at 0. For 5 March the month term is (153
    // * 0 + 2) / 5 = 0, and adding 5 - 1 gives 4.
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 1 March of year 0 and 1
    // January 1970. For 5 March 1980 the era is 4, yoe is 380 and doe is 138796, so days is 584388
    // + 138796 - 719468 = 3716.
    const long days = era * 146097L + static_cast<long>(doe) - 719468;
    // The default hour is noon, so the calendar date stays the same in time zones less than twelve
    // hours from UTC. A date made with hour 0 already falls on the previous day west of UTC.
    return NSDate::fromUnixTime(static_cast<double>(days) * 86400.0 + hour * 3600.0);
}

// A real 1x1 PNG.
inline NSData tinyPng() {
    static const uint8_t bytes[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
        0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99,
        0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    return NSData(bytes, sizeof bytes);
}

// A PNG-signed picture of about the given size, its body pseudo-random so that it does not
// compress or repeat.
inline NSData picture(size_t size) {
    // The signature counts towards the size, so picture(50 * 1024) has exactly 51200 bytes. A size
    // below 8 still gives the 8 signature bytes.
    std::vector<uint8_t> bytes = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // The starting state must not be zero, because the shifts and XORs below would then yield zero
    // for ever. As it is fixed, the same size gives the same bytes on each call.
    uint32_t state = 2463534242u;
    while (bytes.size() < size) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Only the low 8 bits of the 32-bit state are stored, so each byte costs one full step of
        // the generator.
        bytes.push_back(static_cast<uint8_t>(state));
    }
    return NSData(std::move(bytes));
}

inline void set(const ABRecordRef& person, ABPropertyID property, const Value& value) {
    CFErrorRef error;
    // A refusal becomes an exception carrying the address book's own description. Tests thus stop
    // at the property that was wrong instead of failing later on a missing detail.
    if (!ABRecordSetValue(person, property, value, &error)) {
        throw std::runtime_error("fixture refused: " + CFErrorCopyDescription(error));
    }
}

inline Value dict(std::initializer_list<std::pair<const std::string_view, std::string>> parts) {
    Value::Dictionary d;
    // Keys and texts are copied into strings that the dictionary owns, so nothing in the result
    // refers to the braced list once the call is over.
    for (const auto& [key, value] : parts)
        d.emplace(std::string(key), Value(value));
    return Value(std::move(d));
}

// Every property, labels of each kind (platform, the user's own, absent), non-ASCII and emoji,
// values that need escaping in a vCard, address and instant-message records, dates and a picture.
// Its summary and vCard are the golden files tests/data/rich-contact.*.
inline ABRecordRef richContact() {
    // The tests on the choose-details screen lean on this contact having something for each of the
    // six switches. The five name parts form the title they spell out, and the ten phone numbers,
    // two of them home numbers, give the count they expect after filtering.
    ABRecordRef p = ABPersonCreate();
    set(p, kABPersonKindProperty, Value(kABPersonKindPerson));
    set(p, kABPersonPrefixProperty, "Dr.");
    set(p, kABPersonFirstNameProperty, "Zoë");
    set(p, kABPersonMiddleNameProperty, "Ann");
    set(p, kABPersonLastNameProperty, "Lee-Łukasiewicz");
    set(p, kABPersonSuffixProperty, "Jr., PhD");
    set(p, kABPersonFirstNamePhoneticProperty, "Zo-ee");
    set(p, kABPersonMiddleNamePhoneticProperty, "Ann");
    set(p, kABPersonLastNamePhoneticProperty, "Lee Woo-ka-sheh-vitch");
    set(p, kABPersonOrganizationProperty, "Acme & Sons; Ltd");
    set(p, kABPersonJobTitleProperty, "Chief \xF0\x9F\x9A\x80 Officer");
    set(p, kABPersonDepartmentProperty, "R&D");
    set(p, kABPersonNicknameProperty, "Zed");
    set(p, kABPersonNoteProperty, "Met at the conference.\nLikes green tea.");
    set(p, kABPersonBirthdayProperty, Value(utcDate(1980, 3, 5)));
    set(p, kABPersonEmailProperty,
        multi({{std::string(kABWorkLabel), "zoe@acme.example"},
               {std::string(kABHomeLabel), "zoe@home.example"},
               {std::nullopt, "zoe@plain.example"},
               {std::string("Cycling club"), "zed@bike.example"}}));
    set(p, kABPersonPhoneProperty,
        multi({{std::string(kABPersonPhoneMobileLabel), "+44 7700 900123"},
               {std::string(kABPersonPhoneMainLabel), "+44 20 7946 0000"},
               {std::string(kABWorkLabel), "+44 113 496 0001"},
               {std::string(kABPersonPhoneWorkFAXLabel), "+44 113 496 0002"},
               {std::string(kABHomeLabel), "0113 496 0003"},
               {std::string(kABPersonPhoneHomeFAXLabel), "0113 496 0004"},
               {std::string(kABPersonPhonePagerLabel), "07654 321"},
               {std::string(kABOtherLabel), "555-0100"},
               {std::nullopt, "555-0101"},
               {std::string("Boat"), "+44 7700 900999"}}));
    set(p, kABPersonAddressProperty,
        multi({{std::string(kABHomeLabel), dict({{kABPersonAddressStreetKey, "1 Main St\nFlat 2"},
                                                 {kABPersonAddressCityKey, "Leeds"},
                                                 {kABPersonAddressStateKey, "West Yorkshire"},
                                                 {kABPersonAddressZIPKey, "LS1 1AA"},
                                                 {kABPersonAddressCountryKey, "United Kingdom"},
                                                 {kABPersonAddressCountryCodeKey, "gb"}})},
               {std::string(kABWorkLabel), dict({{kABPersonAddressCityKey, "Zürich"},
                                                 {kABPersonAddressCountryKey, "Switzerland"}})},
               {std::nullopt, dict({{kABPersonAddressStreetKey, "Back\\Lane; Unit 3, rear"}})}}));
    set(p, kABPersonRelatedNamesProperty,
        multi({{std::string(kABPersonMotherLabel), "Ann Lee"},
               {std::string(kABPersonSpouseLabel), "Sam"},
               {std::string("Coach"), "Kim"}}));
    set(p, kABPersonURLProperty,
        multi({{std::string(kABPersonHomePageLabel), "https://zoe.example/"},
               {std::string(kABWorkLabel), "https://acme.example/zoe?lang=en&x=1"}}));
    set(p, kABPersonInstantMessageProperty,
        multi({{std::string(kABHomeLabel),
                dict({{kABPersonInstantMessageServiceKey, "Jabber"},
                      {kABPersonInstantMessageUsernameKey, "zoe@jabber.example"}})},
               {std::string(kABWorkLabel), dict({{kABPersonInstantMessageServiceKey, "AIM"}})}}));
    set(p, kABPersonDateProperty,
        multi({{std::string(kABPersonAnniversaryLabel), Value(utcDate(2005, 6, 18))},
               {std::string(kABOtherLabel), Value(utcDate(2010, 1, 1, 0))}}));
    // The picture has its own setter and does not go through set, so its refusal is checked and
    // thrown here separately.
    CFErrorRef error;
    if (!ABPersonSetImageData(p, tinyPng(), &error))
        throw std::runtime_error("picture refused");
    return p;
}

// A contact of the usual size: about 22 properties, 3 emails, 4 phones and 2 addresses.
inline ABRecordRef typicalContact(bool withPicture) {
    ABRecordRef p = ABPersonCreate();
    set(p, kABPersonFirstNameProperty, "Jane");
    set(p, kABPersonLastNameProperty, "Doe");
    set(p, kABPersonMiddleNameProperty, "Q.");
    set(p, kABPersonOrganizationProperty, "Example Corporation");
    set(p, kABPersonJobTitleProperty, "Engineer");
    set(p, kABPersonDepartmentProperty, "Research");
    set(p, kABPersonNicknameProperty, "JD");
    set(p, kABPersonNoteProperty, "A contact of the usual size.");
    set(p, kABPersonBirthdayProperty, Value(utcDate(1985, 7, 14)));
    set(p, kABPersonEmailProperty,
        multi({{std::string(kABWorkLabel), "jane.doe@example.com"},
               {std::string(kABHomeLabel), "jane@example.org"},
               {std::string(kABOtherLabel), "jd@example.net"}}));
    set(p, kABPersonPhoneProperty,
        multi({{std::string(kABPersonPhoneMobileLabel), "+1 555 0100"},
               {std::string(kABWorkLabel), "+1 555 0101"},
               {std::string(kABHomeLabel), "+1 555 0102"},
               {std::string(kABPersonPhoneWorkFAXLabel), "+1 555 0103"}}));
    set(p, kABPersonAddressProperty,
        multi(
            {{std::string(kABWorkLabel), dict({{kABPersonAddressStreetKey, "1 Infinite Loop"},
                                               {kABPersonAddressCityKey, "Cupertino"},
                                               {kABPersonAddressStateKey, "CA"},
                                               {kABPersonAddressZIPKey, "95014"},
                                               {kABPersonAddressCountryKey, "United States"}})},
             {std::string(kABHomeLabel), dict({{kABPersonAddressStreetKey, "42 Elm Street"},
                                               {kABPersonAddressCityKey, "Springfield"},
                                               {kABPersonAddressZIPKey, "12345"},
                                               {kABPersonAddressCountryKey, "United States"}})}}));
    set(p, kABPersonURLProperty,
        multi({{std::string(kABPersonHomePageLabel), "https://example.com/jane"}}));
    set(p, kABPersonRelatedNamesProperty, multi({{std::string(kABPersonSpouseLabel), "John Doe"}}));
    set(p, kABPersonInstantMessageProperty,
        multi({{std::string(kABWorkLabel),
                dict({{kABPersonInstantMessageServiceKey, "Jabber"},
                      {kABPersonInstantMessageUsernameKey, "jane@example.com"}})}}));
    set(p, kABPersonDateProperty,
        multi({{std::string(kABPersonAnniversaryLabel), Value(utcDate(2010, 5, 1))}}));
    // The picture is optional so that the same contact can be used small or large. With it the
    // record grows by 51200 bytes that hardly compress, which outweighs all of its text.
    if (withPicture) {
        CFErrorRef error;
        if (!ABPersonSetImageData(p, picture(50 * 1024), &error)) {
            throw std::runtime_error("picture refused");
        }
    }
    return p;
}

}  // namespace fixtures
