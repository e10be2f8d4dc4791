// The receive screen driven as the user drives it: its match in the stored book, its rows and
// ticks, the person views, "Cancel", "Import" in each mode and the preview.
#include <gtest/gtest.h>

#include "AddressBookUI/ABPersonViewController.h"
#include "Classes/ABPersonDeserializer.h"
#include "ReceiveScreenTestSupport.h"

using namespace receive_test;
using Screen = ReceiveContactViewController;
using Mode = Screen::ImportMode;

namespace {

using ReceiveScreenTest = ReceiveFixture;

// One table row as plain values, so that a whole table can be compared in one expectation. The
// defaulted comparison takes in text, tag and accessory together, and the stream operator is what
// GoogleTest prints when two rows differ.
struct RowShown {
    std::string text;
    NSInteger tag;
    UITableViewCellAccessoryType accessory;
    friend bool operator==(const RowShown&, const RowShown&) = default;
    friend std::ostream& operator<<(std::ostream& out, const RowShown& row) {
        return out << row.text << " #" << row.tag << " accessory "
                   << static_cast<int>(row.accessory);
    }
};
// A missing header or footer stays nullopt and is not equal to an empty string. In printed output
// it appears as "-", so the printout alone does not tell it from a title that really is "-".
struct SectionShown {
    std::optional<std::string> header, footer;
    std::vector<RowShown> rows;
    friend bool operator==(const SectionShown&, const SectionShown&) = default;
    friend std::ostream& operator<<(std::ostream& out, const SectionShown& section) {
        out << "[" << section.header.value_or("-") << " | " << section.footer.value_or("-");
        for (const auto& row : section.rows)
            out << " | " << row;
        return out << "]";
    }
};

// What the table shows, asked of the table itself.
std::vector<SectionShown> tableShown(Screen& screen) {
    auto table = screen.table();
    std::vector<SectionShown> shown;
    // The table gives the counts and titles, but the cells are asked of the screen's own data
    // source method, so the result is what the screen would hand over now. A snapshot taken before
    // a tap has to be taken again afterwards.
    for (NSInteger s = 0; s < table->numberOfSections(); ++s) {
        SectionShown section{
            table->titleForHeaderInSection(s), table->titleForFooterInSection(s), {}};
        for (NSInteger r = 0; r < table->numberOfRowsInSection(s); ++r) {
            auto cell =
                screen.tableViewCellForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(r, s));
            section.rows.push_back({cell->text(), cell->tag(), cell->accessoryType()});
        }
        shown.push_back(std::move(section));
    }
    return shown;
}

// The accessories of the expected rows: the mode rows carry kNone or kTick, and the rows that push
// a person view carry kMore.
constexpr auto kNone = UITableViewCellAccessoryType::None;
constexpr auto kTick = UITableViewCellAccessoryType::Checkmark;
constexpr auto kMore = UITableViewCellAccessoryType::DisclosureIndicator;

// Compared in full with the table's footer. The adjacent pieces join into one string, so the space
// that ends a piece and the blank lines between the paragraphs count as well.
const char kFooter[] =
    "\"Import missing details only\" imports the details from the new contact that you don't "
    "already have in your existing contact. No existing details are changed.\n\n\"Update "
    "existing contact\" imports all of the details from the new contact into the existing "
    "contact.\n\n\"Import as new contact\" imports the new details as a new contact in your "
    "address book.";

// Two records made here share their composite name and differ in their phones alone, so one
// matches the other while the phones still tell which contact is being looked at. An entry is
// written "label:value", as in "mobile:A".
ABRecordRef janeWithPhones(const Entries& phones) {
    ABRecordRef person = personNamed("Jane", "Appleseed");
    setValue(person, kABPersonPhoneProperty, multiOf(phones));
    return person;
}

}  // namespace

// The match is read from existing(), after a screen has been built over a book filled for that
// case. A null result means that nobody matched.
TEST_F(ReceiveScreenTest, MatchesTheFirstContactWithExactlyTheCompositeName) {
    auto organization = [](const char* name) {
        ABRecordRef record = ABPersonCreate();
        setValue(record, kABPersonOrganizationProperty, Value(name));
        return record;
    };
    // With a phone and nothing else there is no person's name and no organization to form a
    // composite name from. Two such records are equally nameless, which must not count as having
    // the same name.
    auto nameless = [] {
        ABRecordRef record = ABPersonCreate();
        setValue(record, kABPersonPhoneProperty, multiOf({"mobile:555"}));
        return record;
    };
    struct Case {
        const char* why;
        std::vector<ABRecordRef> stored;
        ABRecordRef received;
        int expected;  // index into stored, -1 for no match
    } cases[] = {
        {"nobody has the name",
         {personNamed("John", "Appleseed")},
         personNamed("Jane", "Appleseed"),
         -1},
        {"the exact name",
         {personNamed("John", "Appleseed"), personNamed("Jane", "Appleseed")},
         personNamed("Jane", "Appleseed"),
         1},
        {"letter case differs",
         {personNamed("jane", "appleseed")},
         personNamed("Jane", "Appleseed"),
         -1},
        {"of two with the name, the first in the book's order",
         {personNamed("Jane", "Appleseed"), personNamed("Jane", "Appleseed")},
         personNamed("Jane", "Appleseed"),
         0},
        {"a received contact without a composite name matches nothing",
         {nameless()},
         nameless(),
         -1},
        {"an organization is matched by its name", {organization("Acme")}, organization("Acme"), 0},
    };
    // Each case gets its own data directory, so a contact stored for an earlier case cannot match
    // in a later one. The directory object lives for one turn of the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TemporaryDirectory own;
        CardletPaths::setDataDirectory(own.path());
        store(c.stored);
        // Read back from the book, because the expected index is looked up in this list. The size
        // check that follows must stop the test before an index could run past the end.
        const auto stored = storedPeople();
        ASSERT_EQ(stored.size(), c.stored.size());
        auto screen = receiveScreen(c.received);
        ASSERT_TRUE(screen);
        // -1 must not reach the indexing below, so a case without a match ends here. "Letter case
        // differs" takes this way: "jane appleseed" is stored, "Jane Appleseed" is received, and
        // existing() is null.
        if (c.expected < 0) {
            EXPECT_EQ(screen->existing(), nullptr);
            continue;
        }
        ASSERT_TRUE(screen->existing());
        // Compared by record ID, since the names cannot decide it: where two stored contacts are
        // both Jane Appleseed, only the ID shows that the one at index 0 was taken and not the one
        // at index 1.
        EXPECT_EQ(ABRecordGetRecordID(screen->existing()), ABRecordGetRecordID(stored[c.expected]));
        EXPECT_EQ(ABAddressBookGetPersonWithRecordID(screen->addressBook(),
                                                     ABRecordGetRecordID(stored[c.expected])),
                  screen->existing())
            << "the contact is the one the screen's own book holds";
    }
    // The last case's directory ended with its loop turn, so the path goes back to the fixture's
    // own directory before anything else uses it.
    CardletPaths::setDataDirectory(dir.path());
}

// Covers the screen as it first appears, before any tap: the rows, the mode that is ticked from
// the start and the three bar buttons.
TEST_F(ReceiveScreenTest, WithAMatchThreeSectionsModesTickedAndTheFooterUnderThePreview) {
    store({personNamed("Jane", "Appleseed")});
    auto shown = showReceiveScreen(personNamed("Jane", "Appleseed"));
    ASSERT_TRUE(shown.screen);
    Screen& screen = *shown.screen;
    EXPECT_EQ(screen.title(), "Jane Appleseed");
    // The tags do not follow the order of the rows: the first section shows 6 before 5, the second
    // 2, 1, 3. Code that finds a row by its tag therefore must not take the tag for a position.
    const std::vector<SectionShown> expected = {
        {"This contact already exists",
         std::nullopt,
         {{"View New Contact", 6, kMore}, {"View Existing Contact", 5, kMore}}},
        {"How to import...",
         std::nullopt,
         {{"Import missing details only", 2, kTick},
          {"Update existing contact", 1, kNone},
          {"Import as a new contact", 3, kNone}}},
        {std::nullopt, kFooter, {{"Preview Import", 7, kMore}}},
    };
    // One comparison of the whole table, so an extra section, a row in another place or a moved
    // tick fails it as surely as a wrong text.
    EXPECT_EQ(tableShown(screen), expected);
    EXPECT_EQ(screen.table()->style(), UITableViewStyle::Grouped);
    // The same choice read in three ways. "Missing details only" is the mode in which both flags
    // are false, and it is the one an import uses when no mode row has been tapped.
    EXPECT_EQ(screen.importMode(), Mode::MissingDetailsOnly);
    EXPECT_FALSE(screen.preferReceived());
    EXPECT_FALSE(screen.mergeAsNewContact());

    // The bar: "Import" done on the right, "Cancel" plain on the left, "Back" for what is pushed.
    auto item = screen.navigationItem();
    // All three buttons must exist before the lines below dereference them; otherwise a missing
    // one would crash the test instead of failing it.
    ASSERT_TRUE(item->rightBarButtonItem() && item->leftBarButtonItem() &&
                item->backBarButtonItem());
    EXPECT_EQ(item->rightBarButtonItem()->title(), "Import");
    EXPECT_EQ(item->rightBarButtonItem()->style(), UIBarButtonItemStyle::Done);
    EXPECT_EQ(item->leftBarButtonItem()->title(), "Cancel");
    EXPECT_EQ(item->leftBarButtonItem()->style(), UIBarButtonItemStyle::Plain);
    EXPECT_EQ(item->backBarButtonItem()->title(), "Back");
    EXPECT_EQ(item->backBarButtonItem()->style(), UIBarButtonItemStyle::Plain);
    EXPECT_FALSE(item->backBarButtonItem()->tap()) << "the back button calls nothing itself";
}

// The title and the single row are checked for a contact with a name and for one without.
TEST_F(ReceiveScreenTest, WithoutAMatchOneSectionToViewTheContact) {
    // The book holds somebody, so the short table comes from the name not being found and not from
    // an empty book.
    store({personNamed("John", "Appleseed")});
    ABRecordRef nameless = ABPersonCreate();
    setValue(nameless, kABPersonPhoneProperty, multiOf({"mobile:555"}));
    struct Case {
        const char* why;
        ABRecordRef received;
        std::string title;
    } cases[] = {
        {"a name nobody has", personNamed("Jane", "Appleseed"), "Jane Appleseed"},
        {"no composite name: the kit's title for none", nameless, " "},
    };
    for (const auto& c : cases) {
        auto shown = showReceiveScreen(c.received);
        ASSERT_TRUE(shown.screen) << c.why;
        EXPECT_EQ(shown.screen->title(), c.title) << c.why;
        // This row has tag 6, as "View New Contact" has when there is a match. The text changes
        // with the match while the tag keeps standing for the received contact.
        const std::vector<SectionShown> expected = {{"You have received a new contact",
                                                     std::nullopt,
                                                     {{"View Contact Details", 6, kMore}}}};
        EXPECT_EQ(tableShown(*shown.screen), expected) << c.why;
    }
}

// The mode, its two flags and the three mode cells must agree after every tap, and again after the
// screen has been left and shown once more.
TEST_F(ReceiveScreenTest, SelectingAModeRowMovesTheOneCheckmark) {
    store({personNamed("Jane", "Appleseed")});
    auto shown = showReceiveScreen(personNamed("Jane", "Appleseed"));
    ASSERT_TRUE(shown.screen);
    Screen& screen = *shown.screen;
    // The steps run on one screen, each starting from the state the one before it left, so their
    // order matters. The last step taps row 6 while NewContact is ticked and expects NewContact to
    // remain.
    struct Step {
        NSInteger tap;
        Mode mode;
    } steps[] = {
        {1, Mode::UpdateExisting},                             // "Update existing contact"
        {1, Mode::UpdateExisting},                             // the ticked row stays ticked
        {3, Mode::NewContact},                                 // "Import as a new contact"
        {2, Mode::MissingDetailsOnly},                         // back to the first tick
        {3, Mode::NewContact},         {6, Mode::NewContact},  // an action row moves no tick
    };
    for (const auto& step : steps) {
        SCOPED_TRACE("tap on the row tagged " + std::to_string(step.tap));
        ASSERT_TRUE(shown.tapRow(step.tap));
        EXPECT_EQ(screen.importMode(), step.mode);
        // Both flags follow from the mode: a tap on 1 gives true and false, on 3 false and true,
        // on 2 false and false. They are never both true.
        EXPECT_EQ(screen.preferReceived(), step.mode == Mode::UpdateExisting);
        EXPECT_EQ(screen.mergeAsNewContact(), step.mode == Mode::NewContact);
        // The ticks are read from the screen's three mode cells. As step.mode equals one mode at a
        // time, these three expectations together demand exactly one checkmark.
        EXPECT_EQ(screen.cellPreferExisting()->accessoryType(),
                  step.mode == Mode::MissingDetailsOnly ? kTick : kNone);
        EXPECT_EQ(screen.cellPreferReceived()->accessoryType(),
                  step.mode == Mode::UpdateExisting ? kTick : kNone);
        EXPECT_EQ(screen.cellNewContact()->accessoryType(),
                  step.mode == Mode::NewContact ? kTick : kNone);
        // The view of row 6 is pushed while the run loop works, not during the tap, so the loop
        // has to run dry before the top of the navigation stack is looked at. After a mode row
        // nothing has been pushed and the pop is skipped.
        ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
        // A pushed person view is closed again: the screen reappears and rebuilds its rows from
        // the same mode cells, so the tick survives.
        if (shown.navigation->topViewController() != shown.screen)
            shown.navigation->popViewControllerAnimated(false);
        EXPECT_EQ(screen.importMode(), step.mode);
        // Looked up through the table this time, not through the screen's accessor, so it also
        // shows that the rebuilt row has the right tick.
        EXPECT_EQ(shown.rowCell(3)->accessoryType(), step.mode == Mode::NewContact ? kTick : kNone);
    }
    // A cell of no known row changes nothing.
    auto stray = screen.makeTickCell("Stray", false);
    // Tag 4 belongs to no row: the modes use 1 to 3 and the other rows 5 to 7. Neither this cell
    // nor a null one may disturb the NewContact left by the last step.
    stray->setTag(4);
    screen.tableCellSelected(stray, 0);
    screen.tableCellSelected(nullptr, 0);
    EXPECT_EQ(screen.importMode(), Mode::NewContact);
}

// Each tap is checked in two stages, before and after the run loop runs: first the spinner on the
// row, then the view that was pushed.
TEST_F(ReceiveScreenTest, ViewRowsSpinAndPushAReadOnlyPersonViewOfTheirContact) {
    // The stored and the received contact have the same name, so they match, but different phones,
    // so they are not the same contact.
    store({janeWithPhones({"mobile:A"})});
    ABRecordRef received = janeWithPhones({"mobile:B"});
    auto shown = showReceiveScreen(received);
    ASSERT_TRUE(shown.screen);
    struct Case {
        NSInteger tag;
        ABRecordRef expected;
    } cases[] = {
        {Screen::kTagViewReceived, received},
        {Screen::kTagViewExisting, shown.screen->existing()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("row tagged " + std::to_string(c.tag));
        // The cell is fetched before the tap and kept, because the rows are rebuilt when the
        // screen reappears and a later lookup would give another cell.
        auto cell = std::dynamic_pointer_cast<MyActivityTableViewCell>(shown.rowCell(c.tag));
        ASSERT_TRUE(cell);
        ASSERT_TRUE(shown.tapRow(c.tag));
        // Checked before the run loop runs, so the spinner has to be started by the tap itself and
        // not by the work that follows it.
        EXPECT_TRUE(cell->activityView()->isAnimating()) << "the spinner turns at once";
        ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
        auto view = std::dynamic_pointer_cast<ABPersonViewController>(
            shown.navigation->topViewController());
        ASSERT_TRUE(view);
        // The references are compared, not the contents: the view must show the received record
        // itself, or the very record that the screen holds as its match.
        EXPECT_EQ(view->displayedPerson(), c.expected);
        EXPECT_FALSE(view->allowsEditing());
        // The cast gives the screen's address as a delegate, the type get() returns, so the
        // comparison is between two pointers to the same base class.
        EXPECT_EQ(view->personViewDelegate().get(),
                  static_cast<ABPersonViewControllerDelegate*>(shown.screen.get()));
        EXPECT_TRUE(shown.navigation->lastTransition().animated);

        // A tapped detail only returns to the screen, whose rows are rebuilt without a spinner.
        EXPECT_FALSE(view->selectDetail(NSIndexPath::indexPathForRow(0, 0)));
        EXPECT_EQ(shown.navigation->topViewController(), shown.screen);
        // Fetched anew on purpose: the cell kept from before the tap is not the one in the table
        // now, and its spinner would say nothing about the rebuilt row.
        auto rebuilt = std::dynamic_pointer_cast<MyActivityTableViewCell>(shown.rowCell(c.tag));
        ASSERT_TRUE(rebuilt);
        EXPECT_FALSE(rebuilt->activityView()->isAnimating());
    }
    EXPECT_TRUE(shownAlerts().empty());
}

// Cancel is tried where an import would leave clear traces, so an unchanged book means something.
TEST_F(ReceiveScreenTest, CancelPopsAnimatedAndImportsNothing) {
    store({janeWithPhones({"mobile:A"})});
    auto shown = showReceiveScreen(janeWithPhones({"mobile:B", "work:C"}));
    ASSERT_TRUE(shown.screen);
    // With this mode ticked, an import would turn "mobile:A" into "mobile:B" and add "work:C". The
    // lone "mobile:A" found at the end shows that none of this took place.
    ASSERT_TRUE(shown.tapRow(Screen::kTagUpdateExisting));
    ASSERT_TRUE(shown.tapCancel());
    // Any work that had been started gets the chance to finish first; reading the book earlier
    // could miss a change still on its way.
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
    EXPECT_TRUE(shown.popped());
    EXPECT_TRUE(shown.navigation->lastTransition().animated);
    const auto stored = storedPeople();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(entriesOf(stored[0], kABPersonPhoneProperty), Entries{"mobile:A"});
    EXPECT_EQ(receivedCount(), 0);
    EXPECT_TRUE(shownAlerts().empty());
}

// One import from tap to confirmation for each way it can end. The stored phones show which side
// won, and the alert's text must tell the same story.
TEST_F(ReceiveScreenTest, ImportInTheTickedModeSavesCountsPopsThenConfirms) {
    // The merges work by label. With A stored under mobile, and B under mobile and C under work
    // received, "missing details only" keeps A and adds C, and the alert names TEL because B was
    // left out. "Update existing" puts B in A's place and adds C, so nothing was kept back to tell
    // of.
    struct Case {
        const char* why;
        bool match;                   // the book holds Jane Appleseed (mobile A) or John
        std::vector<NSInteger> taps;  // mode rows tapped before "Import"
        bool nameless;                // the received contact has no composite name
        std::vector<Entries> stored;  // each stored contact's phones afterwards, in order
        std::string body;
    } cases[] = {
        {"no match: added",
         false,
         {},
         false,
         {{"mobile:X"}, {"mobile:B", "work:C"}},
         "Jane Appleseed has been added to your contacts."},
        {"missing details only, the first tick: says what the contact kept",
         true,
         {},
         false,
         {{"mobile:A", "work:C"}},
         "Jane Appleseed has been updated: the contact keeps its own TEL."},
        {"update existing",
         true,
         {1},
         false,
         {{"mobile:B", "work:C"}},
         "Jane Appleseed has been updated in your contacts."},
        {"back to missing details only",
         true,
         {1, 2},
         false,
         {{"mobile:A", "work:C"}},
         "Jane Appleseed has been updated: the contact keeps its own TEL."},
        {"a new contact beside the one that matched, which stays as it was",
         true,
         {3},
         false,
         {{"mobile:A"}, {"mobile:B", "work:C"}},
         "Jane Appleseed has been added to your contacts."},
        {"no composite name: told as the contact",
         false,
         {},
         true,
         {{"mobile:X"}, {"mobile:B", "work:C"}},
         "The contact has been added to your contacts."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TemporaryDirectory own;
        CardletPaths::setDataDirectory(own.path());
        // The defaults and the application are cleared along with the book, because each case
        // expects a received count of 1 and a single alert, whatever the case before it left
        // behind.
        NSUserDefaults::resetStandardUserDefaults();
        UIApplication::sharedApplication()->reset();
        // One contact is stored either way: Jane, who matches, or John, made by a lambda that is
        // called on the spot. John's "mobile:X" must come through the import untouched.
        store({c.match ? janeWithPhones({"mobile:A"}) : [] {
            ABRecordRef john = personNamed("John", "Appleseed");
            setValue(john, kABPersonPhoneProperty, multiOf({"mobile:X"}));
            return john;
        }()});
        // Taken before the import, so that afterwards it can be seen that a merge kept the same
        // record and that an added contact went behind it.
        const ABRecordID firstID = ABRecordGetRecordID(storedPeople().at(0));
        ABRecordRef received = c.nameless ? ABPersonCreate() : personNamed("Jane", "Appleseed");
        setValue(received, kABPersonPhoneProperty, multiOf({"mobile:B", "work:C"}));

        auto shown = showReceiveScreen(received);
        ASSERT_TRUE(shown.screen);
        for (NSInteger tap : c.taps)
            ASSERT_TRUE(shown.tapRow(tap));
        ASSERT_TRUE(shown.tapImport());
        // The import finishes in the run loop, so the book, the count, the navigation stack and
        // the alerts are read only after this.
        ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());

        const auto stored = storedPeople();
        // Must hold before the loop below, which uses one index for both lists.
        ASSERT_EQ(stored.size(), c.stored.size());
        for (size_t i = 0; i < stored.size(); ++i)
            EXPECT_EQ(entriesOf(stored[i], kABPersonPhoneProperty), c.stored[i]) << i;
        EXPECT_EQ(ABRecordGetRecordID(stored[0]), firstID) << "the first contact keeps its place";
        // An import counts once in every mode, whether it added a contact or merged into one.
        EXPECT_EQ(receivedCount(), 1);
        EXPECT_TRUE(shown.popped());
        EXPECT_TRUE(shown.navigation->lastTransition().animated);
        // A single entry of 0: the screen disappeared once, and no alert had been shown by then.
        EXPECT_EQ(shown.screen->alertsWhenDisappearing, std::vector<size_t>{0})
            << "the screen leaves before the confirmation comes";
        EXPECT_EQ(shownAlerts(), (std::vector<ShownAlert>{{"Contact imported", c.body}}));
    }
    CardletPaths::setDataDirectory(dir.path());
    NSUserDefaults::resetStandardUserDefaults();
}

// Receiving a contact the book already holds as it is changes nothing, and the confirmation says
// so in the words of the file import ("unchanged"), in each merging mode.
TEST_F(ReceiveScreenTest, TheSameContactAgainIsUnchanged) {
    // An empty list keeps the first tick, "missing details only"; {1} taps "Update existing
    // contact" first. The first element names its type so that the type of the whole list can be
    // deduced.
    for (const std::vector<NSInteger>& taps : {std::vector<NSInteger>{}, {1}}) {
        TemporaryDirectory own;
        CardletPaths::setDataDirectory(own.path());
        NSUserDefaults::resetStandardUserDefaults();
        UIApplication::sharedApplication()->reset();
        store({janeWithPhones({"mobile:A"})});
        // A second record with equal contents, not the stored one, so "unchanged" has to be found
        // by comparing details and not by recognising the record.
        auto shown = showReceiveScreen(janeWithPhones({"mobile:A"}));
        ASSERT_TRUE(shown.screen);
        for (NSInteger tap : taps)
            ASSERT_TRUE(shown.tapRow(tap));
        ASSERT_TRUE(shown.tapImport());
        ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
        EXPECT_EQ(shownAlerts(),
                  (std::vector<ShownAlert>{
                      {"Contact imported",
                       "Jane Appleseed is unchanged: your contacts already have all its "
                       "details."}}));
        // The contact was merged into its match and not added beside it.
        EXPECT_EQ(storedPeople().size(), 1u);
    }
    CardletPaths::setDataDirectory(dir.path());
    NSUserDefaults::resetStandardUserDefaults();
}

// The tick says how to merge, but without a match there is nothing to merge into, so the received
// contact is added whatever the tick says.
TEST_F(ReceiveScreenTest, WithoutAMatchAnyTickStillAddsANewContact) {
    store({personNamed("John", "Appleseed")});
    auto shown = showReceiveScreen(personNamed("Jane", "Appleseed"));
    ASSERT_TRUE(shown.screen);
    // No mode row is shown; the cells themselves still take a selection.
    shown.screen->tableCellSelected(shown.screen->cellPreferReceived(), 0);
    ASSERT_TRUE(shown.screen->preferReceived());
    ASSERT_TRUE(shown.tapImport());
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
    // John stays first and Jane comes after him: the tick for updating did not turn the import on
    // the one contact that was there.
    EXPECT_EQ(namesOfStored(), (std::vector<std::string>{"John Appleseed", "Jane Appleseed"}));
    EXPECT_EQ(shownAlerts(),
              (std::vector<ShownAlert>{
                  {"Contact imported", "Jane Appleseed has been added to your contacts."}}));
}

// The repeated tap comes at two different moments, during the import and after it, as a guard that
// covers one of them need not cover the other.
TEST_F(ReceiveScreenTest, ASecondTapOnImportImportsNothingMore) {
    store({personNamed("John", "Appleseed")});
    auto shown = showReceiveScreen(personNamed("Jane", "Appleseed"));
    ASSERT_TRUE(shown.screen);
    // Only this tap has to be accepted. The results of the two later ones are ignored, since what
    // matters is that they store, count and announce nothing.
    ASSERT_TRUE(shown.tapImport());
    shown.tapImport();  // while the first import runs
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
    shown.tapImport();  // after it finished
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
    // A second import would show here as another Jane Appleseed, in the count as 2 and as a
    // further alert.
    EXPECT_EQ(namesOfStored(), (std::vector<std::string>{"John Appleseed", "Jane Appleseed"}));
    EXPECT_EQ(receivedCount(), 1);
    EXPECT_EQ(shownAlerts().size(), 1u);
}

// The preview must equal what the import would store, yet be made without touching the existing
// contact, the received one or the book.
TEST_F(ReceiveScreenTest, PreviewShowsTheImportsResultAndChangesNothing) {
    // The two contacts share a name and differ in phones, job title and picture, so each of these
    // shows on its own which side the preview took it from.
    ABRecordRef existing = janeWithPhones({"mobile:A"});
    setValue(existing, kABPersonJobTitleProperty, Value("Engineer"));
    CFErrorRef error;
    ASSERT_TRUE(ABPersonSetImageData(existing, pictureBytes(1), &error));
    store({existing});
    ABRecordRef received = janeWithPhones({"mobile:B", "work:C"});
    setValue(received, kABPersonJobTitleProperty, Value("Director"));
    ASSERT_TRUE(ABPersonSetImageData(received, pictureBytes(2), &error));

    // In the merging modes a value present on both sides decides the case: the existing contact's
    // "Engineer" and picture 1 under "missing details only", the received "Director" and picture 2
    // under "update existing".
    struct Case {
        const char* why;
        NSInteger tap;
        Entries phones;
        std::string jobTitle;
        uint8_t picture;
        bool receivedItself;
    } cases[] = {
        {"missing details only: the merged duplicate",
         Screen::kTagMissingDetailsOnly,
         {"mobile:A", "work:C"},
         "Engineer",
         1,
         false},
        {"update existing: the merged duplicate",
         Screen::kTagUpdateExisting,
         {"mobile:B", "work:C"},
         "Director",
         2,
         false},
        {"a new contact: the received contact unchanged",
         Screen::kTagNewContact,
         {"mobile:B", "work:C"},
         "Director",
         2,
         true},
    };
    // One screen serves all three cases, so a preview that altered the existing contact would also
    // spoil the cases after it.
    auto shown = showReceiveScreen(received);
    ASSERT_TRUE(shown.screen);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(shown.tapRow(c.tap));
        auto cell = std::dynamic_pointer_cast<MyActivityTableViewCell>(
            shown.rowCell(Screen::kTagPreviewImport));
        // The cell is tested first, and the tap is made only if it exists. The spinner is then
        // checked before the run loop runs, as it must start with the tap.
        ASSERT_TRUE(cell && shown.tapRow(Screen::kTagPreviewImport));
        EXPECT_TRUE(cell->activityView()->isAnimating());
        ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
        auto view = std::dynamic_pointer_cast<ABPersonViewController>(
            shown.navigation->topViewController());
        ASSERT_TRUE(view);
        EXPECT_FALSE(view->allowsEditing());
        EXPECT_EQ(view->personViewDelegate().get(),
                  static_cast<ABPersonViewControllerDelegate*>(shown.screen.get()));
        const ABRecordRef& previewed = view->displayedPerson();
        // Compared by reference: a new contact is previewed as the received record itself, a merge
        // as a separate duplicate. The existing record must not be the one shown, since merging
        // into it would already change the screen's book.
        EXPECT_EQ(previewed == received, c.receivedItself);
        EXPECT_NE(previewed, shown.screen->existing());
        EXPECT_EQ(entriesOf(previewed, kABPersonPhoneProperty), c.phones);
        EXPECT_EQ(ABRecordCopyValue(previewed, kABPersonJobTitleProperty), Value(c.jobTitle));
        EXPECT_EQ(ABPersonCopyImageData(previewed), pictureBytes(c.picture));
        // Back to the screen, so that the next case can tap its mode row there.
        shown.navigation->popViewControllerAnimated(true);

        // Neither the existing contact nor the book changed.
        EXPECT_EQ(entriesOf(shown.screen->existing(), kABPersonPhoneProperty), Entries{"mobile:A"});
        EXPECT_EQ(ABRecordCopyValue(shown.screen->existing(), kABPersonJobTitleProperty),
                  Value("Engineer"));
        // Equal contents are not enough: a pending change in the screen's book could be written by
        // a later save, so the book must have nothing unsaved either.
        EXPECT_FALSE(ABAddressBookHasUnsavedChanges(shown.screen->addressBook()));
    }
    // Read from the stored book once all three previews are done, while the checks in the loop
    // looked at the records the screen holds.
    const auto stored = storedPeople();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(entriesOf(stored[0], kABPersonPhoneProperty), Entries{"mobile:A"});
    EXPECT_EQ(ABPersonCopyImageData(stored[0]), pictureBytes(1));
    EXPECT_EQ(entriesOf(received, kABPersonPhoneProperty), (Entries{"mobile:B", "work:C"}));
    EXPECT_EQ(receivedCount(), 0);
    EXPECT_TRUE(shownAlerts().empty());
}

TEST_F(ReceiveScreenTest, PreviewDuplicatesAContactWhosePictureIsLargerThanAnyReceivedOne) {
    // The user's own contact may carry a picture whose payload is over the bound of received ones.
    std::vector<uint8_t> bytes(ABPersonDeserializer::kMaxPayloadLength, 0x5A);
    const NSData signature = pictureBytes(0);
    // The first eight bytes come from a fixture picture, so the data begins as the other pictures
    // here do; the rest is filler. Its size is what the test is about.
    std::copy(signature.bytes(), signature.bytes() + 8, bytes.begin());
    // The picture alone is as long as the bound, so the contact around it takes the payload past
    // it. The bytes are moved out here, and from now on `large` is what the preview is compared
    // with.
    const NSData large(std::move(bytes));
    ABRecordRef existing = personNamed("Jane", "Appleseed");
    CFErrorRef error;
    ASSERT_TRUE(ABPersonSetImageData(existing, large, &error));
    store({existing});
    // The received contact has no picture and the existing one no phone, so the preview needs
    // both: the large picture from the book and "work:C" from the received contact.
    auto shown = showReceiveScreen(janeWithPhones({"work:C"}));
    ASSERT_TRUE(shown.screen);
    // No mode row is tapped first, so the preview is made in the starting mode, "missing details
    // only", which merges into a duplicate of the existing contact.
    ASSERT_TRUE(shown.tapRow(Screen::kTagPreviewImport));
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
    auto view =
        std::dynamic_pointer_cast<ABPersonViewController>(shown.navigation->topViewController());
    // If no person view was pushed, the cast gives null and the text of the first alert, if there
    // is one, is printed as the reason.
    ASSERT_TRUE(view) << (shownAlerts().empty() ? "" : shownAlerts()[0].body);
    // The whole picture is compared, so one that was cut short or dropped to fit the bound would
    // fail here.
    EXPECT_EQ(ABPersonCopyImageData(view->displayedPerson()), large);
    EXPECT_EQ(entriesOf(view->displayedPerson(), kABPersonPhoneProperty), Entries{"work:C"});
}
