/*
 * Drives the people picker and the person view as a user would, over a real address book file in a
 * temporary directory. The fixture opens the book, installs a URL opener that records, and
 * presents the picker modally; tests then tap rows, type a search or post a notification, and read
 * back names, titles and frames. A delegate double answers from flags and notes what it was asked,
 * so its events show who was asked and in which order, while the opener shows what was really
 * performed. Records go in before the picker is presented, because an open list changes only when
 * told to.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABDefaultStore.h"
#include "AddressBookUI/ABPeoplePickerNavigationController.h"
#include "AddressBookUI/ABPersonViewController.h"
#include "UIKit/UIKitTestSupport.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UISearchBar.h"
#include "UIKit/UITextMeasurer.h"

namespace {

// A nullopt leaves its property unset, so person(nullopt, nullopt) is a record without any name.
// The checks are EXPECT because ASSERT cannot return from a function that has a result.
ABRecordRef person(std::optional<std::string> first, std::optional<std::string> last,
                   std::optional<std::string> organization = std::nullopt) {
    auto record = ABPersonCreate();
    CFErrorRef error;
    if (first) {
        EXPECT_TRUE(ABRecordSetValue(record, kABPersonFirstNameProperty, *first, &error));
    }
    if (last) {
        EXPECT_TRUE(ABRecordSetValue(record, kABPersonLastNameProperty, *last, &error));
    }
    if (organization) {
        EXPECT_TRUE(ABRecordSetValue(record, kABPersonOrganizationProperty, *organization, &error));
    }
    return record;
}

// Takes all the entries of one property together: they are gathered in a mutable multi-value,
// which is then stored in the record as a pointer to const.
void setMulti(const ABRecordRef& record, ABPropertyID property, ABPropertyType type,
              std::vector<std::pair<Value, std::optional<std::string>>> entries) {
    auto multi = ABMultiValueCreateMutable(type);
    for (auto& [value, label] : entries) {
        // Stays empty for an entry without a label, which is not the same as an empty label. The
        // view points into the string held by entries, which lives until the function ends.
        std::optional<std::string_view> labelView;
        if (label)
            labelView = *label;
        EXPECT_TRUE(ABMultiValueAddValueAndLabel(multi, value, labelView, nullptr));
    }
    CFErrorRef error;
    EXPECT_TRUE(ABRecordSetValue(record, property, Value(std::shared_ptr<const MultiValue>(multi)),
                                 &error));
}

// Answers as told and notes what it was asked.
class PickerDelegate : public NSObject,
                       public ABPeoplePickerNavigationControllerDelegate,
                       public ABPersonViewControllerDelegate {
  public:
    // All three answers start as NO, so a test has to opt in before details open or an action
    // runs.
    bool continueAfterPerson = false;
    bool continueAfterProperty = false;
    bool performDefaultAction = false;
    std::vector<std::string> events;

    bool peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(
        const std::shared_ptr<ABPeoplePickerNavigationController>&,
        const ABRecordRef& picked) override {
        // The "-" stands for a person without a composite name, so that the event still tells that
        // the question was asked.
        events.push_back("person " + ABRecordCopyCompositeName(picked).value_or("-"));
        return continueAfterPerson;
    }
    bool peoplePickerNavigationControllerShouldContinueAfterSelectingPersonProperty(
        const std::shared_ptr<ABPeoplePickerNavigationController>&, const ABRecordRef&,
        ABPropertyID property, ABMultiValueIdentifier) override {
        // Only the property's number is noted, not which entry was chosen; the phone property
        // shows up as "property 18" in the tests.
        events.push_back("property " + std::to_string(property));
        return continueAfterProperty;
    }
    void peoplePickerNavigationControllerDidCancel(
        const std::shared_ptr<ABPeoplePickerNavigationController>&) override {
        events.push_back("cancel");
    }
    bool personViewControllerShouldPerformDefaultActionForPerson(
        const std::shared_ptr<ABPersonViewController>&, const ABRecordRef&, ABPropertyID property,
        ABMultiValueIdentifier) override {
        // A prefix of its own tells this question, put by a person view to its own delegate, from
        // the "property" one that comes through the picker.
        events.push_back("detail " + std::to_string(property));
        return performDefaultAction;
    }
};

// Gives each test its own book file, URL opener and delegate. Tests may change the delegate's
// flags after the picker is up, because both hold the same object.
class AddressBookViews : public UIKitTest {
  protected:
    void SetUp() override {
        UIKitTest::SetUp();
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/cardlet-abui-XXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern));
        dir = pattern;
        CFErrorRef error;
        book = ABAddressBookCreateWithPath(dir / "AddressBook.sqlite", &error);
        ASSERT_TRUE(book);
        opener = std::make_shared<RecordingURLOpener>();
        // From here on, default actions end up in opener->urls, where tests can read them, and no
        // mail or phone program is started.
        UIApplication::setURLOpener(opener);
    }
    void TearDown() override {
        // The book is let go before its files are deleted, and the base class, set up first, is
        // torn down last.
        book.reset();
        std::filesystem::remove_all(dir);
        UIKitTest::TearDown();
    }
    // The record is added but not saved. The picker shows it all the same, because it is given
    // this very book object.
    void add(const ABRecordRef& record) {
        CFErrorRef error;
        ASSERT_TRUE(ABAddressBookAddRecord(book, record, &error));
    }
    // The picker, shown modally over a stack in the key window.
    std::shared_ptr<ABPeoplePickerNavigationController> presentPicker() {
        auto log = std::make_shared<CallLog>();
        main = makeScreen("main", log, "Cardlet");
        stack = std::make_shared<UINavigationController>();
        EXPECT_TRUE(stack->initWithRootViewController(main));
        show(stack);
        auto picker = make<ABPeoplePickerNavigationController>(
            [](ABPeoplePickerNavigationController& p) { return p.init(); });
        // Set before the picker is presented, so that the list is read from the test's file.
        picker->setAddressBook(book);
        // Passes whatever the member holds at this moment, so a test that wants no delegate must
        // reset it before calling presentPicker().
        picker->setPeoplePickerDelegate(delegate);
        // Presented from main, which is why main->modalViewController() tells whether the picker
        // is still up.
        main->presentModalViewController(picker, true);
        return picker;
    }

    std::filesystem::path dir;
    ABAddressBookRef book;
    std::shared_ptr<RecordingURLOpener> opener;
    std::shared_ptr<PickerDelegate> delegate = std::make_shared<PickerDelegate>();
    std::shared_ptr<LoggingScreen> main;
    std::shared_ptr<UINavigationController> stack;
};

TEST_F(AddressBookViews, PickerListsTheBookSortedByNameAndReportsAPick) {
    add(person("Zoe", "Adams"));
    add(person("adam", "Brown"));
    add(person(std::nullopt, std::nullopt, "Acme Ltd"));
    // With neither name nor organisation there is nothing to sort by: the row reads "No Name" and
    // falls under "#".
    add(person(std::nullopt, std::nullopt));
    auto picker = presentPicker();
    auto table = picker->peopleTable();
    ASSERT_EQ(table->numberOfSections(), 3);
    std::vector<std::string> shown;
    // Flattens the sections into one list, so that a single comparison covers both the order and
    // the grouping.
    for (NSInteger section = 0; section < table->numberOfSections(); ++section) {
        for (NSInteger row = 0; row < table->numberOfRowsInSection(section); ++row)
            shown.push_back(table->cellForRowAtIndexPath({section, row})->text());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Acme Ltd", "adam Brown", "Zoe Adams", "No Name"}))
        << "by name regardless of letter case, people without a name last";
    // Sections follow the name as displayed: "Zoe Adams" is under Z although her last name begins
    // with A, and "Acme Ltd" shares A with "adam Brown".
    EXPECT_EQ(picker->sectionTitles(), (std::vector<std::string>{"A", "Z", "#"}));
    EXPECT_EQ(table->sectionIndexTitles(), (std::vector<std::string>{"A", "Z", "#"}));
    EXPECT_EQ(table->titleForHeaderInSection(1), "Z");
    EXPECT_EQ(picker->topViewController()->title(), "All Contacts");

    // A NO keeps the picker from showing the person's details.
    EXPECT_TRUE(table->tapRowAtIndexPath({1, 0}));
    EXPECT_EQ(delegate->events, std::vector<std::string>{"person Zoe Adams"});
    // One controller on the stack means that the list is still on top and no details were pushed.
    EXPECT_EQ(picker->viewControllers().size(), 1u);

    ASSERT_TRUE(picker->topViewController()->navigationItem()->rightBarButtonItem());
    EXPECT_EQ(picker->topViewController()->navigationItem()->rightBarButtonItem()->title(),
              "Cancel");
    EXPECT_TRUE(picker->navigationBar()->tapRightButton());
    EXPECT_EQ(delegate->events.back(), "cancel");
}

TEST_F(AddressBookViews, AYesShowsThePersonInsideThePickerAndAsksAboutItsDetails) {
    auto zoe = person("Zoe", "Adams");
    setMulti(zoe, kABPersonPhoneProperty, kABMultiStringPropertyType,
             {{Value("+44 (0)1234 567"), std::string(kABPersonPhoneMobileLabel)}});
    add(zoe);
    delegate->continueAfterPerson = true;
    auto picker = presentPicker();
    EXPECT_TRUE(picker->selectPersonAtRow(0));
    // The cast succeeds only if the picker pushed a person view onto its own stack.
    auto details = std::dynamic_pointer_cast<ABPersonViewController>(picker->topViewController());
    ASSERT_TRUE(details);
    EXPECT_EQ(ABRecordCopyCompositeName(details->displayedPerson()), "Zoe Adams");
    EXPECT_FALSE(details->allowsEditing());

    // The person view's question is passed on to the picker's delegate, so it is
    // continueAfterProperty that decides here, not performDefaultAction.
    EXPECT_FALSE(details->selectDetail({0, 0})) << "the picker's delegate said NO";
    delegate->continueAfterProperty = true;
    EXPECT_TRUE(details->selectDetail({0, 0}));
    // The delegate is asked again at the second selection; its first answer is not remembered.
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"person Zoe Adams", "property 18", "property 18"}));
    // One URL for two selections, since the refused one opened nothing. Spaces and brackets are
    // dropped while the plus and all digits stay: "+44 (0)1234 567" gives +4401234567.
    EXPECT_EQ(opener->urls, std::vector<std::string>{"tel:+4401234567"});
}

TEST_F(AddressBookViews, PickerWithoutADelegateDismissesItselfOnCancel) {
    // Has to come before presentPicker(), which hands the member to the picker.
    delegate.reset();
    auto picker = presentPicker();
    ASSERT_EQ(main->modalViewController(), picker);
    picker->cancel();
    EXPECT_EQ(main->modalViewController(), nullptr);
}

TEST_F(AddressBookViews, PersonViewShowsEveryDetailWithItsLabelWord) {
    auto ann = person("Ann", "Lee", "Acme");
    // Four kinds of label: two built-in ones shown as words, one of the user's own shown as it is,
    // and none, for which the property's word "Phone" steps in.
    setMulti(ann, kABPersonPhoneProperty, kABMultiStringPropertyType,
             {{Value("111"), std::string(kABPersonPhoneMobileLabel)},
              {Value("222"), std::string(kABPersonPhoneHomeFAXLabel)},
              {Value("333"), std::string("Boat")},
              {Value("444"), std::nullopt}});
    setMulti(ann, kABPersonEmailProperty, kABMultiStringPropertyType,
             {{Value("ann@example.org"), std::string(kABWorkLabel)}});
    setMulti(ann, kABPersonAddressProperty, kABMultiDictionaryPropertyType,
             {{Value(Value::Dictionary{{"Street", "1 Main St"}, {"City", "Leeds"}, {"ZIP", "LS1"}}),
               std::string(kABHomeLabel)}});
    CFErrorRef error;
    ASSERT_TRUE(ABRecordSetValue(ann, kABPersonNoteProperty, Value("Met at the fair"), &error));

    auto view = make<ABPersonViewController>([](ABPersonViewController& v) { return v.init(); });
    view->setDisplayedPerson(ann);
    view->setAllowsEditing(false);
    std::vector<std::pair<std::string, std::string>> details;
    // Collects label and value across all sections. The name is not among them.
    for (const auto& section : view->sections()) {
        for (const auto& d : section.details)
            details.emplace_back(d.label, d.value);
    }
    // The order is the view's own, not that of the setMulti calls: organisation and note were set
    // first and last, yet both follow the phones, email and address. The address becomes a street
    // line and a line with city and postcode.
    EXPECT_EQ(details, (std::vector<std::pair<std::string, std::string>>{
                           {"Mobile", "111"},
                           {"Home Fax", "222"},
                           {"Boat", "333"},
                           {"Phone", "444"},
                           {"Work", "ann@example.org"},
                           {"Home", "1 Main St\nLeeds LS1"},
                           {"Organization", "Acme"},
                           {"Notes", "Met at the fair"},
                       }));
    // The table shows the same, in grouped sections.
    auto nav = std::make_shared<UINavigationController>();
    ASSERT_TRUE(nav->initWithRootViewController(view));
    show(nav);
    auto table = view->tableView();
    EXPECT_EQ(table->style(), UITableViewStyle::Grouped);
    // Phones, email, address, organisation and notes make five sections, and the four phones share
    // the first.
    EXPECT_EQ(table->numberOfSections(), 5);
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    // Section 2 is the address; 44 points is the usual height of a table row with one line.
    EXPECT_GT(table->rectForRowAtIndexPath({2, 0}).size.height, 44) << "an address takes two lines";
}

TEST_F(AddressBookViews, DefaultActionRunsOnlyAfterAYes) {
    auto ann = person("Ann", "Lee");
    setMulti(ann, kABPersonPhoneProperty, kABMultiStringPropertyType,
             {{Value("+1 555 0100"), std::string(kABPersonPhoneMobileLabel)}});
    auto view = make<ABPersonViewController>([](ABPersonViewController& v) { return v.init(); });
    view->setDisplayedPerson(ann);
    // The person view stands alone here, with a delegate of its own, so the event reads "detail
    // 18" and not "property 18".
    view->setPersonViewDelegate(delegate);
    auto nav = std::make_shared<UINavigationController>();
    ASSERT_TRUE(nav->initWithRootViewController(view));
    show(nav);

    // The tap answers true although the delegate says NO: it tells that the row took the tap, not
    // that an action ran. The empty list of URLs shows the refusal.
    EXPECT_TRUE(view->tableView()->tapRowAtIndexPath({0, 0}));
    EXPECT_EQ(delegate->events, std::vector<std::string>{"detail 18"});
    EXPECT_TRUE(opener->urls.empty()) << "a NO performs nothing";

    delegate->performDefaultAction = true;
    EXPECT_TRUE(view->tableView()->tapRowAtIndexPath({0, 0}));
    EXPECT_EQ(opener->urls, std::vector<std::string>{"tel:+15550100"});
}

TEST_F(AddressBookViews, DefaultActionURLsByKindOfDetail) {
    auto ann = person("Ann", "Lee");
    setMulti(ann, kABPersonEmailProperty, kABMultiStringPropertyType,
             {{Value("ann lee@example.org"), std::nullopt}});
    setMulti(ann, kABPersonURLProperty, kABMultiStringPropertyType,
             {{Value("example.org/ann"), std::nullopt},
              {Value("https://example.org/a?b=c"), std::nullopt}});
    setMulti(
        ann, kABPersonAddressProperty, kABMultiDictionaryPropertyType,
        {{Value(Value::Dictionary{{"Street", "1 Main St"}, {"City", "Leeds"}}), std::nullopt}});
    // From the first number the characters * 3 1 # 5 5 5 0 1 0 0 remain. A bare # would begin a
    // URL fragment, so it becomes %23. "call me" leaves nothing and therefore gives no URL.
    setMulti(ann, kABPersonPhoneProperty, kABMultiStringPropertyType,
             {{Value("*31# (555) 01-00"), std::nullopt}, {Value("call me"), std::nullopt}});
    setMulti(ann, kABPersonRelatedNamesProperty, kABMultiStringPropertyType,
             {{Value("Bob"), std::string(kABPersonSpouseLabel)}});
    // defaultActionURL takes an entry's identifier, which need not equal its position, so the
    // table's index is translated through the stored multi-value.
    auto id = [&](ABPropertyID property, CFIndex index) {
        return ABMultiValueGetIdentifierAtIndex(ABRecordCopyValue(ann, property).asMultiValue(),
                                                index);
    };
    struct Case {
        ABPropertyID property;
        CFIndex index;
        std::optional<std::string> url;
        const char* why;
    } cases[] = {
        {kABPersonEmailProperty, 0, "mailto:ann%20lee@example.org", "an address, escaped"},
        {kABPersonURLProperty, 0, "http://example.org/ann", "a web address without a scheme"},
        {kABPersonURLProperty, 1, "https://example.org/a?b=c", "a full URL as it is"},
        {kABPersonAddressProperty, 0,
         "https://www.openstreetmap.org/search?query=1%20Main%20St,%20Leeds", "a map search"},
        {kABPersonPhoneProperty, 0, "tel:*31%235550100", "dialable characters, # escaped"},
        {kABPersonPhoneProperty, 1, std::nullopt, "nothing to dial"},
        {kABPersonRelatedNamesProperty, 0, std::nullopt, "a name has no action"},
    };
    for (const auto& c : cases) {
        // Called on the class, without a view or a delegate: it works out the URL and opens
        // nothing.
        auto url =
            ABPersonViewController::defaultActionURL(ann, c.property, id(c.property, c.index));
        // Turns a null URL into nullopt, so that "no action" is compared like any other result.
        EXPECT_EQ(url ? std::optional<std::string>(url->absoluteString()) : std::nullopt, c.url)
            << c.why;
    }
}

}  // namespace

namespace {

class PickerSearch : public AddressBookViews {
  protected:
    // The base fixture goes first, because add() needs its open book. The three people differ in
    // where a search can find them: Jane also by organisation and email, Kwame by phone, and the
    // last by organisation alone.
    void SetUp() override {
        AddressBookViews::SetUp();
        auto jane = person("Jane", "Appleseed", "Orchard Software");
        setMulti(jane, kABPersonEmailProperty, kABMultiStringPropertyType,
                 {{Value("jane@orchard.example.com"), std::nullopt}});
        add(jane);
        auto kwame = person("Kwame", "Mensah");
        setMulti(kwame, kABPersonPhoneProperty, kABMultiStringPropertyType,
                 {{Value("+233 30 222 1234"), std::nullopt}});
        add(kwame);
        add(person(std::nullopt, std::nullopt, "Northwind Traders"));
        CFErrorRef error;
        ASSERT_TRUE(ABAddressBookSave(book, &error));
    }
};

TEST_F(PickerSearch, TypingFiltersByNameOrganisationEmailAndPhone) {
    auto picker = presentPicker();
    auto search = picker->searchBar();
    ASSERT_TRUE(search);
    EXPECT_EQ(picker->shownNames(),
              (std::vector<std::string>{"Jane Appleseed", "Kwame Mensah", "Northwind Traders"}));
    // The typed letters add up, so the searches are "o", "or" and "orc". Kwame drops out at once,
    // having no "o" in any field, and "Northwind" still contains "or" but not "orc".
    struct Step {
        const char* typed;  // appended to what is there
        std::vector<std::string> shown;
    } steps[] = {
        {"o", {"Jane Appleseed", "Northwind Traders"}},  // "Orchard", "Northwind"
        {"r", {"Jane Appleseed", "Northwind Traders"}},  // "Orchard", "Northwind Traders"
        {"c", {"Jane Appleseed"}},                       // "Orchard Software"
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(search->insertText(step.typed));
        EXPECT_EQ(picker->shownNames(), step.shown) << search->text();
    }
    // Replaces the whole text, unlike insertText. The number is stored as "+233 30 222 1234", so
    // this run of digits is found only once the spaces are taken out.
    search->setText("2221234");
    EXPECT_EQ(picker->shownNames(), std::vector<std::string>{"Kwame Mensah"}) << "phone digits";
    search->setText("example.com");
    EXPECT_EQ(picker->shownNames(), std::vector<std::string>{"Jane Appleseed"}) << "email";
    search->setText("zzz");
    EXPECT_TRUE(picker->shownNames().empty());
    EXPECT_TRUE(picker->isShowingEmptyState());
    // An empty result has its own title and message, different constants from those for an empty
    // book.
    EXPECT_EQ(picker->emptyStateText(),
              std::string(kABPeoplePickerNoResultsTitle) + "\n" + kABPeoplePickerNoResultsMessage);
    EXPECT_TRUE(search->clear());
    EXPECT_FALSE(picker->isShowingEmptyState());
    EXPECT_EQ(picker->shownNames().size(), 3u);

    // A pick after a search is the person shown, read from the book only now.
    search->setText("kwame");
    delegate->continueAfterPerson = true;
    auto table = picker->peopleTable();
    // Row 0 counts in the filtered list. In the full list it would be Jane Appleseed, so opening
    // Kwame shows that the row is looked up among the people shown.
    ASSERT_TRUE(table->tapRowAtIndexPath({0, 0}));
    auto details = std::dynamic_pointer_cast<ABPersonViewController>(picker->topViewController());
    ASSERT_TRUE(details);
    EXPECT_EQ(ABRecordCopyCompositeName(details->displayedPerson()), "Kwame Mensah");
}

// The desktop's address book tells of other programs' changes; an open picker shows them at once
// and leaves its empty state.
TEST_F(AddressBookViews, AnOpenPickerShowsWhatAnotherProgramAdded) {
    auto picker = presentPicker();
    ASSERT_TRUE(picker->isShowingEmptyState());
    {
        // A second book on the same file stands in for the other program. It must save, since an
        // unsaved record would stay within that book, and the block ends its use before the
        // notification is posted.
        CFErrorRef error;
        auto other = ABAddressBookCreateWithPath(dir / "AddressBook.sqlite", &error);
        ASSERT_TRUE(other) << CFErrorCopyDescription(error);
        ASSERT_TRUE(ABAddressBookAddRecord(other, person("Grace", "Hopper"), &error));
        ASSERT_TRUE(ABAddressBookSave(other, &error)) << CFErrorCopyDescription(error);
    }
    EXPECT_TRUE(picker->isShowingEmptyState()) << "nothing said yet: the list is as it was read";
    // Posted by hand here in place of whatever watches for outside changes. The picker reacts by
    // reading the list again, with no call from the test.
    NSNotificationCenter::defaultCenter()->postNotificationName(
        kABAddressBookExternalChangeNotification, nullptr);
    EXPECT_FALSE(picker->isShowingEmptyState());
    EXPECT_EQ(picker->shownNames(), std::vector<std::string>{"Grace Hopper"});
}

TEST_F(AddressBookViews, AnEmptyBookSaysSoAndHowToFillIt) {
    // Nobody was added and the file is new, so the picker opens on an empty book.
    auto picker = presentPicker();
    EXPECT_TRUE(picker->isShowingEmptyState());
    EXPECT_EQ(picker->emptyStateText(),
              std::string(kABPeoplePickerEmptyTitle) + "\n" + kABPeoplePickerEmptyMessage);
    // The message must name both ways to fill the book, a .vcf file and another address book,
    // whatever the rest of its wording.
    EXPECT_NE(picker->emptyStateText().find(".vcf"), std::string::npos);
    EXPECT_NE(picker->emptyStateText().find("another address book"), std::string::npos);
    EXPECT_TRUE(picker->searchBar()->isHidden()) << "nothing to search";
    EXPECT_TRUE(picker->peopleTable()->isHidden());
}

}  // namespace

namespace {

// Every label of the person view whole on screen: the column fits the widest label (up to two
// fifths of the row), a longer one wraps and its row grows; a long name wraps in the header.
TEST_F(AddressBookViews, PersonViewLabelsAreNeverCutAndLongNamesWrap) {
    auto ann = person("Annabel Constance Wilhelmina", "Featherstonehaugh-Worthington", "Acme");
    CFErrorRef error;
    ASSERT_TRUE(ABRecordSetValue(ann, kABPersonJobTitleProperty, Value("Designer"), &error));
    // A label far wider than its share of the row, so it has to wrap, while "Organization" and
    // "Job Title" must still fit on one line.
    setMulti(ann, kABPersonPhoneProperty, kABMultiStringPropertyType,
             {{Value("111"), std::string("Emergency contact at the harbour office")}});
    auto view = make<ABPersonViewController>([](ABPersonViewController& v) { return v.init(); });
    view->setDisplayedPerson(ann);
    auto nav = std::make_shared<UINavigationController>();
    ASSERT_TRUE(nav->initWithRootViewController(view));
    show(nav);
    auto table = view->tableView();
    // Cells and their frames come from layout, so they are measured only after it has run.
    table->layoutIfNeeded();
    size_t labelsSeen = 0;
    for (const auto& cell : table->visibleCells()) {
        for (const auto& sub : cell->contentView()->subviews()) {
            auto label = std::dynamic_pointer_cast<UILabel>(sub);
            if (!label || label->textAlignment() != UITextAlignment::Right)
                continue;  // the value, not the label word
            ++labelsSeen;
            const CGRect frame = label->frame();
            // Measures the text at the label's real width with no limit on lines. If that height
            // exceeds the frame's, part of the text would not be drawn.
            const CGSize whole = UISizeOfText(label->text(), label->font(), frame.size.width, 0);
            EXPECT_LE(whole.height, frame.size.height) << label->text() << " is cut";
            if (label->text() == "Organization" || label->text() == "Job Title") {
                // Measured without a width, this is the length of the word on a single line.
                EXPECT_GE(frame.size.width, UISizeOfText(label->text(), label->font()).width)
                    << label->text() << " fits on one line";
            }
        }
    }
    // Guards the loop: without cells or right-aligned labels its checks would never run and the
    // test would pass. Phone, job title and organisation make three.
    EXPECT_EQ(labelsSeen, 3u);
    // The name wraps: the header is taller than one line of it needs, and shows it all.
    auto header = table->tableHeaderView();
    ASSERT_TRUE(header);
    std::shared_ptr<UILabel> name;
    // If the header held several labels, the last one would be kept.
    for (const auto& sub : header->subviews()) {
        if (auto label = std::dynamic_pointer_cast<UILabel>(sub))
            name = label;
    }
    ASSERT_TRUE(name);
    // Zero lets a UILabel use as many lines as it needs.
    EXPECT_EQ(name->numberOfLines(), 0);
    const CGSize whole = UISizeOfText(name->text(), name->font(), name->frame().size.width, 0);
    EXPECT_LE(whole.height, name->frame().size.height);
    // One and a half line heights lies between one line and two, so rounding in the measurer
    // cannot pass one line off as a wrapped name.
    EXPECT_GT(whole.height, UICurrentTextMeasurer().lineHeight(name->font()) * 1.5);
    // The name's lower edge must lie within the header, or it would run into the first section.
    EXPECT_LE(CGRectGetMaxY(name->frame()), header->frame().size.height);
}

}  // namespace

namespace {

// A tap on a letter of the index brings that letter's section to the top of the list.
TEST_F(AddressBookViews, TheLetterIndexScrollsToItsSection) {
    // Three people for each of 26 letters make 78 rows, enough that the list has to scroll and
    // that a section in the middle can reach the top.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        for (int i = 0; i < 3; ++i)
            add(person(std::string(1, letter) + "person" + std::to_string(i), "Test"));
    }
    auto picker = presentPicker();
    auto table = picker->peopleTable();
    table->layoutIfNeeded();
    // Every name begins with a letter from A to Z, so there is no "#" to shift the count.
    ASSERT_EQ(table->sectionIndexTitles().size(), 26u);
    const CGRect index = table->sectionIndexFrame();
    ASSERT_GT(index.size.height, 0);
    // No overlap means that a tap on the index cannot also land on a row.
    EXPECT_LE(CGRectGetMaxX(table->rectForRowAtIndexPath({0, 0})), CGRectGetMinX(index))
        << "rows end where the index begins";
    // The middle of the "M" letter (the 13th of 26).
    const CGFloat step = index.size.height / 26;
    // M has index 12, so its middle lies twelve and a half steps below the top of the index. With
    // an index 260 points high a step is 10, and the tap falls at 125, between 120 and 130.
    EXPECT_TRUE(
        table->handleTap(CGPointMake(CGRectGetMidX(index), index.origin.y + step * 12 + step / 2)));
    // The offset equals the top of the section's header, not of its first row, so the letter
    // itself is visible after the jump.
    EXPECT_EQ(table->contentOffset().y, table->rectForHeaderInSection(12).origin.y);
    EXPECT_EQ(table->titleForHeaderInSection(12), "M");
}

}  // namespace
