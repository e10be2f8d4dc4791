#pragma once
// The people picker: a navigation stack, shown modally, whose root lists the people of its address
// book sorted by composite name (people without one last, as "No Name"), in sections by initial
// letter (A to Z, then "#") with a letter index down the right, a search field above that filters
// by name, organisation, email and phone as the user types (ABPeoplePickerFilter.h), and, for an
// empty book, a page saying so and how to fill it; "Cancel" on the right. Only identifiers and
// names are read to show the list (ABAddressBookCopyPeopleList); a person's record is read when
// the person is chosen. A tap on a person asks the delegate (not owned)
// peoplePickerNavigationController:shouldContinueAfterSelectingPerson:; only a YES shows the
// person's own details inside the picker, where a tap on a detail asks
// ...shouldContinueAfterSelectingPerson:property:identifier: (a YES performs the detail's default
// action). "Cancel" tells the delegate peoplePickerNavigationControllerDidCancel:; without a
// delegate the picker dismisses itself.
#include <memory>
#include <vector>

#include "AddressBook/ABAddressBook.h"
#include "AddressBookUI/ABPersonViewController.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UINavigationController.h"

class ABPeoplePickerNavigationController;
class UISearchBar;

// The empty state's texts: a book without anyone, and a search that leaves nobody.
inline constexpr const char* kABPeoplePickerEmptyTitle = "No Contacts";
inline constexpr const char* kABPeoplePickerEmptyMessage =
    "The address book is empty. Import contacts from a .vcf file (open the file with Cardlet, or "
    "run \"cardlet import FILE.vcf\"), or choose another address book.";
inline constexpr const char* kABPeoplePickerNoResultsTitle = "No Results";
inline constexpr const char* kABPeoplePickerNoResultsMessage =
    "Nobody in the address book matches the search.";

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
    // people() reads every record and is for callers that need them all; the list itself holds
    // only identifiers and names.
    const std::vector<ABRecordRef>& people() const;
    const ABPeopleList& peopleList() const;
    // What the rows show now (after the search), in order, and the sections' titles.
    std::vector<std::string> shownNames();
    std::vector<std::string> sectionTitles();
    // The search field above the list (loads the view), and the empty state's page.
    std::shared_ptr<UISearchBar> searchBar();
    bool isShowingEmptyState();
    std::string emptyStateText();
    // The list's table (loads its view).
    std::shared_ptr<UITableView> peopleTable();

    // The user's steps: a person by position in the whole list (peopleList's order); "Cancel".
    // selectPerson answers whether the person's details were shown.
    bool selectPersonAtRow(NSInteger row);
    void cancel();

    // Another program changed the address book (the desktop's book view says so): the list is
    // read again, at once when it is on screen, else when it next appears.
    void addressBookChangedElsewhere(const NSNotificationRef& notification);

  private:
    class ListController;
    std::shared_ptr<ListController> list_;
    ABAddressBookRef addressBook_;
    std::weak_ptr<ABPeoplePickerNavigationControllerDelegate> delegate_;
};
