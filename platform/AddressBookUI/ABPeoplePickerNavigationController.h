#pragma once
// The people picker: a navigation stack, shown modally, whose root lists the people of its address
// book sorted by composite name (people without one last, as "No Name"), with "Cancel" on the
// right. A tap on a person asks the delegate (not owned)
// peoplePickerNavigationController:shouldContinueAfterSelectingPerson:; only a YES shows the
// person's own details inside the picker, where a tap on a detail asks
// ...shouldContinueAfterSelectingPerson:property:identifier: (a YES performs the detail's default
// action). "Cancel" tells the delegate peoplePickerNavigationControllerDidCancel:; without a
// delegate the picker dismisses itself.
#include <memory>
#include <vector>

#include "AddressBook/ABAddressBook.h"
#include "AddressBookUI/ABPersonViewController.h"
#include "UIKit/UINavigationController.h"

class ABPeoplePickerNavigationController;

class ABPeoplePickerNavigationControllerDelegate {
  public:
    virtual ~ABPeoplePickerNavigationControllerDelegate() = default;
    // peoplePickerNavigationController:shouldContinueAfterSelectingPerson:
    virtual bool peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(
        const std::shared_ptr<ABPeoplePickerNavigationController>& peoplePicker,
        const ABRecordRef& person) = 0;
    // peoplePickerNavigationController:shouldContinueAfterSelectingPerson:property:identifier:
    virtual bool peoplePickerNavigationControllerShouldContinueAfterSelectingPersonProperty(
        const std::shared_ptr<ABPeoplePickerNavigationController>& peoplePicker,
        const ABRecordRef& person, ABPropertyID property, ABMultiValueIdentifier identifier) = 0;
    // peoplePickerNavigationControllerDidCancel:
    virtual void peoplePickerNavigationControllerDidCancel(
        const std::shared_ptr<ABPeoplePickerNavigationController>& peoplePicker) = 0;
};

class ABPeoplePickerNavigationController : public UINavigationController {
  public:
    // Makes the list screen and the stack with it as root.
    bool init() override;

    // The picker owns the address book.
    const ABAddressBookRef& addressBook() const { return addressBook_; }
    void setAddressBook(ABAddressBookRef addressBook);
    std::shared_ptr<ABPeoplePickerNavigationControllerDelegate> peoplePickerDelegate() const {
        return delegate_.lock();
    }
    void setPeoplePickerDelegate(
        const std::shared_ptr<ABPeoplePickerNavigationControllerDelegate>& delegate) {
        delegate_ = delegate;
    }

    // The people listed, in the list's order (read from the address book when the list appears).
    const std::vector<ABRecordRef>& people() const;
    // The list's table (loads its view).
    std::shared_ptr<UITableView> peopleTable();

    // The user's steps: a person of the list by row; "Cancel". selectPerson answers whether the
    // person's details were shown.
    bool selectPersonAtRow(NSInteger row);
    void cancel();

  private:
    class ListController;
    std::shared_ptr<ListController> list_;
    ABAddressBookRef addressBook_;
    std::weak_ptr<ABPeoplePickerNavigationControllerDelegate> delegate_;
};
