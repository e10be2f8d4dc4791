/*
 * Checks the readable text that description() gives for a contact: a name line, optional birthday
 * and notes, then headed sections for the multi-valued properties. summaryOf sets up a writer with
 * a fixed locale and zone before asking for the text, since both shape the dates in it. One test
 * compares the whole rich contact with a stored text, and a table of small records then pins
 * single rules. Label words are checked directly through tidyLabel, and a last test changes the
 * locale and zone.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Classes/ABPersonSerializer.h"
#include "tests/Classes/ContactFixtures.h"

namespace {

using fixtures::dict;
using fixtures::multi;

// A file that cannot be opened gives an empty string and no error, so the caller has to check for
// that. Binary mode keeps the line endings as stored, which matters for an exact comparison.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The summary in a fixed locale and zone, so that dates come out the same everywhere.
std::string summaryOf(const ABRecordRef& person) {
    auto writer = alloc<ABPersonSerializer>();
    EXPECT_TRUE(writer->initWithPerson(person));
    writer->setDateLocale("en_GB");
    // The zone is looked up by name and can be refused, so its result is checked; it has to be set
    // before description() formats the dates.
    EXPECT_TRUE(writer->setDateTimeZone("UTC"));
    return writer->description();
}

// The order of the list does not decide the order in the summary: one case in Sections sets dates
// first, and they still come out last.
ABRecordRef personWith(std::initializer_list<std::pair<ABPropertyID, Value>> values) {
    ABRecordRef p = ABPersonCreate();
    for (const auto& [property, value] : values)
        fixtures::set(p, property, value);
    return p;
}

// A string_view does not turn into a std::string by itself, so label constants are converted here
// for use as labels in multi.
std::string label(std::string_view l) {
    return std::string(l);
}

}  // namespace

TEST(Summary, GoldenRichContact) {
    const std::string golden = readFile(CARDLET_TEST_DATA "/rich-contact.summary.txt");
    // Stops on a missing file, which would otherwise show up as a puzzling mismatch with an empty
    // text.
    ASSERT_FALSE(golden.empty()) << "tests/data/rich-contact.summary.txt";
    EXPECT_EQ(summaryOf(fixtures::richContact()), golden);
}

TEST(Summary, Sections) {
    const Value first = Value("Ada");
    // Each section opens with a blank line and a heading in capitals, then one "label: value" line
    // for each entry; addresses put their parts on "- " lines below the label. A missing label
    // takes the section's own word, such as Email or IM. In the address case the empty ZIP still
    // gets a line, while the country code gets none. The birthday at 23:00 stays on 31 December
    // only because summaryOf fixes the zone to UTC.
    struct Case {
        ABRecordRef person;
        std::string summary;
        const char* why;
    } cases[] = {
        {personWith({{kABPersonFirstNameProperty, first}}), "Name: Ada\n", "a name alone"},
        {personWith({{kABPersonNoteProperty, "x"}}), "Name: (null)\nNotes: x\n",
         "no composite name shows as (null)"},
        {personWith({{kABPersonFirstNameProperty, first}, {kABPersonEmailProperty, multi({})}}),
         "Name: Ada\n", "an empty array gives no heading"},
        {personWith({{kABPersonFirstNameProperty, first},
                     {kABPersonEmailProperty, multi({{std::nullopt, "a@x"},
                                                     {"Mine", "b@x"},
                                                     {label(kABOtherLabel), "c@x"},
                                                     {std::string(""), "d@x"}})}}),
         "Name: Ada\n\nEMAIL ADDRESSES\nEmail: a@x\nMine: b@x\nOther: c@x\nEmail: d@x\n",
         "default label, the user's own label, the other label, the empty label"},
        {personWith({{kABPersonFirstNameProperty, first},
                     {kABPersonAddressProperty,
                      multi({{label(kABWorkLabel), dict({{kABPersonAddressCityKey, "Leeds"}})}})}}),
         "Name: Ada\n\nADDRESSES\nWork:\n- City: Leeds\n", "an address with only a city"},
        {personWith({{kABPersonFirstNameProperty, first},
                     {kABPersonAddressProperty,
                      multi({{std::nullopt, dict({{kABPersonAddressCountryCodeKey, "gb"},
                                                  {kABPersonAddressZIPKey, ""}})}})}}),
         "Name: Ada\n\nADDRESSES\nAddress:\n- ZIP/Postcode: \n",
         "an empty part is present; keys outside the five are not shown"},
        {personWith(
             {{kABPersonFirstNameProperty, first},
              {kABPersonInstantMessageProperty,
               multi({{std::nullopt, dict({{kABPersonInstantMessageUsernameKey, "ada"}})}})}}),
         "Name: Ada\n\nINSTANT MESSAGING\nIM: (null): ada\n", "a missing service is (null)"},
        {personWith({{kABPersonFirstNameProperty, first},
                     {kABPersonDateProperty, multi({{label(kABPersonAnniversaryLabel),
                                                     Value(fixtures::utcDate(2001, 2, 3, 4))}})},
                     {kABPersonRelatedNamesProperty, multi({{std::nullopt, "Bo"}})},
                     {kABPersonURLProperty, multi({{std::nullopt, "u"}})}}),
         "Name: Ada\n\nRELATED NAMES\nName: Bo\n\nURLS\nURL: u\n\nDATES\nAnniversary: "
         "2001-02-03 04:00:00 +0000\n",
         "section order and default labels; dates with time and zone"},
        {personWith({{kABPersonFirstNameProperty, first},
                     {kABPersonPhoneProperty, multi({{std::nullopt, "1"}})},
                     {kABPersonBirthdayProperty, Value(fixtures::utcDate(1999, 12, 31, 23))}}),
         "Name: Ada\nBirthday: 31 Dec 1999\n\nPHONE NUMBERS\nPhone: 1\n",
         "birthday: day without leading zero, short month, four-digit year"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(summaryOf(c.person), c.summary) << c.why;
    }
}

TEST(Summary, LabelWords) {
    // Known labels map to fixed words, which is more than taking off the wrapper: the work fax
    // label holds "WorkFAX" and gives "Work Fax". Anything else comes back unchanged, including
    // "_$!<mobile>!$_", because the match is case-sensitive. Only the empty label gives the second
    // argument.
    struct Case {
        std::string_view label;
        const char* word;
    } cases[] = {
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
        {"Boat", "Boat"},
        {"_$!<mobile>!$_", "_$!<mobile>!$_"},
        {"", "Default"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ABPersonSerializer::tidyLabel(c.label, "Default"), c.word) << c.label;
    }
}

TEST(Summary, DatesFollowTheLocaleAndZone) {
    const ABRecordRef person =
        personWith({{kABPersonFirstNameProperty, "Ada"},
                    {kABPersonBirthdayProperty, Value(fixtures::utcDate(1980, 3, 5, 23))}});
    auto writer = alloc<ABPersonSerializer>();
    ASSERT_TRUE(writer->initWithPerson(person));
    writer->setDateLocale("de_DE");
    // Tokyo is nine hours ahead of UTC, so 23:00 on 5 March becomes 08:00 on 6 March, and the
    // birthday shows the later day.
    ASSERT_TRUE(writer->setDateTimeZone("Asia/Tokyo"));
    EXPECT_EQ(writer->description(), "Name: Ada\nBirthday: 6 März 1980\n")
        << "German month name; 23:00 UTC is the next day in Tokyo";
    EXPECT_FALSE(writer->setDateTimeZone("Nowhere/Else")) << "an unknown zone is refused";
}
