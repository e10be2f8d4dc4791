// The picker's search rule and section letters, as plain functions.
#include <gtest/gtest.h>

#include "AddressBookUI/ABPeoplePickerFilter.h"

namespace {

TEST(PeoplePickerFilter, EveryWordIsFoundInTheNameOrTheSearchFields) {
    // One field to a line: organisation, email, the number as written and its digits alone.
    // "7700900" is found only in the last line, while "7700 900" is two words that are each looked
    // for.
    const std::string fields =
        "Orchard Software\njane@orchard.example.com\n+44 7700 900123\n447700900123";
    struct Case {
        const char* query;
        bool matches;
        const char* why;
    } cases[] = {
        {"", true, "an empty search shows everyone"},
        {"   ", true, "spaces alone are no search"},
        {"jane", true, "in the name"},
        {"JANE apple", true, "letter case aside, every word, in any order"},
        {"apple jane", true, "order of the words does not matter"},
        {"orchard", true, "the organisation"},
        {"orchard.example", true, "an email address"},
        {"7700 900", true, "a phone number as written"},
        {"7700900", true, "a phone number by its digits alone"},
        {"jane smith", false, "a word found nowhere"},
        {"q", false, "a letter found nowhere"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ABPeoplePickerMatches(c.query, std::string_view("Jane Appleseed"), fields),
                  c.matches)
            << c.query << ": " << c.why;
    }
    // Without a name the fields alone decide, and letter case is set aside there too.
    EXPECT_TRUE(ABPeoplePickerMatches("acme", std::nullopt, "Acme Ltd")) << "no name, organisation";
    EXPECT_FALSE(ABPeoplePickerMatches("no name", std::nullopt, ""))
        << "the placeholder shown for no name is not searched";
}

TEST(PeoplePickerFilter, SectionsAreInitialLettersAndHashForTheRest) {
    // An empty name and no name at all are different inputs with the same section. "Øystein"
    // starts with a two-byte character in UTF-8, so its first byte is no letter to use as a title.
    struct Case {
        std::optional<std::string_view> name;
        const char* title;
    } cases[] = {
        {"Jane", "J"},    {"adam", "A"},       {"Zoe", "Z"},
        {"42 Club", "#"}, {"Øystein", "#"},  // not an ASCII letter: sorted after Z by the store, so
                                             // it goes to "#"
        {"", "#"},        {std::nullopt, "#"},
    };
    // The fallback "(none)" only labels a failure; the function itself receives the nullopt.
    for (const Case& c : cases)
        EXPECT_EQ(ABPeoplePickerSectionTitle(c.name), c.title) << c.name.value_or("(none)");
}

}  // namespace
