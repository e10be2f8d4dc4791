/*
 * Runs the people picker: a navigation stack whose root screen lists an address book's people and
 * leads on to one person's details. The root screen fills parallel vectors of records and names
 * from the picker's book, and a stale flag lets a change of book wait until the rows are needed. A
 * tap goes from the table through the list to the picker, which asks its delegate and then pushes
 * a details screen whose own question leads back to that delegate. init must run first, since it
 * makes the list.
 */
#include "AddressBookUI/ABPeoplePickerNavigationController.h"

#include <algorithm>
#include <cctype>

#include "Foundation/NSRunLoop.h"
#include "UIKit/UIBarButtonItem.h"

namespace {
const char* const kPersonCellIdentifier = "ABPeoplePickerPerson";

// Lowers the text byte by byte to make a sort key, so "BOB" gives "bob". The cast to unsigned char
// is needed because tolower is undefined for most negative values, which UTF-8 bytes can be where
// char is signed.
std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
}  // namespace

// The list of people: the picker's root screen.
class ABPeoplePickerNavigationController::ListController : public UIViewController,
                                                           public UITableViewDataSource,
                                                           public UITableViewDelegate {
  public:
    // Weak because the picker owns this list; a strong reference back would keep both alive for
    // ever.
    std::weak_ptr<ABPeoplePickerNavigationController> picker;
    std::vector<ABRecordRef> people;
    std::vector<std::optional<std::string>> names;
    std::shared_ptr<UITableView> table;
    bool stale = true;

    bool init() override {
        if (!UIViewController::init())
            return false;
        setTitle("All Contacts");
        return true;
    }

    // Reads the book's people, sorted by composite name without regard to letter case; people
    // without a name come last. Records of equal names keep the book's order.
    void reloadPeople() {
        stale = false;
        auto owner = picker.lock();
        auto all = owner && owner->addressBook()
                       ? ABAddressBookCopyArrayOfAllPeople(owner->addressBook())
                       : std::vector<ABRecordRef>();
        struct Entry {
            ABRecordRef person;
            std::optional<std::string> name;
            std::string key;
        };
        std::vector<Entry> entries;
        entries.reserve(all.size());
        for (auto& person : all) {
            auto name = ABRecordCopyCompositeName(person);
            std::string key = name ? folded(*name) : std::string();
            entries.push_back({std::move(person), std::move(name), std::move(key)});
        }
        // Named people go before nameless ones, then the folded key decides, then the name as
        // written. "bob" and "Bob" share a key, so the last step puts "Bob" first, as 'B' is 66
        // and 'b' is 98.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (a.name.has_value() != b.name.has_value())
                return a.name.has_value();
            if (a.key != b.key)
                return a.key < b.key;
            return a.name.value_or("") < b.name.value_or("");
        });
        people.clear();
        names.clear();
        for (auto& e : entries) {
            people.push_back(std::move(e.person));
            names.push_back(std::move(e.name));
        }
    }

    void loadView() override {
        table = std::make_shared<UITableView>();
        (void)table->initWithFrame(CGRectMake(0, 0, 320, 416), UITableViewStyle::Plain);
        auto self = this->self<ListController>();
        table->setDataSource(self);
        table->setDelegate(self);
        setView(table);
    }

    void viewWillAppear(bool animated) override {
        UIViewController::viewWillAppear(animated);
        reloadPeople();
        table->reloadData();
    }

    NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger) override {
        // The table may ask for its rows before the list has been read; filling it here keeps the
        // count and the later name lookups in step.
        if (stale)
            reloadPeople();
        return static_cast<NSInteger>(people.size());
    }

    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) override {
        auto cell = tableView.dequeueReusableCellWithIdentifier(kPersonCellIdentifier);
        if (!cell)
            cell = UIMakeTableViewCell(std::string(kPersonCellIdentifier));
        // Unchecked index: it holds only while the table's rows match the current vectors, so
        // reloadData must follow a reload of a visible list.
        const auto& name = names[static_cast<size_t>(indexPath.row)];
        cell->setText(name ? *name : "No Name");
        return cell;
    }

    void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) override {
        if (auto owner = picker.lock())
            owner->selectPersonAtRow(indexPath.row);
    }
};

bool ABPeoplePickerNavigationController::init() {
    auto list = std::make_shared<ListController>();
    if (!list->init())
        return false;
    auto self = this->self<ABPeoplePickerNavigationController>();
    list->picker = self;
    list->navigationItem()->setRightBarButtonItem(
        UIMakeBarButtonItem("Cancel", UIBarButtonItemStyle::Plain,
                            UIAction::make(self, &ABPeoplePickerNavigationController::cancel)));
    list_ = list;
    return initWithRootViewController(list);
}

void ABPeoplePickerNavigationController::setAddressBook(ABAddressBookRef addressBook) {
    addressBook_ = std::move(addressBook);
    if (!list_)
        return;
    // Off screen the new book is only marked; the next row count, people() call or appearance
    // reads it. On screen the list is reread and redrawn at once.
    list_->stale = true;
    if (list_->isViewLoaded() && list_->isShown()) {
        list_->reloadPeople();
        list_->table->reloadData();
    }
}

// The reference points into the list's own vector, so its contents change with the next reload;
// copy what must outlast one.
const std::vector<ABRecordRef>& ABPeoplePickerNavigationController::people() const {
    static const std::vector<ABRecordRef> none;
    if (!list_)
        return none;
    if (list_->stale)
        list_->reloadPeople();
    return list_->people;
}

std::shared_ptr<UITableView> ABPeoplePickerNavigationController::peopleTable() {
    if (!list_)
        return nullptr;
    list_->view();
    return list_->table;
}

bool ABPeoplePickerNavigationController::selectPersonAtRow(NSInteger row) {
    NSAssertMainThread();
    auto keep = self<ABPeoplePickerNavigationController>();
    const auto& all = people();
    if (row < 0 || static_cast<size_t>(row) >= all.size())
        return false;
    // A copy, since the delegate may set another book during the call, and the reload would clear
    // the vector behind all.
    ABRecordRef person = all[static_cast<size_t>(row)];
    if (auto delegate = peoplePickerDelegate()) {
        if (!delegate->peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(keep,
                                                                                          person)) {
            return false;
        }
    }
    auto details = std::make_shared<ABPersonViewController>();
    if (!details->init())
        return false;
    details->setDisplayedPerson(person);
    details->setAllowsEditing(false);
    // The details screen stores this question and the picker's stack holds that screen, so a
    // strong pointer would close a ring. Once the picker has gone, the answer is no.
    std::weak_ptr<ABPeoplePickerNavigationController> weak = keep;
    details->setPickerQuestion([weak](const ABRecordRef& shown, ABPropertyID property,
                                      ABMultiValueIdentifier identifier) {
        auto picker = weak.lock();
        if (!picker)
            return false;
        auto delegate = picker->peoplePickerDelegate();
        return !delegate ||
               delegate->peoplePickerNavigationControllerShouldContinueAfterSelectingPersonProperty(
                   picker, shown, property, identifier);
    });
    pushViewController(details, true);
    return true;
}

void ABPeoplePickerNavigationController::cancel() {
    NSAssertMainThread();
    auto keep = self<ABPeoplePickerNavigationController>();
    // With a delegate, nothing here dismisses the picker; that is left to the delegate. keep holds
    // the picker alive should the delegate drop it during the call.
    if (auto delegate = peoplePickerDelegate()) {
        delegate->peoplePickerNavigationControllerDidCancel(keep);
    } else {
        dismissModalViewControllerAnimated(true);
    }
}
