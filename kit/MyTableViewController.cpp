/*
 * Gives table screens a table that is built on first use and wired to the screen, and passes the
 * platform's questions on to a few replaceable hooks. When the screen is about to appear, refresh
 * reloads the table; MyTableView then calls back into reloadData here before the platform asks for
 * counts and cells. The only state is table_, which table() fills and which init or letting the
 * view go empties. The cell makers try a set-aside cell before making one, and the free functions
 * at the end convert between index paths and absolute rows.
 */
#include "kit/MyTableViewController.h"

#include "Foundation/NSLog.h"
#include "kit/MyTableViewCells.h"

bool MyTableViewController::init() {
    if (!MyViewController::init())
        return false;
    table_ = nullptr;
    return true;
}

void MyTableViewController::loadView() {
    setView(table());
}

void MyTableViewController::setView(std::shared_ptr<UIView> view) {
    // Read before the move, since the pointer is empty afterwards whatever was passed in.
    const bool lettingGo = !view;
    MyViewController::setView(std::move(view));
    // Without this the next loadView would hand back the old table instead of building and wiring
    // a new one.
    if (lettingGo)
        table_ = nullptr;
}

std::shared_ptr<UITableView> MyTableViewController::createTable() {
    return createTable(UITableViewStyle::Plain);
}

// The table comes back with no delegate or data source; table() adds them through customizeTable.
std::shared_ptr<UITableView> MyTableViewController::createTable(UITableViewStyle style) {
    auto table = alloc<MyTableView>();
    if (!table->initWithFrame(CGRectZero, style))
        return nullptr;
    return table;
}

void MyTableViewController::customizeTable(const std::shared_ptr<UITableView>& table) {
    if (!table)
        return;
    auto me = self<MyTableViewController>();
    table->setDelegate(me);
    table->setDataSource(me);
}

// The new table is stored before customizeTable runs, so a replacement of that hook can call
// table() and get the same object. createTable runs while table_ is still empty, so calling
// table() from there would recurse without end. If creation fails, nothing is stored and the next
// call tries again.
std::shared_ptr<UITableView> MyTableViewController::table() {
    if (!table_) {
        table_ = createTable();
        customizeTable(table_);
    }
    return table_;
}

NSInteger MyTableViewController::tableViewNumberOfRowsInSection(UITableView& /*tableView*/,
                                                                NSInteger /*section*/) {
    // The section is ignored, so with several sections each would report the full count; such a
    // screen has to replace this method.
    return numberOfRowsInTable();
}

std::shared_ptr<UITableViewCell> MyTableViewController::tableViewCellForRowAtIndexPath(
    UITableView& tableView, const NSIndexPath& indexPath) {
    // With 3 rows in section 0, row 2 of section 1 reaches the hook as row 5.
    return cellForRow(indexPathToAbsoluteRow(tableView, indexPath));
}

void MyTableViewController::tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                                             const NSIndexPath& indexPath) {
    // The row stays highlighted until refresh clears it on the next appearance.
    auto cell = tableView.cellForRowAtIndexPath(indexPath);
    // The cell can be null, as UIKit returns one only for a row that is on screen.
    tableCellSelected(cell, indexPathToAbsoluteRow(tableView, indexPath));
}

void MyTableViewController::refresh() {
    auto shown = table();
    if (!shown)
        return;
    // Deselecting comes before the reload because a UIKit reload drops the selection, which would
    // leave nothing to fade out.
    if (auto selected = shown->indexPathForSelectedRow())
        shown->deselectRowAtIndexPath(*selected, true);
    shown->reloadData();
}

// The lookup goes through table(), so a cell maker called early can cause the table to be built.
// Without an identifier the table is not touched.
std::shared_ptr<UITableViewCell> MyTableViewController::dequeue(
    const std::optional<std::string>& reuseIdentifier) {
    if (!reuseIdentifier)
        return nullptr;
    auto shown = table();
    return shown ? shown->dequeueReusableCellWithIdentifier(*reuseIdentifier) : nullptr;
}

std::shared_ptr<UITableViewCell> MyTableViewController::tableViewCellWithTitle(std::string title,
                                                                               bool showDisclosure,
                                                                               NSInteger tag) {
    return tableViewCellWithTitle(std::move(title), std::nullopt, nullptr, showDisclosure, tag);
}

std::shared_ptr<UITableViewCell> MyTableViewController::tableViewCellWithTitle(
    std::string title, std::shared_ptr<UIImage> image, bool showDisclosure, NSInteger tag) {
    return tableViewCellWithTitle(std::move(title), std::nullopt, std::move(image), showDisclosure,
                                  tag);
}

std::shared_ptr<UITableViewCell> MyTableViewController::tableViewCellWithTitle(
    std::string title, std::optional<std::string> reuseIdentifier, bool showDisclosure,
    NSInteger tag) {
    return tableViewCellWithTitle(std::move(title), std::move(reuseIdentifier), nullptr,
                                  showDisclosure, tag);
}

std::shared_ptr<UITableViewCell> MyTableViewController::tableViewCellWithTitle(
    std::string title, std::optional<std::string> reuseIdentifier, std::shared_ptr<UIImage> image,
    bool showDisclosure, NSInteger tag) {
    // A set-aside cell is given as it is: its earlier text, tag and accessory stay.
    if (auto reused = dequeue(reuseIdentifier))
        return reused;
    // dequeue only reads the identifier, so it is still whole here and can be moved into the new
    // cell, which needs it to be found for reuse later.
    auto cell = alloc<UITableViewCell>();
    if (!cell->initWithFrame(CGRectZero, std::move(reuseIdentifier)))
        return nullptr;
    cell->setText(std::move(title));
    cell->setTag(tag);
    cell->setImage(std::move(image));
    cell->setAccessoryType(showDisclosure ? UITableViewCellAccessoryType::DisclosureIndicator
                                          : UITableViewCellAccessoryType::None);
    // UIKit shows an accessory view in preference to the accessory type, so a view left here would
    // hide the disclosure arrow.
    cell->setAccessoryView(nullptr);
    return cell;
}

std::shared_ptr<UITableViewCell> MyTableViewController::tableViewCellWithTitle(
    std::string title, UIActivityIndicatorViewStyle style, NSInteger tag) {
    return tableViewCellWithTitle(std::move(title), std::nullopt, style, tag);
}

std::shared_ptr<UITableViewCell> MyTableViewController::tableViewCellWithTitle(
    std::string title, std::optional<std::string> reuseIdentifier,
    UIActivityIndicatorViewStyle style, NSInteger tag) {
    // The kind of the set-aside cell is not checked, so an identifier should stand for one kind of
    // cell only. This path does not start the indicator either.
    if (auto reused = dequeue(reuseIdentifier))
        return reused;
    auto cell = alloc<MyActivityTableViewCell>();
    if (!cell->initWithFrame(CGRectZero, style, std::move(reuseIdentifier)))
        return nullptr;
    cell->setText(std::move(title));
    cell->setTag(tag);
    // The cell's initialiser makes the indicator without showing it; this call puts it in the
    // accessory place and runs it.
    cell->startAnimating();
    return cell;
}

std::shared_ptr<UITableViewCell> MyTableViewController::tableViewCellWithTitle(
    std::string title, std::optional<std::string> label) {
    return tableViewCellWithTitle(std::move(title), std::nullopt, std::move(label));
}

std::shared_ptr<UITableViewCell> MyTableViewController::tableViewCellWithTitle(
    std::string title, std::optional<std::string> reuseIdentifier,
    std::optional<std::string> label) {
    if (auto reused = dequeue(reuseIdentifier))
        return reused;
    auto cell = alloc<MyLabelTableViewCell>();
    if (!cell->initWithFrame(CGRectZero, std::move(reuseIdentifier)))
        return nullptr;
    cell->setText(std::move(title));
    cell->setLabel(std::move(label));
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    return cell;
}

NSInteger MyTableViewController::numberOfRowsInTable() {
    NSLog("MyTableViewController.numberOfRowsInTable not overridden");
    return 0;
}

std::shared_ptr<UITableViewCell> MyTableViewController::cellForRow(NSUInteger /*row*/) {
    NSLog("MyTableViewController.cellForRow not overridden");
    return nullptr;
}

// Runs inside the table's own reload, so a replacement should only rebuild the model: calling
// reloadData on the table from here would lead back to this method without end.
void MyTableViewController::reloadData() {
    NSLog("MyTableViewController.reloadData not overridden");
}

void MyTableViewController::tableCellSelected(const std::shared_ptr<UITableViewCell>& /*cell*/,
                                              NSUInteger /*row*/) {
    NSLog("MyTableViewController.tableCellSelected not overridden");
}

NSUInteger indexPathToAbsoluteRow(UITableView& tableView, const NSIndexPath& indexPath) {
    NSInteger rows = 0;
    // With sections of 3 and 2 rows, row 1 of section 1 gives 3 + 1 = 4. The row is not checked
    // against the size of its section.
    for (NSInteger section = 0; section < indexPath.section; ++section)
        rows += tableView.numberOfRowsInSection(section);
    return static_cast<NSUInteger>(rows + indexPath.row);
}

NSIndexPath absoluteRowToIndexPath(UITableView& tableView, NSUInteger row) {
    const NSInteger sections = tableView.numberOfSections();
    // Without this case the return at the end would name section -1.
    if (sections <= 0)
        return NSIndexPath::indexPathForRow(static_cast<NSInteger>(row), 0);
    for (NSInteger section = 0; section < sections; ++section) {
        const auto count = static_cast<NSUInteger>(tableView.numberOfRowsInSection(section));
        if (row < count)
            return NSIndexPath::indexPathForRow(static_cast<NSInteger>(row), section);
        // The row is at least count here, so the unsigned subtraction cannot wrap. With sections
        // of 3 and 2 rows, row 4 becomes 1 and is found in section 1, while row 7 becomes 4, then
        // 2, and leaves the loop. An empty section is passed over, since no row is below 0.
        row -= count;
    }
    // Past the end: the last section, with what is left of the row.
    return NSIndexPath::indexPathForRow(static_cast<NSInteger>(row), sections - 1);
}

void refreshRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {
    // The row ends up deselected even if it was selected before the call.
    tableView.selectRowAtIndexPath(indexPath, false, UITableViewScrollPosition::None);
    tableView.deselectRowAtIndexPath(indexPath, false);
}
