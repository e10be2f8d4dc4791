/*
 * Drives a minimal screen derived from AbstractContactViewController, first alone for its table
 * style and the cells it makes, then at the root of a navigation stack for how it pushes, pops and
 * answers a person view. Work started on other threads reaches the stack only when the main run
 * loop is run, so those tests run it before they look. The person view tests check that a tapped
 * detail is refused and leads back to the screen, with a counting URL opener in place of the
 * desktop. That opener is set for the whole application and has to be taken out again at the end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AddressBook/ABRecord.h"
#include "AddressBookUI/ABPersonViewController.h"
#include "Classes/AbstractContactViewController.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIWindow.h"

namespace {

// The least a concrete screen needs here: reloadData is supplied and merely empties the table, so
// what the tests see comes from the base class.
class ContactScreen : public AbstractContactViewController {
  public:
    void reloadData() override { clear(); }
};

// Counts the URLs the application hands to the desktop.
class CountingOpener : public UIURLOpener {
  public:
    // Reports success, so the caller sees the same result as if the desktop had taken the URL.
    bool openURL(const NSURL&) override {
        opened++;
        return true;
    }
    int opened = 0;
};

// A person with a telephone number and an e-mail address, each with a default action.
ABRecordRef personWithDetails() {
    auto person = ABPersonCreate();
    CFErrorRef error;
    auto phones = ABMultiValueCreateMutable(kABMultiStringPropertyType);
    auto mails = ABMultiValueCreateMutable(kABMultiStringPropertyType);
    // The chain stops at the first call that fails, and the caller then gets a null record to
    // assert on. Both lists are filled before they are set on the record.
    if (!ABRecordSetValue(person, kABPersonFirstNameProperty, Value("Ada"), &error) ||
        !ABMultiValueAddValueAndLabel(phones, Value("+44 20 7946 0000"), kABPersonPhoneMobileLabel,
                                      nullptr) ||
        !ABMultiValueAddValueAndLabel(mails, Value("ada@example.org"), kABWorkLabel, nullptr) ||
        !ABRecordSetValue(person, kABPersonPhoneProperty, Value(ABMultiValueRef(phones)), &error) ||
        !ABRecordSetValue(person, kABPersonEmailProperty, Value(ABMultiValueRef(mails)), &error))
        return nullptr;
    return person;
}

// Creates a screen through its initWithTitle. Callers assert on the result before using it.
template <class T>
std::shared_ptr<T> makeTitled(std::string title) {
    return make<T>([&](T& s) { return s.initWithTitle(title); });
}

// A contact screen at the root of a navigation stack.
struct ContactFixture : ::testing::Test {
    // A failed ASSERT here keeps the test body from running, so the tests can use screen and
    // navigation without checking them again.
    void SetUp() override {
        screen = makeTitled<ContactScreen>("Contact");
        ASSERT_TRUE(screen);
        navigation = alloc<UINavigationController>();
        ASSERT_TRUE(navigation->initWithRootViewController(screen));
    }
    std::shared_ptr<ContactScreen> screen;
    std::shared_ptr<UINavigationController> navigation;
};

}  // namespace

TEST(AbstractContactViewController, GroupedTablesWhileTheKitDefaultIsPlain) {
    auto contact = makeTitled<ContactScreen>("Contact");
    auto plain = makeTitled<MySimpleSectionTableViewController>("Plain");
    ASSERT_TRUE(contact && plain);
    EXPECT_EQ(contact->table()->style(), UITableViewStyle::Grouped);
    EXPECT_TRUE(std::dynamic_pointer_cast<MyTableView>(contact->table()));
    // The cast gives the address of the data source base within the screen. With several bases
    // this can differ from the address of the object itself, so raw pointers must be compared as
    // the same type.
    EXPECT_EQ(contact->table()->dataSource().get(),
              static_cast<UITableViewDataSource*>(contact.get()));
    EXPECT_EQ(plain->table()->style(), UITableViewStyle::Plain);
}

TEST(AbstractContactViewController, ActionCell) {
    auto screen = makeTitled<ContactScreen>("Contact");
    ASSERT_TRUE(screen);
    auto cell = screen->makeActionCell("View Contact", 3);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text(), "View Contact");
    EXPECT_EQ(cell->tag(), 3);
    EXPECT_EQ(cell->frame(), CGRectZero);
    // Without an identifier the cell does not enter a table's reuse queue, so its tag and spinner
    // cannot turn up in another row.
    EXPECT_EQ(cell->reuseIdentifier(), std::nullopt);
    EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryDisclosureIndicator);
    EXPECT_EQ(cell->accessoryShown(), UITableViewCell::AccessoryShown::DisclosureIndicator)
        << "no spinner until the screen starts it";
    EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyle::None);
    EXPECT_EQ(cell->activityView()->activityIndicatorViewStyle(),
              UIActivityIndicatorViewStyle::Gray);
    EXPECT_FALSE(cell->activityView()->isAnimating());
    // Highlighting is switched on by hand, as a tap would do, to show that the selection style
    // None suppresses the colour.
    cell->setHighlighted(true);
    EXPECT_FALSE(cell->showsSelectionColor()) << "tapping it does not highlight it";
}

TEST(AbstractContactViewController, TickCells) {
    auto screen = makeTitled<ContactScreen>("Contact");
    ASSERT_TRUE(screen);
    struct Case {
        bool ticked;
        UITableViewCellAccessoryType accessory;
    } cases[] = {{false, UITableViewCellAccessoryNone}, {true, UITableViewCellAccessoryCheckmark}};
    for (const auto& c : cases) {
        auto cell = screen->makeTickCell("Add as new contact", c.ticked);
        ASSERT_TRUE(cell);
        // typeid of a reference to a polymorphic object names its real class, so the next line
        // would fail for any subclass, such as the action cell with its spinner.
        const UITableViewCell& made = *cell;
        EXPECT_EQ(typeid(made), typeid(UITableViewCell)) << "a plain cell";
        EXPECT_EQ(cell->text(), "Add as new contact");
        EXPECT_EQ(cell->accessoryType(), c.accessory) << c.ticked;
        EXPECT_EQ(cell->accessoryView(), nullptr);
        EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyle::None);
        cell->setHighlighted(true);
        EXPECT_FALSE(cell->showsSelectionColor()) << "neither highlights when tapped";
    }
}

TEST_F(ContactFixture, WorkersHandPushAndPopToTheMainThread) {
    auto other = makeTitled<ContactScreen>("Other");
    ASSERT_TRUE(other);
    // A lambda cannot capture a fixture member by name. The local copy also gives the worker its
    // own share in the screen.
    auto target = screen;
    NSThread::detach([target, other] {
        NSAutoreleasePool pool;
        // The last argument is false: the worker does not wait for the push, which is only queued
        // when the thread ends.
        performSelectorOnMainThread(target, &AbstractContactViewController::pushViewController,
                                    std::shared_ptr<UIViewController>(other), false);
    });
    // Runs the queued push on this, the main, thread. Without it the stack would still show the
    // root screen.
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
    EXPECT_EQ(navigation->topViewController(), other);
    EXPECT_EQ(navigation->lastTransition().kind, UINavigationController::Transition::Kind::Push);
    EXPECT_TRUE(navigation->lastTransition().animated);

    // The pushed screen takes itself off.
    NSThread::detach([other] {
        NSAutoreleasePool pool;
        performSelectorOnMainThread(other, &AbstractContactViewController::popViewController,
                                    false);
    });
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_EQ(navigation->lastTransition().kind, UINavigationController::Transition::Kind::Pop);
    EXPECT_TRUE(navigation->lastTransition().animated);
}

TEST_F(ContactFixture, AScreenTakesItselfOffNotTheScreenOnTopOfIt) {
    auto middle = makeTitled<ContactScreen>("Middle");
    auto top = makeTitled<ContactScreen>("Top");
    ASSERT_TRUE(middle && top);
    // The order matters: middle can push top only once it is on the stack itself and has a
    // navigation controller to push to.
    screen->pushViewController(middle);
    middle->pushViewController(top);
    // The stack goes from screen, middle, top to screen, top. Popping whatever is on top would
    // have removed the wrong screen.
    middle->popViewController();
    EXPECT_EQ(navigation->viewControllers(),
              (std::vector<std::shared_ptr<UIViewController>>{screen, top}));
    EXPECT_FALSE(middle->navigationController()) << "let go by the stack";
    EXPECT_EQ(navigation->lastTransition().to.lock(), top) << "no transition away from the top";
    screen->popViewController();
    EXPECT_EQ(navigation->viewControllers().size(), 2u) << "the root is never taken off";
}

TEST_F(ContactFixture, PersonViewAnswerPopsOnceAndRefuses) {
    auto personView = alloc<ABPersonViewController>();
    ASSERT_TRUE(personView->init());
    personView->setPersonViewDelegate(screen);
    screen->pushViewController(personView);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);

    // The delegate method is called directly, with no person at all: the answer does not depend on
    // the detail. False tells the person view not to carry out the default action.
    EXPECT_FALSE(screen->personViewControllerShouldPerformDefaultActionForPerson(
        personView, nullptr, kABPersonFirstNameProperty, kABMultiValueInvalidIdentifier));
    ASSERT_EQ(navigation->viewControllers().size(), 1u) << "one pop";
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_EQ(navigation->lastTransition().kind, UINavigationController::Transition::Kind::Pop);
    EXPECT_TRUE(navigation->lastTransition().animated);

    // A person view that is not on a stack is only refused.
    EXPECT_FALSE(screen->personViewControllerShouldPerformDefaultActionForPerson(
        personView, nullptr, kABPersonFirstNameProperty, kABMultiValueInvalidIdentifier));
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(ContactFixture, TappingAnyDetailReturnsToTheScreenAndOpensNothing) {
    auto opener = std::make_shared<CountingOpener>();
    UIApplication::setURLOpener(opener);
    auto person = personWithDetails();
    ASSERT_TRUE(person);
    auto personView = alloc<ABPersonViewController>();
    ASSERT_TRUE(personView->init());
    personView->setDisplayedPerson(person);
    personView->setAllowsEditing(false);
    personView->setPersonViewDelegate(screen);

    // The stack shown in a window, so that a pushed person view appears and shows its details.
    auto window = UIMakeView<UIWindow>(CGRectMake(0, 0, 320, 480));
    window->addSubview(navigation->view());

    // Collects the rows that would open a URL if the kit were left to act, since only these can
    // show that the delegate prevented it.
    std::vector<NSIndexPath> details;
    const auto sections = personView->sections();
    for (size_t s = 0; s < sections.size(); ++s) {
        for (size_t r = 0; r < sections[s].details.size(); ++r) {
            const auto& detail = sections[s].details[r];
            if (ABPersonViewController::defaultActionURL(person, detail.property,
                                                         detail.identifier))
                details.push_back(NSIndexPath::indexPathForRow(static_cast<NSInteger>(r),
                                                               static_cast<NSInteger>(s)));
        }
    }
    ASSERT_EQ(details.size(), 2u) << "the number and the address";
    for (const auto& path : details) {
        // The same person view is pushed anew in each round, which works only because the round
        // before took it off the stack.
        screen->pushViewController(personView);
        ASSERT_EQ(navigation->topViewController(), personView);
        // selectDetail takes the path of a real tap and asks the delegate, so the pop checked
        // below has already happened when it returns.
        EXPECT_FALSE(personView->selectDetail(path));
        EXPECT_EQ(navigation->viewControllers().size(), 1u) << "one pop";
        EXPECT_EQ(navigation->topViewController(), screen);
        EXPECT_TRUE(navigation->lastTransition().animated);
    }
    EXPECT_EQ(opener->opened, 0) << "nothing dialled or mailed";
    // The opener is shared by the whole application; left in place, it would receive the URLs of
    // later tests.
    UIApplication::setURLOpener(nullptr);
    navigation->view()->removeFromSuperview();
}
