// The include flags of the choose-details screen: loading, storing and counting, and the filtered
// copy of the picked contact that they govern.
#include <gtest/gtest.h>

#include "Classes/ContactFixtures.h"
#include "Classes/MyHelpers.h"
#include "Classes/SendScreenFixture.h"
#include "UIKit/UIAlertView.h"

namespace {

using fixtures::Entry;
using fixtures::multi;
using Labels = std::vector<std::optional<std::string>>;

// The label keys are string views, which do not turn into std::string by themselves, while the
// expected lists hold optional strings.
std::string label(std::string_view text) {
    return std::string(text);
}

// Builds a person from the given values plus a first name. No flag governs the name, so a filtered
// copy keeps it even when the property under test is dropped.
ABRecordRef namedPerson(std::initializer_list<std::pair<ABPropertyID, Value>> values) {
    ABRecordRef person = ABPersonCreate();
    fixtures::set(person, kABPersonFirstNameProperty, "Ann");
    for (const auto& [property, value] : values)
        fixtures::set(person, property, value);
    return person;
}

// Ties a switch to its key in the defaults, so that the tests can loop over the flags. firstUse is
// what the switch shows while the key has never been stored.
struct FlagKey {
    NSInteger tag;
    std::string_view key;
    bool firstUse;
};
// Each switch's tag, key and the value a key never stored reads.
constexpr FlagKey kFlagKeys[] = {
    {ChoosePropertiesViewController::kWorkDetailsTag, kIncludeWorkDetailsKey, true},
    {ChoosePropertiesViewController::kHomeDetailsTag, kIncludeHomeDetailsKey, true},
    {ChoosePropertiesViewController::kOtherDetailsTag, kIncludeOtherDetailsKey, true},
    {ChoosePropertiesViewController::kPrivateDetailsTag, kIncludePrivateDetailsKey, false},
    {ChoosePropertiesViewController::kImageTag, kIncludeImageKey, true},
    {ChoosePropertiesViewController::kNotesTag, kIncludeNotesKey, false},
};

// ASSERT returns from this helper only. After a failure the calling test is marked as failed but
// carries on.
void setEveryFlag(ChoosePropertiesViewController& screen, bool on) {
    for (const FlagKey& f : kFlagKeys)
        ASSERT_TRUE(screen.setFlagForTag(f.tag, on));
}

}  // namespace

TEST_F(SendScreenTest, BoolForKeyFallsBackOnlyForAKeyNeverStored) {
    // The last two rows are the telling ones: there the default contradicts what is stored, and
    // the stored value must win.
    struct Case {
        std::optional<bool> stored;  // nothing: never stored
        bool withDefault;
        bool expected;
        const char* why;
    } cases[] = {
        {std::nullopt, true, true, "missing key: the default"},
        {std::nullopt, false, false, "missing key: the default"},
        {false, true, false, "a stored NO stays NO"},
        {true, false, true, "a stored YES stays YES"},
    };
    for (const auto& c : cases) {
        // The key outlives a round, so it is removed first. Otherwise a row meant to have no
        // stored value could read one left from before.
        defaults()->removeObjectForKey("cardlet_test");
        if (c.stored)
            defaults()->setBool(*c.stored, "cardlet_test");
        EXPECT_EQ(boolForKey(*defaults(), "cardlet_test", c.withDefault), c.expected) << c.why;
    }
}

TEST_F(SendScreenTest, FlagsLoadFromTheStoreWithFirstUseDefaults) {
    auto person = fixtures::richContact();
    // First use on a phone: work, home, other and picture on, private and notes off.
    auto first = screenFor(person);
    // Nothing has been stored yet in this test, so each flag has to come from its first-use
    // default.
    for (const FlagKey& f : kFlagKeys)
        EXPECT_EQ(first->flagForTag(f.tag), f.firstUse) << f.key;

    // Stored values win, whichever way they go.
    for (const FlagKey& f : kFlagKeys)
        defaults()->setBool(!f.firstUse, f.key);
    // A new screen, made after the values were stored. Each stored value is the opposite of its
    // default, so a flag that ignored the store would show up.
    auto second = screenFor(person);
    for (const FlagKey& f : kFlagKeys)
        EXPECT_EQ(second->flagForTag(f.tag), !f.firstUse) << f.key;
    // The preview row has a tag but no flag. The answer is no value at all, not false, which would
    // look like a switch turned off.
    EXPECT_EQ(second->flagForTag(ChoosePropertiesViewController::kPreviewTag), std::nullopt);
}

TEST_F(SendScreenTest, WithEveryFlagOffTheCopyKeepsNamesAndGeneralEntries) {
    auto person = fixtures::richContact();
    auto screen = screenFor(person);
    setEveryFlag(*screen, false);
    auto copy = screen->createFilteredPerson();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, person) << "a new record";

    // Always copied, whatever the flags.
    for (ABPropertyID p :
         {kABPersonKindProperty, kABPersonFirstNameProperty, kABPersonLastNameProperty,
          kABPersonMiddleNameProperty, kABPersonPrefixProperty, kABPersonSuffixProperty,
          kABPersonFirstNamePhoneticProperty, kABPersonLastNamePhoneticProperty,
          kABPersonMiddleNamePhoneticProperty}) {
        // Compared with the picked contact's value, so a name that was copied but altered fails as
        // well.
        EXPECT_EQ(ABRecordCopyValue(copy, p), ABRecordCopyValue(person, p)) << p;
    }
    // Governed by a flag, so gone.
    for (ABPropertyID p :
         {kABPersonOrganizationProperty, kABPersonJobTitleProperty, kABPersonDepartmentProperty,
          kABPersonNoteProperty, kABPersonBirthdayProperty, kABPersonNicknameProperty}) {
        EXPECT_TRUE(ABRecordCopyValue(copy, p).isNull()) << p;
    }
    EXPECT_FALSE(ABPersonHasImageData(copy));
    // Only entries with a general label stay (the fixture's lists, less every group's labels).
    EXPECT_EQ(labelsOf(copy, kABPersonPhoneProperty),
              (Labels{label(kABPersonPhoneMobileLabel), label(kABPersonPhoneMainLabel),
                      label(kABPersonPhonePagerLabel)}));
    // The home page label belongs to no group, despite its name, so this one URL survives with
    // home details off.
    EXPECT_EQ(labelsOf(copy, kABPersonURLProperty), (Labels{label(kABPersonHomePageLabel)}));
    for (ABPropertyID p :
         {kABPersonEmailProperty, kABPersonAddressProperty, kABPersonRelatedNamesProperty,
          kABPersonInstantMessageProperty, kABPersonDateProperty}) {
        // labelsOf gives no value for a missing property, which differs from an empty list. A list
        // that loses every entry must not be set on the copy.
        EXPECT_EQ(labelsOf(copy, p), std::nullopt) << p << " has no general entry: absent";
    }
}

TEST_F(SendScreenTest, WithEveryFlagOnTheCopyHoldsEveryDetailAndThePickedContactStaysAsItWas) {
    auto person = fixtures::richContact();
    // Taken before the screen exists, so that it can show both that the copy is complete and that
    // neither the screen nor the copying changed the picked contact.
    const auto before = detailsOf(person);
    auto screen = screenFor(person);
    setEveryFlag(*screen, true);
    auto copy = screen->createFilteredPerson();
    ASSERT_TRUE(copy);
    EXPECT_EQ(detailsOf(copy), before);
    EXPECT_EQ(ABPersonCopyImageData(copy), ABPersonCopyImageData(person));
    EXPECT_EQ(detailsOf(person), before);
    // Compares the references, not the contents: the second copy holds the same details but has to
    // be another record.
    EXPECT_NE(screen->createFilteredPerson(), copy) << "each call makes a new copy";
}

TEST_F(SendScreenTest, AnEntryIsDroppedExactlyWhenItsLabelsGroupIsOff) {
    struct Case {
        ABPropertyID property;
        std::initializer_list<Entry> entries;
        NSInteger off;  // the one flag turned off
        // No value means that the property must be missing from the copy, not present with an
        // empty list.
        std::optional<Labels> expected;
        const char* why;
    } cases[] = {
        {kABPersonPhoneProperty,
         {{label(kABPersonPhoneMobileLabel), "1"},
          {label(kABHomeLabel), "2"},
          {label(kABWorkLabel), "3"}},
         ChoosePropertiesViewController::kHomeDetailsTag,
         Labels{label(kABPersonPhoneMobileLabel), label(kABWorkLabel)},
         "(mobile, home, work) with home off: (mobile, work), in order"},
        {kABPersonRelatedNamesProperty,
         {{label(kABPersonMotherLabel), "Ann Lee"}, {label(kABPersonSpouseLabel), "Sam"}},
         ChoosePropertiesViewController::kPrivateDetailsTag,
         std::nullopt,
         "only private labels with private off: absent, not empty"},
        {kABPersonEmailProperty,
         {{label(kABWorkLabel), "a@x"},
          {std::nullopt, "b@x"},
          {"Club", "c@x"},
          {label(kABOtherLabel), "d@x"}},
         ChoosePropertiesViewController::kOtherDetailsTag,
         Labels{label(kABWorkLabel)},
         "no label, the user's own label and the other label are all other"},
        {kABPersonPhoneProperty,
         {{label(kABPersonPhoneWorkFAXLabel), "1"},
          {label(kABPersonPhoneHomeFAXLabel), "2"},
          {label(kABPersonPhonePagerLabel), "3"}},
         ChoosePropertiesViewController::kWorkDetailsTag,
         Labels{label(kABPersonPhoneHomeFAXLabel), label(kABPersonPhonePagerLabel)},
         "work fax is work; pager is general"},
        {kABPersonDateProperty,
         {{label(kABPersonAnniversaryLabel), Value(fixtures::utcDate(2005, 6, 18))},
          {label(kABOtherLabel), Value(fixtures::utcDate(2010, 1, 1))}},
         ChoosePropertiesViewController::kPrivateDetailsTag,
         Labels{label(kABOtherLabel)},
         "the anniversary is private"},
        {kABPersonURLProperty,
         {{label(kABPersonHomePageLabel), "https://a.example/"}, {label(kABHomeLabel), "h"}},
         ChoosePropertiesViewController::kHomeDetailsTag,
         Labels{label(kABPersonHomePageLabel)},
         "the home page is general, not home"},
    };
    for (const auto& c : cases) {
        auto screen = screenFor(namedPerson({{c.property, multi(c.entries)}}));
        // All flags on, then one off, so an entry that goes missing can be put down to that single
        // group. In the e-mail row, with other off, four entries go in and only the work one comes
        // out.
        setEveryFlag(*screen, true);
        ASSERT_TRUE(screen->setFlagForTag(c.off, false));
        auto copy = screen->createFilteredPerson();
        ASSERT_TRUE(copy) << c.why;
        EXPECT_EQ(labelsOf(copy, c.property), c.expected) << c.why;
    }
}

TEST_F(SendScreenTest, StepsRunInOrderAndStopAtTheFirstRefusedWrite) {
    // The rich contact has every property and a picture, so every step writes.
    const std::vector<ABPropertyID> kOrder = {kABPersonKindProperty,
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
                                              kABPersonDateProperty,
                                              kABPropertyInvalidID /* the picture */,
                                              kABPersonNoteProperty,
                                              kABPersonBirthdayProperty,
                                              kABPersonNicknameProperty};
    // A refused property wraps the error's description in a sentence of its own. A refused picture
    // shows the description alone, which is why the table gives it a different text.
    const std::string kPropertyBody = "I couldn't access one of the contact's properties (" +
                                      std::string(RefusingScreen::kRefusal) + ")";
    // Two kinds of nothing: without a refused property each write succeeds, and without an alert
    // text none may appear. kABPropertyInvalidID stands for the picture here, as it does in
    // kOrder.
    struct Case {
        std::optional<ABPropertyID> refused;
        std::optional<std::string> alert;
        const char* why;
    } cases[] = {
        {std::nullopt, std::nullopt, "nothing refused: all 23 steps, in order"},
        {kABPersonOrganizationProperty, kPropertyBody, "a single value"},
        {kABPersonPhoneProperty, kPropertyBody, "a multi-value"},
        {kABPropertyInvalidID, std::string(RefusingScreen::kRefusal),
         "the picture: the error's description alone"},
        {kABPersonNicknameProperty, kPropertyBody, "the last step"},
    };
    for (const auto& c : cases) {
        // A new screen for each row, so its list of writes starts without those of the row before.
        auto screen = screenFor<RefusingScreen>(fixtures::richContact());
        setEveryFlag(*screen, true);
        screen->refused = c.refused;
        auto copy = screen->createFilteredPerson();

        auto expectedWrites = kOrder;
        if (c.refused) {
            // Everything up to and including the refused write.
            const size_t refusedAt = static_cast<size_t>(
                std::find(kOrder.begin(), kOrder.end(), *c.refused) - kOrder.begin());
            // A refused write is recorded too, hence the + 1. The phone property is at index 13,
            // so 14 writes are expected, and the nickname at 22 gives all 23. min keeps the list
            // from growing past kOrder should the property not be found.
            expectedWrites.resize(std::min(refusedAt + 1, kOrder.size()));
        }
        EXPECT_EQ(screen->writes, expectedWrites) << c.why;
        // A refusal part way gives no record at all, not a copy with the details written so far.
        EXPECT_EQ(copy == nullptr, c.refused.has_value()) << c.why;
        auto app = UIApplication::sharedApplication();
        // Fatal, because visibleAlert is dereferenced below. It also shows that one refusal raises
        // one alert, not one for every step left.
        ASSERT_EQ(app->alerts().size(), c.alert ? 1u : 0u) << c.why;
        if (c.alert) {
            EXPECT_EQ(app->visibleAlert()->title(), "An error occurred") << c.why;
            EXPECT_EQ(app->visibleAlert()->message(), c.alert) << c.why;
            // Dismisses the alert. The application is shared by the rows, and an alert still up
            // would spoil the next row's count.
            EXPECT_TRUE(app->visibleAlert()->tapButtonAtIndex(0));
        }
    }
}

TEST_F(SendScreenTest, FlagsOffSkipTheirStepsAltogether) {
    auto screen = screenFor<RefusingScreen>(fixtures::richContact());
    setEveryFlag(*screen, false);
    // Refusing a skipped step changes nothing: it is never tried.
    for (ABPropertyID skipped : {kABPersonOrganizationProperty, kABPropertyInvalidID,
                                 kABPersonNoteProperty, kABPersonNicknameProperty}) {
        // The four listed steps depend on a flag as a whole. A list such as the phone numbers is
        // not among them, because its general entries are kept even with the flags off.
        screen->refused = skipped;
        // The same screen serves the whole loop, so the writes of the previous copy have to go
        // before this one is counted.
        screen->writes.clear();
        EXPECT_TRUE(screen->createFilteredPerson()) << skipped;
        EXPECT_EQ(std::count(screen->writes.begin(), screen->writes.end(), skipped), 0) << skipped;
    }
    // A refusal that was met would have raised an alert, so an empty list confirms that none of
    // the four was tried.
    EXPECT_TRUE(UIApplication::sharedApplication()->alerts().empty());
}

TEST_F(SendScreenTest, SaveDefaultsStoresOnlyTheGroupsTheContactHasAndCountsEverySave) {
    // A phone number labelled mobile is a general detail: such a contact has no group at all.
    auto bare = namedPerson(
        {{kABPersonPhoneProperty, multi({{label(kABPersonPhoneMobileLabel), "+44 7700 900123"}})}});
    auto screen = screenFor(bare);
    // With every switch on, a save that did not look at what the contact has would store true for
    // each key, and the checks below would see it.
    setEveryFlag(*screen, true);
    // Stored as the opposite of the switch, so the check after the save can tell a value left
    // alone from one written over.
    defaults()->setBool(false, kIncludeImageKey);
    screen->saveDefaults();
    EXPECT_FALSE(defaults()->boolForKey(kIncludeImageKey)) << "no picture: left as stored";
    for (const FlagKey& f : kFlagKeys) {
        if (f.key != kIncludeImageKey) {
            // Asks for the object rather than the bool, because a bool read could not tell a key
            // never stored from a stored NO.
            EXPECT_TRUE(defaults()->objectForKey(f.key).isNull()) << f.key << " never stored";
        }
    }
    // The save counts even though this contact has no group and no flag was stored.
    EXPECT_EQ(defaults()->integerForKey(kSentCountKey), 1);

    // The rich contact has every group: each flag is stored as the switch shows it.
    auto rich = screenFor(fixtures::richContact());
    // Each switch is set against its first-use value, so what is read back below cannot be a
    // default in disguise.
    for (const FlagKey& f : kFlagKeys)
        ASSERT_TRUE(rich->setFlagForTag(f.tag, !f.firstUse));
    rich->saveDefaults();
    // A second save with nothing changed: the flags stay as they are, but it counts again.
    rich->saveDefaults();
    for (const FlagKey& f : kFlagKeys)
        EXPECT_EQ(defaults()->boolForKey(f.key), !f.firstUse) << f.key;
    // One save from the bare contact's screen and two from this one. The count lives in the
    // defaults, so it carries on from screen to screen.
    EXPECT_EQ(defaults()->integerForKey(kSentCountKey), 3);
}
