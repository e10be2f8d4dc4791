/*
 * Builds the main screen's rows and routes what the user taps. Choosing a contact opens the people
 * picker over this screen; the picker's answer comes back through the delegate methods, which
 * close it and, for a picked person, push the screen where details are chosen. Settings and the
 * about page are pushed on the same navigation stack. The sent and received counts are read from
 * user defaults whenever the rows are rebuilt.
 */
#include "Classes/CardletViewController.h"

#include <string>

#include "AddressBook/ABAddressBook.h"
#include "Classes/ChoosePropertiesViewController.h"
#include "Classes/ReceiveContactViewController.h"
#include "Classes/SettingsViewController.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationController.h"
#include "kit/MyWebViewController.h"

namespace {

constexpr const char* kStatisticsFooter =
    "Choose a contact to send an email containing their details. If the receiver has Cardlet they "
    "can import the contact on their device, otherwise they can download a vCard or read the "
    "details in the email.";

}  // namespace

bool CardletViewController::init() {
    // The base initialisation comes first, and if it fails the navigation item is left alone.
    if (!MySimpleSectionTableViewController::init())
        return false;
    navigationItem()->setBackBarButtonItem(UIMakeBarButtonItem("Back", UIBarButtonItemStylePlain));
    setRightNavButton("Settings", UIBarButtonItemStyle::Plain);
    return true;
}

void CardletViewController::doRightNavButton() {
    CardletShowSettings(navigationController());
}

void CardletViewController::doShareContacts() {
    CFErrorRef error;
    ABAddressBookRef book = ABAddressBookCreate(&error);
    if (!book) {
        // Without a store the picker would be empty; say why in the log, as the picker shows
        // nobody to pick.
        NSLog("the address book could not be opened: " + CFErrorCopyDescription(error));
    }
    // The picker is shown even when the book could not be opened. Its book and delegate are set
    // before it is presented, so it never appears without someone to receive the pick.
    auto picker = alloc<ABPeoplePickerNavigationController>();
    if (!picker->init())
        return;
    picker->setAddressBook(book);
    picker->setPeoplePickerDelegate(self<CardletViewController>());
    presentModalViewController(picker, true);
}

bool CardletViewController::peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(
    const std::shared_ptr<ABPeoplePickerNavigationController>& /*peoplePicker*/,
    const ABRecordRef& person) {
    // The picker closes first, since the next screen goes on this controller's stack and not the
    // picker's. If the new screen refuses the person, the user is simply back on the main screen.
    dismissModalViewControllerAnimated(true);
    auto screen = alloc<ChoosePropertiesViewController>();
    if (screen->initWithPerson(person)) {
        if (auto stack = navigationController())
            stack->pushViewController(screen, true);
    }
    // False tells the picker not to go on to the person's details.
    return false;
}

bool CardletViewController::
    peoplePickerNavigationControllerShouldContinueAfterSelectingPersonProperty(
        const std::shared_ptr<ABPeoplePickerNavigationController>& /*peoplePicker*/,
        const ABRecordRef& /*person*/, ABPropertyID /*property*/,
        ABMultiValueIdentifier /*identifier*/) {
    // Nothing is pushed here: choosing a single detail only closes the picker.
    dismissModalViewControllerAnimated(true);
    return false;
}

void CardletViewController::peoplePickerNavigationControllerDidCancel(
    const std::shared_ptr<ABPeoplePickerNavigationController>& /*peoplePicker*/) {
    dismissModalViewControllerAnimated(true);
}

bool CardletViewController::personViewControllerShouldPerformDefaultActionForPerson(
    const std::shared_ptr<ABPersonViewController>& /*personViewController*/,
    const ABRecordRef& /*person*/, ABPropertyID /*property*/,
    ABMultiValueIdentifier /*identifier*/) {
    // False declines the usual action for a tapped detail, such as starting a call.
    return false;
}

std::shared_ptr<UITableView> CardletViewController::createTable() {
    return MyTableViewController::createTable(UITableViewStyleGrouped);
}

void CardletViewController::reloadData() {
    // Rows are added, not replaced, so without this each reload would repeat them all.
    clear();
    addSection("Send contact details by email");
    // The tag ties the row to its action in tableCellSelected, so rows can change places without
    // that method changing.
    addRow(tableViewCellWithTitle("Choose Contact", UIImage::imageNamed("person.png"), true,
                                  kChooseContactRowTag));
    addSection(std::nullopt);
    addRow(tableViewCellWithTitle("About Cardlet", UIImage::imageNamed("info.png"), true,
                                  kAboutRowTag));
    addSection("Statistics", kStatisticsFooter);
    // Read anew at each reload; a count that changes while the screen is up shows only after the
    // next one.
    auto defaults = NSUserDefaults::standardUserDefaults();
    // std::to_string: decimal, a minus sign when negative, no grouping.
    addRow(tableViewCellWithTitle(
        "Contacts sent", std::optional(std::to_string(defaults->integerForKey(kSentCountKey)))));
    addRow(tableViewCellWithTitle(
        "Contacts received",
        std::optional(std::to_string(defaults->integerForKey(kReceivedCountKey)))));
}

void CardletViewController::tableCellSelected(const std::shared_ptr<UITableViewCell>& cell,
                                              NSUInteger /*row*/) {
    if (!cell)
        return;
    switch (cell->tag()) {
        case kChooseContactRowTag:
            doShareContacts();
            break;
        // The braces give the variable its own scope; without them the jump to default would cross
        // its initialisation, which C++ rejects.
        case kAboutRowTag: {
            auto about = alloc<MyWebViewController>();
            if (about->initWithBundleHtml("about.html", "About Cardlet")) {
                if (auto stack = navigationController())
                    stack->pushViewController(about, true);
            }
            break;
        }
        default:
            break;
    }
}

bool CardletViewController::shouldAutorotateToInterfaceOrientation(
    UIInterfaceOrientation orientation) {
    // Upside-down portrait is refused along with both landscapes.
    return orientation == UIInterfaceOrientation::Portrait;
}
