/*
 * Tables of cases drive these tests for the label predicates, the presence queries on a record and
 * the search through a multi-value. The first test establishes that the five predicates split
 * labels between them without overlap; the second asks whole records the same question, where some
 * properties count for a group without any label. The last works on one list and checks the index
 * at which a search starts and the index it answers. The loops use non-fatal expectations, so one
 * wrong row does not hide the others, and its text tells which row it was.
 */
#include <gtest/gtest.h>

#include "Classes/ABUtilities.h"
#include "tests/Classes/ContactFixtures.h"

namespace {

// The order of the enumerators matters: each value is cast to an int and compared with a position
// in the answers array below, so General must stay 0 and Other 4.
enum class Group { General, Work, Home, Private, Other };

// An empty text gives an optional that holds "", which is not the same as std::nullopt; the tables
// use both. The characters are copied, so the result does not depend on the life of the view.
std::optional<std::string> label(std::string_view text) {
    return std::string(text);
}

// The pairs are applied in list order to a newly created record, so the record holds only what the
// row names.
ABRecordRef personWith(std::initializer_list<std::pair<ABPropertyID, Value>> values) {
    ABRecordRef p = ABPersonCreate();
    for (const auto& [property, value] : values)
        fixtures::set(p, property, value);
    return p;
}

}  // namespace

// Each label is put to all five predicates, so a row demands one true answer and four false ones.
// A label claimed by two groups fails just as one claimed by none.
TEST(LabelGroups, EveryLabelFallsInExactlyOneGroup) {
    struct Case {
        std::optional<std::string> label;
        Group group;
        const char* why;
    } cases[] = {
        {label(kABPersonPhoneMobileLabel), Group::General, "mobile phone"},
        {label(kABPersonPhoneMainLabel), Group::General, "main phone"},
        {label(kABPersonPhonePagerLabel), Group::General, "pager"},
        {label(kABPersonHomePageLabel), Group::General, "the home page is general, not home"},
        {label(kABWorkLabel), Group::Work, "work"},
        {label(kABPersonPhoneWorkFAXLabel), Group::Work, "work fax"},
        {label(kABPersonManagerLabel), Group::Work, "manager"},
        {label(kABPersonAssistantLabel), Group::Work, "assistant"},
        {label(kABHomeLabel), Group::Home, "home"},
        {label(kABPersonPhoneHomeFAXLabel), Group::Home, "home fax"},
        {label(kABPersonMotherLabel), Group::Private, "mother"},
        {label(kABPersonFatherLabel), Group::Private, "father"},
        {label(kABPersonParentLabel), Group::Private, "parent"},
        {label(kABPersonSisterLabel), Group::Private, "sister"},
        {label(kABPersonBrotherLabel), Group::Private, "brother"},
        {label(kABPersonChildLabel), Group::Private, "child"},
        {label(kABPersonFriendLabel), Group::Private, "friend"},
        {label(kABPersonSpouseLabel), Group::Private, "spouse"},
        {label(kABPersonPartnerLabel), Group::Private, "partner"},
        {label(kABPersonAnniversaryLabel), Group::Private, "the anniversary is private"},
        {label(kABOtherLabel), Group::Other, "the platform's other label"},
        {label("Boat"), Group::Other, "a label of the user's own"},
        {label("_$!<work>!$_"), Group::Other, "comparison is exact: letter case counts"},
        {label(""), Group::Other, "the empty text"},
        {std::nullopt, Group::Other, "the absent label"},
    };
    for (const auto& c : cases) {
        // The calls must stand in the order of Group, because the position in this array is the
        // group number.
        const bool answers[] = {ABGeneralLabel(c.label), ABWorkLabel(c.label), ABHomeLabel(c.label),
                                ABPrivateLabel(c.label), ABOtherLabel(c.label)};
        for (int g = 0; g < 5; ++g) {
            // For the manager label the group is Work, which is 1, so the answers must be false,
            // true, false, false, false.
            EXPECT_EQ(answers[g], g == static_cast<int>(c.group)) << c.why << ", group " << g;
        }
    }
}

// Unlike the groups of a single label, these flags are independent: a work URL together with an
// email labelled "Mine" sets both work and other. General details have no flag, so a mobile number
// leaves all six false.
TEST(DetailGroups, PresenceOfEachGroup) {
    using fixtures::multi;
    struct Case {
        ABRecordRef person;
        // Rows fill these by position, and a swapped pair of bools still compiles, so a new flag
        // in the middle means editing every row.
        bool work, home, priv, other, image, notes;
        const char* why;
    } cases[] = {
        {personWith({{kABPersonFirstNameProperty, "A"}}), false, false, false, false, false, false,
         "a name alone is in no group"},
        {personWith(
             {{kABPersonPhoneProperty, multi({{std::string(kABPersonPhoneMobileLabel), "1"}})}}),
         false, false, false, false, false, false, "a mobile number is general"},
        {personWith({{kABPersonPhoneProperty, multi({{std::nullopt, "1"}})}}), false, false, false,
         true, false, false, "an unlabelled number is an other detail"},
        {personWith({{kABPersonOrganizationProperty, "Acme"}}), true, false, false, false, false,
         false, "an organization counts as work"},
        {personWith({{kABPersonJobTitleProperty, "Boss"}}), true, false, false, false, false, false,
         "so does a job title"},
        {personWith({{kABPersonDepartmentProperty, "R&D"}}), true, false, false, false, false,
         false, "and a department"},
        {personWith({{kABPersonNicknameProperty, "Zed"}}), false, false, true, false, false, false,
         "a nickname counts as private"},
        {personWith({{kABPersonBirthdayProperty, Value(fixtures::utcDate(1980, 1, 1))}}), false,
         false, true, false, false, false, "so does a birthday"},
        {personWith({{kABPersonDateProperty, multi({{std::string(kABPersonAnniversaryLabel),
                                                     Value(fixtures::utcDate(2000, 1, 1))}})}}),
         false, false, true, false, false, false, "an anniversary date is private"},
        {personWith({{kABPersonInstantMessageProperty,
                      multi({{std::string(kABHomeLabel), fixtures::dict({{"service", "AIM"}})}})}}),
         false, true, false, false, false, false, "the last property searched is reached"},
        {personWith({{kABPersonURLProperty, multi({{std::string(kABWorkLabel), "u"}})},
                     {kABPersonEmailProperty, multi({{std::string("Mine"), "e"}})}}),
         true, false, false, true, false, false, "groups from two properties"},
        {personWith({{kABPersonEmailProperty, multi({})}}), false, false, false, false, false,
         false, "an empty multi-value has no labels"},
        {personWith({{kABPersonNoteProperty, ""}}), false, false, false, false, false, true,
         "an empty note still counts as notes"},
        {fixtures::richContact(), true, true, true, true, true, true, "the rich contact"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ABHasWorkProperties(c.person), c.work) << c.why;
        EXPECT_EQ(ABHasHomeProperties(c.person), c.home) << c.why;
        EXPECT_EQ(ABHasPrivateProperties(c.person), c.priv) << c.why;
        EXPECT_EQ(ABHasOtherProperties(c.person), c.other) << c.why;
        EXPECT_EQ(ABHasImage(c.person), c.image) << c.why;
        EXPECT_EQ(ABHasNotes(c.person), c.notes) << c.why;
    }
    // A lone work phone keeps the label search apart from properties such as the organization,
    // which count as work without a label.
    const ABRecordRef person =
        personWith({{kABPersonPhoneProperty, multi({{std::string(kABWorkLabel), "1"}})}});
    EXPECT_TRUE(ABHasLabel(ABWorkLabel, kABPersonPhoneProperty, person));
    EXPECT_FALSE(ABHasLabel(ABWorkLabel, kABPersonEmailProperty, person)) << "no such property";
    EXPECT_TRUE(ABHasMultiPropertiesWithLabel(ABWorkLabel, person));
    // The same record answers false here, so the result depends on the predicate passed in and not
    // just on some label being present.
    EXPECT_FALSE(ABHasMultiPropertiesWithLabel(ABGeneralLabel, person));
}

TEST(MultiFind, ByLabelAndValue) {
    // The pair of work and "a" stands at both 0 and 4, so a search for it from 1 must answer 4,
    // which shows that the start is honoured.
    const Value list = fixtures::multi({{std::string(kABWorkLabel), "a"},
                                        {std::nullopt, "b"},
                                        {std::string(kABWorkLabel), "c"},
                                        {std::string(""), "d"},
                                        {std::string(kABWorkLabel), "a"}});
    const ABMultiValueRef multi = list.asMultiValue();
    struct Case {
        std::optional<std::string> label;
        // An empty Value() leaves the value open, so those rows search by label alone.
        Value value;
        // The start is inclusive, and the answer is an index into the whole list, not a distance
        // from the start: work from 1 answers 2. No match is -1.
        CFIndex start, answer;
        const char* why;
    } cases[] = {
        {label(kABWorkLabel), Value(), 0, 0, "first entry of a label"},
        {label(kABWorkLabel), Value(), 1, 2, "from a later start"},
        {label(kABWorkLabel), "a", 1, 4, "label and value"},
        {label(kABWorkLabel), "b", 0, -1, "value under another label"},
        {std::nullopt, Value(), 0, 1, "an absent label matches only an unlabelled entry"},
        {std::nullopt, "a", 0, -1, "an absent label does not stand for any label"},
        {label(""), Value(), 0, 3, "the empty text is a label, not an absent one"},
        {label(kABHomeLabel), Value(), 0, -1, "a label that is not there"},
        {label(kABWorkLabel), Value(), 5, -1, "a start at the count"},
        {label(kABWorkLabel), Value(), 99, -1, "a start past the count"},
        {label(kABWorkLabel), Value(), -3, 0, "a negative start is taken as 0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ABMultiFind(multi, c.label, c.value, c.start), c.answer) << c.why;
    }
    // Walking one label with the last answer plus one visits its entries in order, then ends.
    std::vector<CFIndex> visited;
    // Since the start is inclusive, passing i again would find the same entry for ever. After the
    // entry at 4 the search starts at 5, the count, and the -1 ends the loop.
    for (CFIndex i = ABMultiFindLabel(multi, label(kABWorkLabel), 0); i != -1;
         i = ABMultiFindLabel(multi, label(kABWorkLabel), i + 1)) {
        visited.push_back(i);
    }
    EXPECT_EQ(visited, (std::vector<CFIndex>{0, 2, 4}));
    EXPECT_EQ(ABMultiFindLabel(nullptr, label(kABWorkLabel), 0), -1) << "no multi-value";
}
