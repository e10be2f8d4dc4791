/*
 * Shows the people of an address book as a searchable table and leads from a chosen person to the
 * details screen. The list controller reads identifiers and names into one list, and regroup()
 * sorts positions in that list into lettered sections, which the table's callbacks then read. A
 * change of the book marks the list stale, and the next reader loads it again; a change of the
 * query only regroups. The picker holds the list controller strongly and is held weakly in return,
 * so the list reaches the book and the selection step only while the picker lives.
 */
#include "AddressBookUI/ABPeoplePickerNavigationController.h"

#include <algorithm>
#include <array>

#include "AddressBook/ABDefaultStore.h"
#include "AddressBookUI/ABPeoplePickerFilter.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UILabel.h"
#include "UIKit/UISearchBar.h"

namespace {
const char* const kPersonCellIdentifier = "ABPeoplePickerPerson";
constexpr CGFloat kEmptyInset = 24;
}  // namespace

// The list screen's view: the search bar on top, the table below it, and in place of the table
// the empty state when there is nobody to show.
class PickerListView : public UIView {
  public:
    std::shared_ptr<UISearchBar> searchBar;
    std::shared_ptr<UITableView> table;
    std::shared_ptr<UIView> empty;
    std::shared_ptr<UILabel> emptyTitle;
    std::shared_ptr<UILabel> emptyMessage;

    // Gives the table and the empty page the same frame, since only one of them is visible at a
    // time. It must run again whenever the empty page's texts change, because their heights set
    // the positions.
    void layoutSubviews() override {
        const CGRect b = bounds();
        searchBar->setFrame(CGRectMake(0, 0, b.size.width, UISearchBar::kHeight));
        const CGRect below = CGRectMake(0, UISearchBar::kHeight, b.size.width,
                                        std::max(0.0, b.size.height - UISearchBar::kHeight));
        table->setFrame(below);
        empty->setFrame(below);
        // The text column is capped for wide windows: 320 points give 320 - 48 = 272 with 24 left
        // on each side, while 800 points give 480 - 48 = 432, centred with 184 on each side.
        const CGFloat width = std::max(1.0, std::min(below.size.width, 480.0) - 2 * kEmptyInset);
        const CGFloat left = (below.size.width - width) / 2;
        const CGFloat titleHeight = emptyTitle->sizeThatFits({width, 0}).height;
        const CGFloat messageHeight = emptyMessage->sizeThatFits({width, 0}).height;
        // Puts a third of the spare height above the texts, but at least the inset: with 400
        // points, a title of 24 and a message of 64, (400 - 24 - 12 - 64) / 3 = 100.
        const CGFloat top =
            std::max(kEmptyInset, (below.size.height - titleHeight - 12 - messageHeight) / 3);
        emptyTitle->setFrame(CGRectMake(left, top, width, titleHeight));
        emptyMessage->setFrame(CGRectMake(left, top + titleHeight + 12, width, messageHeight));
    }
};

// The list of people: the picker's root screen. It holds only what the rows show (identifiers
// and names, ABPeopleList) and reads a person's record when the person is chosen; the search
// fields are read at the first search.
class ABPeoplePickerNavigationController::ListController : public UIViewController,
                                                           public UITableViewDataSource,
                                                           public UITableViewDelegate {
  public:
    // One lettered group of rows. The rows are positions in the whole list, not copies of the
    // names, so they are valid only for the list they were made from; regroup() must follow each
    // reload.
    struct Section {
        std::string title;
        std::vector<uint32_t> rows;  // positions in the list
    };

    // Weak, because the picker owns this controller; a strong pointer back would keep both alive
    // for good.
    std::weak_ptr<ABPeoplePickerNavigationController> picker;
    ABPeopleList list;
    // Indexed by the same positions as the list, so it must be dropped whenever the list is read
    // again.
    std::optional<ABPeopleSearchFields> fields;
    std::vector<Section> sections;
    // Survives a reload: regroup() applies it again to the new people.
    std::string query;
    std::shared_ptr<PickerListView> container;
    std::shared_ptr<UITableView> table;
    // Records already read for people(), in the list's order.
    std::vector<ABRecordRef> people;
    // Tells records not yet read from a book that has none, since people is empty in both cases.
    bool peopleRead = false;
    // Starts true, so the first caller that needs the people loads them even before the screen has
    // appeared.
    bool stale = true;

    bool init() override {
        if (!UIViewController::init())
            return false;
        setTitle("All Contacts");
        return true;
    }

    // Null when the picker is gone or has no address book; callers have to allow for both.
    ABAddressBookRef book() const {
        auto owner = picker.lock();
        return owner ? owner->addressBook() : nullptr;
    }

    // The people may have changed: read again at once when on screen, else when next shown.
    void listChanged() {
        // Set before anything else, so that a list which is off screen is read by whoever asks
        // next: the table, peopleList(), shownNames() or the screen appearing.
        stale = true;
        if (isViewLoaded() && isShown()) {
            reloadPeople();
            table->reloadData();
        }
        showEmptyState();
    }

    // Replaces the list and everything derived from it: the records, the search fields and the
    // sections. Positions and references handed out earlier no longer hold afterwards. It does not
    // tell the table, so a caller with a visible table must call reloadData() next.
    void reloadPeople() {
        // Cleared even if the read below fails. A failure then leaves an empty list that is not
        // read again at each table callback, but only after the next change or when the screen
        // appears.
        stale = false;
        peopleRead = false;
        people.clear();
        fields.reset();
        CFErrorRef error;
        if (auto shown = book(); !shown || !ABAddressBookCopyPeopleList(shown, list, &error)) {
            // A missing book is an ordinary state and is not logged; only a failed read of an
            // existing book is.
            if (shown)
                NSLog("People picker: " + CFErrorCopyDescription(error));
            list.clear();
        }
        regroup();
    }

    // The search fields, read once per list and checked to be of the same people.
    const ABPeopleSearchFields* searchFields() {
        if (fields)
            return &*fields;
        ABPeopleSearchFields read;
        if (!ABAddressBookCopyPeopleSearchFields(book(), read, nullptr))
            return nullptr;
        // List and fields come from two separate reads, and regroup() pairs them by position
        // alone. One person added or removed in between would shift the rest and match people by
        // somebody else's email, so every identifier is compared.
        bool same = read.size() == list.size();
        for (size_t i = 0; same && i < list.size(); ++i)
            same = read.ids[i] == list.idAt(i);
        if (!same)
            return nullptr;  // the book changed in between: names only until the next load
        // Kept only after the check. A failed or differing read is not remembered, so the next
        // regroup with a query tries again.
        fields = std::move(read);
        return &*fields;
    }

    // The sections of the people the search leaves: A to Z, then "#", each in the list's order.
    void regroup() {
        // With an empty query the fields are not read at all, which keeps the plain list down to
        // identifiers and names.
        const ABPeopleSearchFields* searched = query.empty() ? nullptr : searchFields();
        // Buckets 0 to 25 stand for A to Z and 26 for "#". For the names "Anna", "42 Club" and
        // "Bob" at positions 0, 1 and 2, bucket 0 gets 0, bucket 26 gets 1 and bucket 1 gets 2, so
        // the sections come out as A, B, "#".
        std::array<std::vector<uint32_t>, 27> buckets;
        for (size_t i = 0; i < list.size(); ++i) {
            const auto name = list.nameAt(i);
            // Without search fields the match falls back to the name alone, and a person without a
            // name is then not found by any word.
            if (!query.empty() &&
                !ABPeoplePickerMatches(query, name, searched ? searched->at(i) : ""))
                continue;
            const std::string title = ABPeoplePickerSectionTitle(name);
            buckets[title == "#" ? 26 : static_cast<size_t>(title[0] - 'A')].push_back(
                static_cast<uint32_t>(i));
        }
        sections.clear();
        for (size_t b = 0; b < buckets.size(); ++b) {
            // Letters without people make no section, so a section's number is not its letter's
            // number.
            if (buckets[b].empty())
                continue;
            sections.push_back({b == 26 ? "#" : std::string(1, static_cast<char>('A' + b)),
                                std::move(buckets[b])});
        }
        showEmptyState();
    }

    // Chooses between the table and the empty page from the list and the sections as they are now.
    // Without a view there is nothing to set; loadView() calls this again once the view exists.
    void showEmptyState() {
        if (!container)
            return;
        const bool nobody = list.empty();
        // An empty book and a search without a match differ in the list, not in the sections,
        // which are empty in both cases.
        const bool noMatch = !nobody && sections.empty();
        container->empty->setHidden(!nobody && !noMatch);
        container->table->setHidden(nobody || noMatch);
        // The search bar stays when a search finds nobody, or the user could not change the query
        // that emptied the list.
        container->searchBar->setHidden(nobody);
        container->emptyTitle->setText(nobody ? kABPeoplePickerEmptyTitle
                                              : kABPeoplePickerNoResultsTitle);
        container->emptyMessage->setText(nobody ? kABPeoplePickerEmptyMessage
                                                : kABPeoplePickerNoResultsMessage);
        // The new texts may wrap to other heights, so the page has to be laid out again.
        container->setNeedsLayout();
    }

    void setQuery(const std::string& text) {
        // The same text again changes nothing, so the table keeps its scroll position.
        if (text == query)
            return;
        query = text;
        regroup();
        if (table) {
            table->reloadData();
            // Back to the top, since the old offset belonged to rows that may be filtered out now.
            table->setContentOffset({0, 0}, false);
        }
    }

    void loadView() override {
        container = UIMakeView<PickerListView>(CGRectMake(0, 0, 320, 436));
        container->setBackgroundColor(UIColor::whiteColor());
        container->searchBar = UIMakeView<UISearchBar>();
        container->searchBar->setPlaceholder("Search");
        // The search bar belongs to this controller's own view, so a strong pointer in its
        // callback would form a cycle.
        std::weak_ptr<ListController> weak = self<ListController>();
        container->searchBar->setTextDidChange([weak](const std::string& text) {
            if (auto strong = weak.lock())
                strong->setQuery(text);
        });
        table = std::make_shared<UITableView>();
        (void)table->initWithFrame(CGRectZero, UITableViewStyle::Plain);
        auto self = this->self<ListController>();
        table->setDataSource(self);
        table->setDelegate(self);
        container->table = table;
        container->empty = UIMakeView<UIView>();
        container->empty->setBackgroundColor(UIColor::whiteColor());
        container->emptyTitle = UIMakeView<UILabel>();
        container->emptyTitle->setFont(UIFont::boldSystemFontOfSize(20));
        container->emptyTitle->setTextAlignment(UITextAlignment::Center);
        container->emptyTitle->setNumberOfLines(0);
        container->emptyMessage = UIMakeView<UILabel>();
        container->emptyMessage->setFont(UIFont::systemFontOfSize(15));
        container->emptyMessage->setTextColor(UIColor::tableHeaderTextColor());
        container->emptyMessage->setTextAlignment(UITextAlignment::Center);
        container->emptyMessage->setNumberOfLines(0);
        container->empty->addSubview(container->emptyTitle);
        container->empty->addSubview(container->emptyMessage);
        container->addSubview(table);
        container->addSubview(container->empty);
        container->addSubview(container->searchBar);
        setView(container);
        // Comes last, because it sets texts and visibility on the views made above.
        showEmptyState();
    }

    // Reads the people again at each appearance, stale or not, so changes made while another
    // screen was on top show up. The sections must be rebuilt before the table is told to reload.
    void viewWillAppear(bool animated) override {
        UIViewController::viewWillAppear(animated);
        reloadPeople();
        table->reloadData();
    }

    // The table may ask before the screen has appeared, or after a change while it was hidden, so
    // the count loads a stale list first. The row count does the same, since the two must describe
    // the same people.
    NSInteger numberOfSectionsInTableView(UITableView&) override {
        if (stale)
            reloadPeople();
        return static_cast<NSInteger>(sections.size());
    }

    NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger section) override {
        if (stale)
            reloadPeople();
        if (section < 0 || static_cast<size_t>(section) >= sections.size())
            return 0;
        return static_cast<NSInteger>(sections[static_cast<size_t>(section)].rows.size());
    }

    std::optional<std::string> tableViewTitleForHeaderInSection(UITableView&,
                                                                NSInteger section) override {
        if (section < 0 || static_cast<size_t>(section) >= sections.size())
            return std::nullopt;
        return sections[static_cast<size_t>(section)].title;
    }

    // One index entry for each section, in the same order, so entry i leads to section i.
    std::vector<std::string> sectionIndexTitlesForTableView(UITableView&) override {
        std::vector<std::string> titles;
        for (const Section& section : sections)
            titles.push_back(section.title);
        return titles;
    }

    // Turns a place in the filtered table into a position in the whole list, or nothing if the
    // path is out of range. With the sections A {0, 1} and C {3}, section 1 row 0 gives 3.
    std::optional<uint32_t> positionAt(const NSIndexPath& indexPath) const {
        if (indexPath.section < 0 || static_cast<size_t>(indexPath.section) >= sections.size())
            return std::nullopt;
        const auto& rows = sections[static_cast<size_t>(indexPath.section)].rows;
        if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= rows.size())
            return std::nullopt;
        return rows[static_cast<size_t>(indexPath.row)];
    }

    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) override {
        auto cell = tableView.dequeueReusableCellWithIdentifier(kPersonCellIdentifier);
        if (!cell)
            cell = UIMakeTableViewCell(std::string(kPersonCellIdentifier));
        const auto position = positionAt(indexPath);
        const auto name = position ? list.nameAt(*position) : std::nullopt;
        // Set for every row, also without a name, because a reused cell still holds the text of
        // the row it showed before.
        cell->setText(name ? std::string(*name) : "No Name");
        return cell;
    }

    // Hands on the position in the whole list, not the visible row: under a search the first
    // visible row may be position 57, and selectPersonAtRow() counts in the whole list.
    void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) override {
        auto owner = picker.lock();
        if (auto position = positionAt(indexPath); owner && position)
            owner->selectPersonAtRow(static_cast<NSInteger>(*position));
    }

    // Every person's record in the list's order (only for callers that ask for all of them).
    const std::vector<ABRecordRef>& allPeople() {
        if (stale)
            reloadPeople();
        if (peopleRead)
            return people;
        // Set before the book is looked up, so a picker without a book also answers from the empty
        // result until the next reload.
        peopleRead = true;
        people.clear();
        auto shown = book();
        if (!shown)
            return people;
        // The list's own rule, so that positions in the list and here agree.
        std::vector<std::pair<ABRecordRef, std::optional<std::string>>> named;
        // Each name is composed once here rather than in every comparison of the sort.
        for (auto& record : ABAddressBookCopyArrayOfAllPeople(shown))
            named.emplace_back(record, ABRecordCopyCompositeName(record));
        std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
            return ABPeopleListOrderedBefore(a.second, ABRecordGetRecordID(a.first), b.second,
                                             ABRecordGetRecordID(b.first));
        });
        for (auto& entry : named)
            people.push_back(std::move(entry.first));
        return people;
    }

    // One person's record, read when chosen.
    ABRecordRef personAt(size_t position) {
        const ABRecordID id = list.idAt(position);
        if (id != kABRecordInvalidID) {
            if (auto person = ABAddressBookGetPersonWithRecordID(book(), id))
                return person;
        }
        const auto& all = allPeople();
        return position < all.size() ? all[position] : nullptr;
    }
};

// Sets up the list screen completely before the navigation stack gets it as root. If the list
// cannot be made, nothing has been registered yet and init simply fails.
bool ABPeoplePickerNavigationController::init() {
    auto list = std::make_shared<ListController>();
    if (!list->init())
        return false;
    auto self = this->self<ABPeoplePickerNavigationController>();
    list->picker = self;
    list->navigationItem()->setRightBarButtonItem(
        UIMakeBarButtonItem("Cancel", UIBarButtonItemStyle::Plain,
                            UIAction::make(self, &ABPeoplePickerNavigationController::cancel)));
    // Stored before the observer is added, since the notification handler reaches the list through
    // this field.
    list_ = list;
    NSNotificationCenter::defaultCenter()->addObserver(
        self, &ABPeoplePickerNavigationController::addressBookChangedElsewhere,
        kABAddressBookExternalChangeNotification, nullptr);
    return initWithRootViewController(list);
}

void ABPeoplePickerNavigationController::addressBookChangedElsewhere(const NSNotificationRef&) {
    if (list_)
        list_->listChanged();
}

// The new book goes in first: a list on screen reads it through book() during listChanged().
// Before init there is no list yet, and the book waits until the list is first read.
void ABPeoplePickerNavigationController::setAddressBook(ABAddressBookRef addressBook) {
    addressBook_ = std::move(addressBook);
    if (list_)
        list_->listChanged();
}

// The reference points into the list controller and its content is cleared by the next reload, so
// callers should copy what they want to keep. Without a list it refers to a static empty vector,
// as a reference has to point at something that outlives the call.
const std::vector<ABRecordRef>& ABPeoplePickerNavigationController::people() const {
    static const std::vector<ABRecordRef> none;
    if (!list_)
        return none;
    return list_->allPeople();
}

const ABPeopleList& ABPeoplePickerNavigationController::peopleList() const {
    static const ABPeopleList none;
    if (!list_)
        return none;
    // A const method can still load the list, because const covers the pointer list_ and not the
    // controller behind it.
    if (list_->stale)
        list_->reloadPeople();
    return list_->list;
}

// Follows the sections, so a search narrows it, and writes "No Name" just as the cells do; the two
// texts must stay the same.
std::vector<std::string> ABPeoplePickerNavigationController::shownNames() {
    std::vector<std::string> names;
    if (!list_)
        return names;
    if (list_->stale)
        list_->reloadPeople();
    for (const auto& section : list_->sections) {
        for (uint32_t position : section.rows) {
            const auto name = list_->list.nameAt(position);
            names.push_back(name ? std::string(*name) : "No Name");
        }
    }
    return names;
}

std::vector<std::string> ABPeoplePickerNavigationController::sectionTitles() {
    std::vector<std::string> titles;
    if (!list_)
        return titles;
    if (list_->stale)
        list_->reloadPeople();
    for (const auto& section : list_->sections)
        titles.push_back(section.title);
    return titles;
}

std::shared_ptr<UISearchBar> ABPeoplePickerNavigationController::searchBar() {
    if (!list_)
        return nullptr;
    // Asking for the view runs loadView() if needed; until then container is null. The three
    // accessors below rely on the same step.
    list_->view();
    return list_->container->searchBar;
}

bool ABPeoplePickerNavigationController::isShowingEmptyState() {
    if (!list_)
        return false;
    list_->view();
    return !list_->container->empty->isHidden();
}

// Gives the page's texts even while it is hidden. With people on show they are those for a search
// without a match, so isShowingEmptyState() has to be asked as well.
std::string ABPeoplePickerNavigationController::emptyStateText() {
    if (!list_)
        return {};
    list_->view();
    return list_->container->emptyTitle->text() + "\n" + list_->container->emptyMessage->text();
}

std::shared_ptr<UITableView> ABPeoplePickerNavigationController::peopleTable() {
    if (!list_)
        return nullptr;
    list_->view();
    return list_->table;
}

// Checks the row against a fresh list, asks the delegate, and pushes the details only on a yes.
// False covers a row out of range, a person no longer found and a refusal alike. Without a
// delegate the details are shown.
bool ABPeoplePickerNavigationController::selectPersonAtRow(NSInteger row) {
    NSAssertMainThread();
    // Keeps the picker alive to the end of the method, even if the delegate lets go of its last
    // other reference while answering.
    auto keep = self<ABPeoplePickerNavigationController>();
    if (!list_)
        return false;
    // This call also loads a stale list, so the row and personAt() below refer to the same people.
    const auto& all = peopleList();
    if (row < 0 || static_cast<size_t>(row) >= all.size())
        return false;
    ABRecordRef person = list_->personAt(static_cast<size_t>(row));
    if (!person)
        return false;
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
    // The details end up in this picker's own stack, so their callback holds the picker weakly to
    // avoid a cycle. If the picker is gone, the answer is no and no action runs.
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

// With a delegate the picker only reports the tap and stays up; taking it down is then the
// delegate's part.
void ABPeoplePickerNavigationController::cancel() {
    NSAssertMainThread();
    auto keep = self<ABPeoplePickerNavigationController>();
    if (auto delegate = peoplePickerDelegate()) {
        delegate->peoplePickerNavigationControllerDidCancel(keep);
    } else {
        dismissModalViewControllerAnimated(true);
    }
}
