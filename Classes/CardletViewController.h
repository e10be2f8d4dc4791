#pragma once
// The main screen: where sending begins (the people picker), the about page, and how many
// contacts have been sent and received.
#include <memory>

#include "AddressBookUI/ABPeoplePickerNavigationController.h"
#include "AddressBookUI/ABPersonViewController.h"
#include "kit/MySimpleSectionTableViewController.h"

// Row tags of the main screen.
inline constexpr NSInteger kChooseContactRowTag = 1;
inline constexpr NSInteger kAboutRowTag = 2;

class CardletViewController : public MySimpleSectionTableViewController,
                              public ABPeoplePickerNavigationControllerDelegate,
                              public ABPersonViewControllerDelegate {
  public:
    CardletViewController() = default;

    // The kit's initialisation, then a "Back" button for the screens pushed on top, and
    // "Settings" on the right, which leaves the rows where they are.
    bool init() override;
    // "Settings": pushes the settings screen.
    void doRightNavButton() override;

    // Opens the people picker over this screen, with its own address book.
    void doShareContacts();

    // People-picker answers: a pick dismisses the picker and pushes the choose-details screen;
    // the person's own details are never shown.
    bool peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(
        const std::shared_ptr<ABPeoplePickerNavigationController>& peoplePicker,
        const ABRecordRef& person) override;
    bool peoplePickerNavigationControllerShouldContinueAfterSelectingPersonProperty(
        const std::shared_ptr<ABPeoplePickerNavigationController>& peoplePicker,
        const ABRecordRef& person, ABPropertyID property,
        ABMultiValueIdentifier identifier) override;
    void peoplePickerNavigationControllerDidCancel(
        const std::shared_ptr<ABPeoplePickerNavigationController>& peoplePicker) override;
    bool personViewControllerShouldPerformDefaultActionForPerson(
        const std::shared_ptr<ABPersonViewController>& personViewController,
        const ABRecordRef& person, ABPropertyID property,
        ABMultiValueIdentifier identifier) override;

    std::shared_ptr<UITableView> createTable() override;
    void reloadData() override;
    void tableCellSelected(const std::shared_ptr<UITableViewCell>& cell, NSUInteger row) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;
};
