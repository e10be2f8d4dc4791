// The choose-details screen driven as the user would: shown on a navigation stack, its switches
// flipped, its rows and bar buttons tapped.
#include <gtest/gtest.h>

#include "AddressBookUI/ABPersonViewController.h"
#include "Classes/ContactFixtures.h"
#include "Classes/SendScreenFixture.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UISwitch.h"

namespace {

using Screen = ChoosePropertiesViewController;

// A contact whose only detail is a general one: no group, no picture, no notes.
ABRecordRef bareContact() {
    // No work, home, private or other detail, no picture and no note: a first name, a last name
    // and a mobile number enable none of the six extras switches, so one contact covers the
    // disabled state of every switch.
    ABRecordRef person = ABPersonCreate();
    fixtures::set(person, kABPersonFirstNameProperty, "Ann");
    fixtures::set(person, kABPersonLastNameProperty, "Lee");
    fixtures::set(person, kABPersonPhoneProperty,
                  fixtures::multi({{std::string(kABPersonPhoneMobileLabel), "+44 7700 900123"}}));
    return person;
}

}  // namespace

// Drives the screen inside a real navigation stack. A test must call showScreenFor first: screen,
// root and navigation are null until then, and the other helpers use screen without checking it.
class ShownSendScreenTest : public SendScreenTest {
  protected:
    // The screen pushed over a root screen, as the main screen pushes it, and shown.
    void showScreenFor(const ABRecordRef& person) {
        // RefusingScreen behaves as the plain screen until a test sets its refused property, so
        // every test here can share it and one of them can make the filtered copy fail.
        screen = screenFor<RefusingScreen>(person);
        root = makeScreen("main", std::make_shared<CallLog>(), "Cardlet");
        navigation = alloc<UINavigationController>();
        // An ASSERT in a helper ends only the helper, not the test that called it. It also needs a
        // void return type, which is why showScreenFor and selectPreview return nothing.
        ASSERT_TRUE(navigation->initWithRootViewController(root));
        show(navigation);
        navigation->pushViewController(screen, true);
        // Lets pending work finish, so the caller finds the pushed screen with its rows and bar
        // buttons in place.
        settle();
    }
    // Looks only in the first section, where tags 1 to 6 live. The result is null for a tag that
    // isn't there and for a row that is no switch cell. Fetch the cell again after the screen
    // comes back into view, since its rows are rebuilt then.
    std::shared_ptr<MySwitchTableViewCell> switchCell(NSInteger tag) const {
        for (const auto& row : screen->sections().at(0).rows) {
            if (row.cell->tag() == tag)
                return std::dynamic_pointer_cast<MySwitchTableViewCell>(row.cell);
        }
        return nullptr;
    }
    void selectPreview() {
        // The row comes first and the section second: row 0 of section 1 is "Preview Contact
        // Details".
        ASSERT_TRUE(screen->table()->tapRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1)));
        settle();
    }

    std::shared_ptr<RefusingScreen> screen;
    std::shared_ptr<LoggingScreen> root;
    std::shared_ptr<UINavigationController> navigation;
};

TEST_F(ShownSendScreenTest, TitleButtonsAndRows) {
    showScreenFor(fixtures::richContact());
    EXPECT_EQ(screen->title(), "Dr. Zoë Ann Lee-Łukasiewicz Jr., PhD");
    auto send = screen->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(send);
    EXPECT_EQ(send->title(), "Send");
    EXPECT_EQ(send->style(), UIBarButtonItemStyle::Done);
    auto back = screen->navigationItem()->backBarButtonItem();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title(), "Back");
    EXPECT_EQ(back->style(), UIBarButtonItemStyle::Plain);
    EXPECT_FALSE(back->action()) << "no target, no action";

    const auto& sections = screen->sections();
    ASSERT_EQ(sections.size(), 3u) << "the described two, then the other ways below them";
    EXPECT_EQ(sections[0].header, "Choose extras to include...");
    EXPECT_EQ(sections[0].footer, std::nullopt);
    struct Row {
        NSInteger tag;
        // The order on screen is not the order of the tags: the first row has tag 5 and the fourth
        // has tag 4. Code that needs a certain switch must go by its tag, not by its row.
        const char* text;
    } expected[] = {{5, "Image"},           {1, "Work details"},  {2, "Home details"},
                    {4, "Private details"}, {3, "Other details"}, {6, "Notes"}};
    // Fatal on purpose, because the loop below indexes the rows by the length of the expected
    // table.
    ASSERT_EQ(sections[0].rows.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        auto cell = std::dynamic_pointer_cast<MySwitchTableViewCell>(sections[0].rows[i].cell);
        ASSERT_TRUE(cell) << i;
        EXPECT_EQ(cell->tag(), expected[i].tag) << i;
        EXPECT_EQ(cell->switchControl()->tag(), expected[i].tag) << i;
        EXPECT_EQ(cell->text(), expected[i].text) << i;
        EXPECT_EQ(cell->reuseIdentifier(), "MySwitchTableViewCell") << i;
        // The rich contact has every group, so each switch shows its flag (first-use defaults).
        EXPECT_TRUE(cell->enabled()) << i;
        // flagForTag gives an optional, which equals a plain bool only when it holds that value,
        // so a tag without a flag fails here as well.
        EXPECT_EQ(cell->on(), screen->flagForTag(expected[i].tag)) << i;
    }

    EXPECT_EQ(sections[1].header, std::nullopt);
    // The line breaks in the middle of sentences are part of the footer, so the text must match
    // with each "\n" where it stands.
    EXPECT_EQ(sections[1].footer,
              "Private details include birthday, nickname\nand family details. Other details "
              "includes anything that isn't work, home or private.\n\nSome options may be "
              "unavailable if the\ndetails are not available in the contact.\n\nSome details may "
              "not be visible on your device such as instant messaging and the names of related "
              "people; you can check the email before sending if necessary.");
    ASSERT_EQ(sections[1].rows.size(), 1u);
    const auto& preview = sections[1].rows[0].cell;
    EXPECT_EQ(preview->text(), "Preview Contact Details");
    EXPECT_EQ(preview->tag(), 7);
    EXPECT_EQ(preview->accessoryType(), UITableViewCellAccessoryType::DisclosureIndicator);

    EXPECT_EQ(sections[2].header, "Other ways to pass it on");
    const std::pair<NSInteger, const char*> ways[] = {
        {8, "Copy Message"}, {9, "Save as vCard File"}, {10, "Show QR Code"}};
    ASSERT_EQ(sections[2].rows.size(), std::size(ways));
    for (size_t i = 0; i < std::size(ways); ++i) {
        EXPECT_EQ(sections[2].rows[i].cell->tag(), ways[i].first) << i;
        EXPECT_EQ(sections[2].rows[i].cell->text(), ways[i].second) << i;
    }
}

TEST_F(ShownSendScreenTest, AContactWithoutAGroupHasThatSwitchDisabledAndOff) {
    // Every stored flag on: the switches of the groups the contact lacks still show off.
    for (auto key : {kIncludeWorkDetailsKey, kIncludeHomeDetailsKey, kIncludeOtherDetailsKey,
                     kIncludePrivateDetailsKey, kIncludeImageKey, kIncludeNotesKey}) {
        // Stored before the screen is made, so that it starts from these values. Notes are off by
        // default; without this, the check that the flag is still true would fail for tag 6.
        defaults()->setBool(true, key);
    }
    showScreenFor(bareContact());
    for (NSInteger tag = 1; tag <= 6; ++tag) {
        auto cell = switchCell(tag);
        ASSERT_TRUE(cell) << tag;
        EXPECT_FALSE(cell->enabled()) << tag;
        EXPECT_FALSE(cell->on()) << tag;
        EXPECT_FALSE(cell->switchControl()->flip()) << tag << ": a disabled switch cannot flip";
        // A switch shows its flag only when the contact has the group. What a disabled switch
        // shows must not be written back, or the user's stored choice would be lost with the first
        // contact that lacks the group.
        EXPECT_EQ(screen->flagForTag(tag), true) << tag << ": the flag keeps its value";
    }
    // "Send" stays available whatever the switches show.
    auto send = navigation->navigationBar()->rightButton();
    ASSERT_TRUE(send);
    EXPECT_TRUE(send->enabled);
    EXPECT_EQ(send->title, "Send");
    EXPECT_EQ(screen->title(), "Ann Lee");
}

TEST_F(ShownSendScreenTest, AFlipChangesOnlyItsOwnFlagAndStoresNothing) {
    showScreenFor(fixtures::richContact());
    for (NSInteger tag = 1; tag <= 6; ++tag) {
        // Seven places so that a tag is its own index; place 0 stays unused.
        std::optional<bool> before[7];
        for (NSInteger t = 1; t <= 6; ++t)
            before[t] = screen->flagForTag(t);
        ASSERT_TRUE(switchCell(tag)->switchControl()->flip()) << tag;
        for (NSInteger t = 1; t <= 6; ++t) {
            // Flips add up over the rounds, so each round compares with the flags just before it.
            // In round 3, flag 3 must be the opposite of before[3], while flags 1 and 2 stay as
            // their own rounds left them.
            EXPECT_EQ(screen->flagForTag(t), t == tag ? std::optional(!*before[t]) : before[t])
                << "flipped " << tag << ", flag " << t;
        }
    }
    for (auto key : {kIncludeWorkDetailsKey, kIncludeHomeDetailsKey, kIncludeOtherDetailsKey,
                     kIncludePrivateDetailsKey, kIncludeImageKey, kIncludeNotesKey}) {
        // Asks for the object rather than the bool, because a stored false and a missing value
        // would both read as false.
        EXPECT_TRUE(defaults()->objectForKey(key).isNull()) << key << ": stored only on send";
    }
    // Coming back into view rebuilds the switches from the flags as they were left.
    const bool work = screen->includeWorkDetails();
    // Work details start on and were flipped off above, so a rebuild from the defaults instead of
    // the screen's own flags would show the switch on and fail the last check.
    navigation->pushViewController(makeScreen("other", std::make_shared<CallLog>()), false);
    navigation->popViewControllerAnimated(false);
    EXPECT_EQ(switchCell(1)->on(), work);
}

TEST_F(ShownSendScreenTest, PreviewPushesAReadOnlyViewOfTheFilteredCopyAndADetailTapComesBack) {
    showScreenFor(fixtures::richContact());
    ASSERT_TRUE(switchCell(1)->switchControl()->flip()) << "work details off";
    selectPreview();

    auto personView =
        std::dynamic_pointer_cast<ABPersonViewController>(navigation->topViewController());
    ASSERT_TRUE(personView) << "a person view on top";
    EXPECT_FALSE(personView->allowsEditing());
    EXPECT_EQ(personView->personViewDelegate(),
              std::static_pointer_cast<ABPersonViewControllerDelegate>(screen));
    EXPECT_EQ(detailsOf(personView->displayedPerson()), detailsOf(screen->createFilteredPerson()));
    // The organization belongs to the work details. The comparison above would also hold if both
    // copies ignored the flip; this one fails then.
    EXPECT_TRUE(
        ABRecordCopyValue(personView->displayedPerson(), kABPersonOrganizationProperty).isNull());
    auto back = navigation->navigationBar()->leftButton();
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isBackButton);
    EXPECT_EQ(back->title, "Back");

    // A tap on a telephone number returns here and opens nothing.
    ASSERT_TRUE(personView->selectDetail(NSIndexPath::indexPathForRow(0, 0)) == false);
    // The delegate's false keeps the person view from carrying out its own action for the detail,
    // such as starting a call, which would show up in the opener's list.
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_TRUE(opener->urls.empty());
}

TEST_F(ShownSendScreenTest, WithoutAFilteredCopyThePreviewPushesNothing) {
    showScreenFor(fixtures::richContact());
    // Set only after the screen is shown, so that just the copy made for the preview is refused.
    // The single alert is then the one from that failure.
    screen->refused = kABPersonLastNameProperty;
    selectPreview();
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_EQ(UIApplication::sharedApplication()->alerts().size(), 1u);
}

TEST_F(ShownSendScreenTest, SendFromTheBarButton) {
    // With the warning marked as already given, the tap composes the email at once instead of
    // waiting for an OK.
    defaults()->setBool(true, kWarnedSendKey);
    showScreenFor(bareContact());
    ASSERT_TRUE(navigation->navigationBar()->tapRightButton());
    settle();
    ASSERT_EQ(opener->urls.size(), 1u);
    // rfind with position 0 tries only the start of the text, so this is a prefix check that
    // leaves the device model open.
    EXPECT_EQ(
        readMailURL(opener->urls[0])->subject.rfind("Contact details for Ann Lee from my ", 0), 0u);
}

TEST_F(SendScreenTest, AContactWithoutANameIsTitledWithASpace) {
    ABRecordRef person = ABPersonCreate();
    EXPECT_EQ(screenFor(person)->title(), " ");
    // Initialization without a person yields null instead of a screen, so callers must check the
    // result.
    EXPECT_FALSE(alloc<ChoosePropertiesViewController>()->initWithPerson(nullptr));
}
