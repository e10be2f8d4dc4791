// Cards in the styles of the common exporters (tests/data/vcard), each read into the record it
// describes, with what has no place in a record counted by property.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Classes/ABVCardMapper.h"
#include "VCardTestSupport.h"

using namespace vcardtest;

namespace {

// Checks fixture files against a table that gives, for each card, the record it must become and
// the properties that must be counted as left out. One test reads each file from disk and compares
// card by card. The other never opens the files: it writes each expected record out as a card,
// reads that back and expects the same record with nothing left out. Both compare text
// descriptions of the records, including the identifier. A change to a table entry therefore
// changes what both tests demand.
struct ExpectedCard {
    // A function rather than a finished record, so filling the table builds no records; each call
    // builds a new one, and the two tests share none.
    std::function<ABRecordRef()> record;
    // Occurrences by property name, compared whole: a name missing here, an extra one or a wrong
    // count fails the test. Empty means that the whole card found a place.
    ABVCardLeftOut leftOut;
};

struct FixtureCase {
    // A bare file name; the reading test puts the data directory and /vcard/ in front of it.
    const char* file;
    // In the order of the cards in the file, because expected and read cards are paired by index.
    std::vector<ExpectedCard> cards;
};

using D = Value::Dictionary;

// The table is a local static, built on the first call and kept until the program ends, so the
// reference returned and the cases reached through it stay valid in both tests.
const std::vector<FixtureCase>& fixtureCases() {
    static const std::vector<FixtureCase> cases = {
        // macOS and iOS Contacts: grouped items with X-ABLabel (platform and own labels), IMPP
        // with X-SERVICE-TYPE, X-ABADR, X-ABRELATEDNAMES, X-ABDATE, type=pref marks that are no
        // label of their own, a folded Base64 picture, and a company card.
        {"apple-contacts-3.0.vcf",
         {{[] {
               // Two entries may share a label: both mobile numbers stay, in separate entries.
               // Home and work fax are told apart, and a label that is not the platform's, such as
               // "school" or "gaming", is kept as its own text. The address holds a country code
               // beside the country's name. The note holds a real line break, a comma and a
               // semicolon, all of which vCard 3.0 text writes with a backslash, so the round trip
               // tests both adding and removing those escapes. The identifier keeps its
               // ":ABPerson" ending.
               return PersonBuilder()
                   .set(kABPersonLastNameProperty, "Appleseed")
                   .set(kABPersonFirstNameProperty, "John")
                   .set(kABPersonMiddleNameProperty, "Quincy")
                   .set(kABPersonPrefixProperty, "Mr.")
                   .set(kABPersonSuffixProperty, "Jr.")
                   .set(kABPersonNicknameProperty, "Johnny")
                   .set(kABPersonFirstNamePhoneticProperty, "Jon")
                   .set(kABPersonLastNamePhoneticProperty, "Apple-seed")
                   .set(kABPersonOrganizationProperty, "Apple Inc.")
                   .set(kABPersonDepartmentProperty, "Engineering")
                   .set(kABPersonJobTitleProperty, "Engineer")
                   .multi(kABPersonEmailProperty, {{label(kABWorkLabel), "john@apple.example"},
                                                   {label(kABHomeLabel), "john@home.example"},
                                                   {label("school"), "john@school.example"}})
                   .multi(kABPersonPhoneProperty,
                          {{label(kABPersonPhoneMobileLabel), "+1 408 555 0100"},
                           {label(kABPersonPhoneMobileLabel), "+1 408 555 0101"},
                           {label(kABPersonPhoneHomeFAXLabel), "+1 408 555 0102"},
                           {label(kABPersonPhoneWorkFAXLabel), "+1 408 555 0103"},
                           {label(kABPersonPhonePagerLabel), "+1 408 555 0104"},
                           {label(kABPersonPhoneMainLabel), "+1 408 555 0105"},
                           {label(kABOtherLabel), "+1 408 555 0106"}})
                   .multi(
                       kABPersonAddressProperty,
                       {{label(kABHomeLabel), dict({{kABPersonAddressStreetKey, "1 Infinite Loop"},
                                                    {kABPersonAddressCityKey, "Cupertino"},
                                                    {kABPersonAddressStateKey, "CA"},
                                                    {kABPersonAddressZIPKey, "95014"},
                                                    {kABPersonAddressCountryKey, "United States"},
                                                    {kABPersonAddressCountryCodeKey, "us"}})}})
                   .multi(kABPersonURLProperty,
                          {{label(kABPersonHomePageLabel), "https://www.apple.example"}})
                   .multi(kABPersonInstantMessageProperty,
                          {{label(kABHomeLabel),
                            dict({{kABPersonInstantMessageServiceKey, "AIM"},
                                  {kABPersonInstantMessageUsernameKey, "johnaim"}})},
                           {label(kABWorkLabel),
                            dict({{kABPersonInstantMessageServiceKey, "Jabber"},
                                  {kABPersonInstantMessageUsernameKey, "john@jabber.example"}})},
                           {label("gaming"),
                            dict({{kABPersonInstantMessageServiceKey, "Skype"},
                                  {kABPersonInstantMessageUsernameKey, "john.skype"}})}})
                   .multi(kABPersonRelatedNamesProperty,
                          {{label(kABPersonSpouseLabel), "Jane Appleseed"}})
                   .multi(kABPersonDateProperty,
                          {{label(kABPersonAnniversaryLabel), noonOf(2004, 6, 12)}})
                   .set(kABPersonBirthdayProperty, noonOf(1976, 4, 1))
                   .set(kABPersonNoteProperty, "Met at WWDC.\nLikes apples, pears; plums.")
                   .image(jpegPicture(600))
                   .uid("5AD380FD-B2DE-4261-BA99-DE1D1DB52FBE:ABPerson")
                   .build();
           },
           {{"CATEGORIES", 1}}},
          {[] {
               // A company has its kind set and no first or last name, just the organization. The
               // person before it has no kind set, so the mapper is not expected to state one for
               // a plain 3.0 person card. Nothing is left out here, hence the empty count.
               return PersonBuilder()
                   .set(kABPersonOrganizationProperty, "Acme Corporation")
                   .set(kABPersonKindProperty, kABPersonKindOrganization)
                   .multi(kABPersonPhoneProperty, {{label(kABWorkLabel), "+1 800 555 0199"}})
                   .uid("0C1E2F3A-4B5C-6D7E-8F90-A1B2C3D4E5F6:ABPerson")
                   .build();
           },
           {}}}},
        // Outlook, vCard 2.1: bare types, Windows-1252 text both raw and quoted-printable with
        // soft line breaks, CR LF in values, a picture on indented lines ended by a blank line.
        {"outlook-2.1.vcf",
         {{[] {
               // The expected text is UTF-8, so the reader has to convert: ü is the single byte FC
               // in Windows-1252 and C3 BC here. CR LF inside a value becomes one "\n", as in the
               // note and the street. The note has no other line break, because a soft break in
               // quoted-printable joins its two lines without leaving a trace. The e-mail address
               // stands without a label, unlike the phones, and no identifier is set. REV is among
               // the properties counted as left out.
               return PersonBuilder()
                   .set(kABPersonLastNameProperty, "Müller")
                   .set(kABPersonFirstNameProperty, "Jürgen")
                   .set(kABPersonOrganizationProperty, "Müller & Söhne GmbH")
                   .set(kABPersonDepartmentProperty, "Vertrieb")
                   .set(kABPersonJobTitleProperty, "Vertriebsleiter")
                   .set(kABPersonNoteProperty,
                        "Erste Zeile\nZweite Zeile mit Umlaut ü und einem langen Text, der mit "
                        "weichen Zeilenumbrüchen umbrochen wird.")
                   .multi(kABPersonPhoneProperty,
                          {{label(kABWorkLabel), "+49 221 555 01"},
                           {label(kABHomeLabel), "+49 221 555 02"},
                           {label(kABPersonPhoneMobileLabel), "+49 171 555 03"},
                           {label(kABPersonPhoneWorkFAXLabel), "+49 221 555 04"},
                           {label(kABPersonPhoneMainLabel), "+49 221 555 05"}})
                   .multi(kABPersonAddressProperty,
                          {{label(kABWorkLabel),
                            dict({{kABPersonAddressStreetKey, "Hauptstraße 1\nHinterhaus"},
                                  {kABPersonAddressCityKey, "Köln"},
                                  {kABPersonAddressStateKey, "NRW"},
                                  {kABPersonAddressZIPKey, "50667"},
                                  {kABPersonAddressCountryKey, "Deutschland"}})}})
                   .multi(kABPersonURLProperty, {{label(kABWorkLabel), "http://www.example.de"}})
                   .multi(kABPersonEmailProperty, {{kNoLabel, "juergen@example.de"}})
                   .set(kABPersonBirthdayProperty, noonOf(1970, 3, 15))
                   .image(jpegPicture(400))
                   .build();
           },
           {{"LABEL", 1},
            {"REV", 1},
            {"X-MS-IMADDRESS", 1},
            {"X-MS-OL-DEFAULT-POSTAL-ADDRESS", 1}}}}},
        // Android, vCard 2.1: UTF-8 in quoted-printable, a bare JPEG type on the picture.
        {"android-2.1.vcf",
         {{[] {
               // A character here spans several quoted-printable bytes: 山 is =E5=B1=B1, so the
               // bytes must be put together before they are read as UTF-8. The phonetic names go
               // to properties of their own and do not replace the written ones. X-ANDROID-CUSTOM
               // is counted under its property name, whatever it carries.
               return PersonBuilder()
                   .set(kABPersonLastNameProperty, "山田")
                   .set(kABPersonFirstNameProperty, "太郎")
                   .set(kABPersonFirstNamePhoneticProperty, "Taro")
                   .set(kABPersonLastNamePhoneticProperty, "Yamada")
                   .multi(kABPersonPhoneProperty,
                          {{label(kABPersonPhoneMobileLabel), "090-1234-5678"},
                           {label(kABHomeLabel), "03-1234-5678"}})
                   .multi(kABPersonEmailProperty, {{label(kABHomeLabel), "taro@example.jp"}})
                   .image(jpegPicture(200))
                   .build();
           },
           {{"X-ANDROID-CUSTOM", 1}}}}},
        // vCard 4.0 (the closing example of RFC 6350 and more), LF line ends: quoted TYPE lists,
        // PREF=1, tel: and xmpp: URIs, KIND, ANNIVERSARY with a time, RELATED as text and as a
        // link, a data: URI picture; a birthday without a year has no place in a record.
        {"vcard-4.0.vcf",
         {{[] {
               // Counts are per occurrence, so LANG stands at 2. A property can be both used and
               // counted: the RELATED given as text becomes the spouse, while the one given as a
               // link is left out. BDAY is counted, and so no birthday is set. The phone drops the
               // tel: scheme but keeps ";ext=102" as part of the number. The suffix stays one
               // string with its comma, and the suite is a second line of the street. The
               // anniversary keeps the day and drops the time. The xmpp: address becomes a Jabber
               // entry without a label.
               return PersonBuilder()
                   .set(kABPersonKindProperty, kABPersonKindPerson)
                   .set(kABPersonLastNameProperty, "Perreault")
                   .set(kABPersonFirstNameProperty, "Simon")
                   .set(kABPersonSuffixProperty, "ing. jr,M.Sc.")
                   .multi(kABPersonDateProperty,
                          {{label(kABPersonAnniversaryLabel), noonOf(2009, 8, 8)}})
                   .set(kABPersonOrganizationProperty, "Viagenie")
                   .multi(kABPersonAddressProperty,
                          {{label(kABWorkLabel),
                            dict({{kABPersonAddressStreetKey, "2875 Laurier\nSuite D2-630"},
                                  {kABPersonAddressCityKey, "Quebec"},
                                  {kABPersonAddressStateKey, "QC"},
                                  {kABPersonAddressZIPKey, "G1V 2M2"},
                                  {kABPersonAddressCountryKey, "Canada"}})}})
                   .multi(kABPersonPhoneProperty,
                          {{label(kABWorkLabel), "+1-418-656-9254;ext=102"},
                           {label(kABPersonPhoneMobileLabel), "+1-418-262-6501"}})
                   .multi(kABPersonEmailProperty,
                          {{label(kABWorkLabel), "simon.perreault@viagenie.ca"}})
                   .multi(kABPersonURLProperty, {{label(kABHomeLabel), "http://nomis80.org"}})
                   .multi(
                       kABPersonInstantMessageProperty,
                       {{kNoLabel,
                         dict({{kABPersonInstantMessageServiceKey, "Jabber"},
                               {kABPersonInstantMessageUsernameKey, "simon@viagenie.example"}})}})
                   .multi(kABPersonRelatedNamesProperty,
                          {{label(kABPersonSpouseLabel), "Marie Perreault"}})
                   .image(pngPicture())
                   .build();
           },
           {{"BDAY", 1},
            {"GENDER", 1},
            {"GEO", 1},
            {"KEY", 1},
            {"LANG", 2},
            {"RELATED", 1},
            {"TZ", 1}}},
          {[] {
               // The second card of the same file. Its kind is organization, and it is expected
               // without a name or an identifier. Its counts are empty although the first card has
               // seven names in its own, so counting must start afresh for each card.
               return PersonBuilder()
                   .set(kABPersonKindProperty, kABPersonKindOrganization)
                   .set(kABPersonOrganizationProperty, "Viagenie")
                   .multi(kABPersonPhoneProperty, {{label(kABWorkLabel), "+1-418-656-9254"}})
                   .build();
           },
           {}}}},
        // Google Contacts: "\:" in a URL, own labels in groups, a picture only as a web address.
        {"google-contacts-3.0.vcf",
         {{[] {
               // A picture known only by its web address is not loaded: no image is set, and PHOTO
               // is counted instead. The birthplace address has no street or ZIP, and its
               // dictionary is expected without those keys rather than with empty values. "Lab"
               // keeps its capital letter, as a label's own text is not normalized. The URL is
               // expected without the backslash before its colon. "Rear Admiral" is both the
               // prefix and the job title, and neither stands in for the other.
               return PersonBuilder()
                   .set(kABPersonLastNameProperty, "Hopper")
                   .set(kABPersonFirstNameProperty, "Grace")
                   .set(kABPersonMiddleNameProperty, "Brewster Murray")
                   .set(kABPersonPrefixProperty, "Rear Admiral")
                   .set(kABPersonNicknameProperty, "Amazing Grace")
                   .multi(kABPersonEmailProperty, {{label(kABWorkLabel), "grace@navy.example"},
                                                   {label(kABHomeLabel), "grace@home.example"}})
                   .multi(kABPersonPhoneProperty,
                          {{label(kABPersonPhoneMobileLabel), "+1 202 555 0110"},
                           {label(kABWorkLabel), "+1 202 555 0111"},
                           {label("Lab"), "+1 202 555 0112"}})
                   .multi(kABPersonAddressProperty,
                          {{label(kABWorkLabel), dict({{kABPersonAddressStreetKey, "The Pentagon"},
                                                       {kABPersonAddressCityKey, "Arlington"},
                                                       {kABPersonAddressStateKey, "VA"},
                                                       {kABPersonAddressZIPKey, "22202"},
                                                       {kABPersonAddressCountryKey, "USA"}})},
                           {label("birthplace"), dict({{kABPersonAddressCityKey, "New York"},
                                                       {kABPersonAddressStateKey, "NY"},
                                                       {kABPersonAddressCountryKey, "USA"}})}})
                   .set(kABPersonOrganizationProperty, "US Navy")
                   .set(kABPersonJobTitleProperty, "Rear Admiral")
                   .set(kABPersonBirthdayProperty, noonOf(1906, 12, 9))
                   .multi(kABPersonDateProperty,
                          {{label(kABPersonAnniversaryLabel), noonOf(1930, 6, 15)}})
                   .multi(kABPersonRelatedNamesProperty,
                          {{label(kABPersonSpouseLabel), "Vincent Foster Hopper"}})
                   .multi(kABPersonURLProperty,
                          {{label(kABPersonHomePageLabel), "https://example.com/grace"}})
                   .set(kABPersonNoteProperty, "Invented the first compiler.")
                   .build();
           },
           {{"CATEGORIES", 1}, {"PHOTO", 1}}}}},
        // Evolution: its related-name and anniversary properties, instant messaging one property
        // per service; its bookkeeping (UID, X-EVOLUTION-FILE-AS, REV) is not counted.
        {"evolution-3.0.vcf",
         {{[] {
               // REV and X-EVOLUTION-FILE-AS are expected in the counts, once each, while the UID
               // becomes the record's identifier exactly as written, though it does not have the
               // form of a UUID. Each service property gives one instant message entry; ICQ, Yahoo
               // and Skype have no label, and the others carry home, work or other. The dates of
               // 1791 and 1814 lie long before 1970 and 2001, so a count of seconds from either is
               // negative, and a negative value must not be taken for a failure.
               return PersonBuilder()
                   .set(kABPersonLastNameProperty, "Babbage")
                   .set(kABPersonFirstNameProperty, "Charles")
                   .multi(kABPersonRelatedNamesProperty,
                          {{label(kABPersonSpouseLabel), "Georgiana Whitmore"},
                           {label(kABPersonManagerLabel), "Duke of Wellington"},
                           {label(kABPersonAssistantLabel), "Ada Lovelace"}})
                   .multi(kABPersonDateProperty,
                          {{label(kABPersonAnniversaryLabel), noonOf(1814, 7, 25)}})
                   .set(kABPersonBirthdayProperty, noonOf(1791, 12, 26))
                   .multi(kABPersonEmailProperty, {{label(kABWorkLabel), "charles@engine.example"}})
                   .multi(kABPersonPhoneProperty,
                          {{label(kABWorkLabel), "+44 20 7946 0200"},
                           {label(kABHomeLabel), "+44 20 7946 0201"},
                           {label(kABPersonPhoneMobileLabel), "+44 7700 900202"}})
                   .multi(kABPersonInstantMessageProperty,
                          {{label(kABHomeLabel),
                            dict({{kABPersonInstantMessageServiceKey, "Jabber"},
                                  {kABPersonInstantMessageUsernameKey, "charles@jabber.example"}})},
                           {label(kABWorkLabel),
                            dict({{kABPersonInstantMessageServiceKey, "AIM"},
                                  {kABPersonInstantMessageUsernameKey, "babbageaim"}})},
                           {kNoLabel, dict({{kABPersonInstantMessageServiceKey, "ICQ"},
                                            {kABPersonInstantMessageUsernameKey, "99999"}})},
                           {kNoLabel, dict({{kABPersonInstantMessageServiceKey, "Yahoo"},
                                            {kABPersonInstantMessageUsernameKey, "cbabbage"}})},
                           {label(kABOtherLabel),
                            dict({{kABPersonInstantMessageServiceKey, "MSN"},
                                  {kABPersonInstantMessageUsernameKey, "charles@msn.example"}})},
                           {kNoLabel,
                            dict({{kABPersonInstantMessageServiceKey, "Skype"},
                                  {kABPersonInstantMessageUsernameKey, "charles.babbage"}})}})
                   .uid("pas-id-5F6A3B2C00000001")
                   .build();
           },
           {{"CALURI", 1},
            {"REV", 1},
            {"X-EVOLUTION-BLOG-URL", 1},
            {"X-EVOLUTION-FILE-AS", 1},
            {"X-MOZILLA-HTML", 1}}}}},
    };
    return cases;
}

// Takes the whole path from file to records in one call, unlike the round trip below, which uses
// the file reader and the mapper separately.
TEST(ABVCardFixtures, EachExporterStyleReadsIntoTheRecordItDescribes) {
    for (const FixtureCase& c : fixtureCases()) {
        // Adds the file name to each failure in this pass of the loop, since the assertions
        // themselves do not name it.
        SCOPED_TRACE(c.file);
        std::vector<ABVCardPerson> people;
        std::string error;
        // The directory macro is a string literal, joined to "/vcard/" by the compiler. It is made
        // a std::string first because two character pointers, such as that literal and c.file,
        // cannot be added.
        ASSERT_TRUE(ABVCardPeopleFromFile(std::string(CARDLET_TEST_DATA "/vcard/") + c.file, people,
                                          &error))
            << error;
        // Has to stop the test, because the loop below uses one index for both lists and would run
        // past the end of the shorter one.
        ASSERT_EQ(people.size(), c.cards.size());
        for (size_t i = 0; i < people.size(); ++i) {
            SCOPED_TRACE("card " + std::to_string(i + 1));
            // Comparing descriptions shows the differing property in the failure message.
            EXPECT_EQ(describeWithUid(people[i].person), describeWithUid(c.cards[i].record()));
            EXPECT_EQ(people[i].leftOut, c.cards[i].leftOut)
                << ABVCardLeftOutDescription(people[i].leftOut);
        }
    }
}

// What the fixtures read into goes out again and comes back the same.
TEST(ABVCardFixtures, WhatTheyReadIntoRoundTrips) {
    // One mapper serves all the records in both directions, so nothing from one card may carry
    // over to the next.
    const ABVCardMapper mapper;
    for (const FixtureCase& c : fixtureCases()) {
        SCOPED_TRACE(c.file);
        for (const ExpectedCard& expected : c.cards) {
            // Built once and kept, as it is both the source of the card and the value the result
            // is compared with.
            const ABRecordRef record = expected.record();
            ABVCardFile file;
            std::string error;
            // The card goes through the file reader and not straight to the mapper, so this also
            // checks that the text written is a complete file the reader accepts under its default
            // limits.
            ASSERT_TRUE(file.initWithData(mapper.cardFromPerson(record), &error)) << error;
            ABVCardLeftOut leftOut;
            // at(0) throws if there is no card, which the test framework reports as a failure,
            // where an unchecked index would be undefined. This call also fills leftOut, so it has
            // to come before the check below.
            EXPECT_EQ(describeWithUid(mapper.personFromCard(file.cards().at(0), leftOut)),
                      describeWithUid(record));
            // Empty even for cards whose fixture had properties left out: those never reached the
            // record, so they are not written. A name showing up here would mean that the mapper
            // writes a property it cannot read back.
            EXPECT_TRUE(leftOut.empty()) << ABVCardLeftOutDescription(leftOut);
        }
    }
}

}  // namespace
