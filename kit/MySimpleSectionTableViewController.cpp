/*
 * Holds a table's sections and their ready-made cells in memory and answers the table's questions
 * about counts, titles, cells and heights from that list. A section has to be added before its
 * rows, because a row joins the section added last. Lookups go by index, and an index out of range
 * gives null, zero or no value. Cells are shared pointers kept until the list is cleared, so
 * asking twice for a row returns the same cell.
 */
#include "kit/MySimpleSectionTableViewController.h"

bool MySimpleSectionTableViewController::initWithTitle(std::optional<std::string> title) {
    if (!MyTableViewController::initWithTitle(std::move(title)))
        return false;
    sections_.clear();
    sections_.reserve(1);
    return true;
}

void MySimpleSectionTableViewController::setView(std::shared_ptr<UIView> view) {
    // Tested before the call below, since the move leaves the pointer empty and every call would
    // then look like letting go.
    const bool lettingGo = !view;
    MyTableViewController::setView(std::move(view));
    // The cells go with the table they were made for.
    if (lettingGo)
        clear();
}

// Only empties the list: until sections are added again, the table is told there are none.
void MySimpleSectionTableViewController::reloadData() {
    clear();
}

void MySimpleSectionTableViewController::clear() {
    sections_.clear();
}

void MySimpleSectionTableViewController::addSection(std::optional<std::string> header,
                                                    std::optional<std::string> footer) {
    Section section;
    section.header = std::move(header);
    section.footer = std::move(footer);
    // Room for ten rows up front, not a limit.
    section.rows.reserve(10);
    sections_.push_back(std::move(section));
}

void MySimpleSectionTableViewController::addSection(std::optional<std::string> header) {
    addSection(std::move(header), std::nullopt);
}

void MySimpleSectionTableViewController::addRow(std::shared_ptr<UITableViewCell> cell) {
    // Without a section, or with a null cell, the row is dropped silently, so a stored row always
    // has a cell.
    if (sections_.empty() || !cell)
        return;
    sections_.back().rows.push_back(Row{std::move(cell), std::nullopt});
}

void MySimpleSectionTableViewController::addRow(std::shared_ptr<UITableViewCell> cell,
                                                CGFloat height) {
    if (sections_.empty() || !cell)
        return;
    // An explicit height of 0 still counts as set and is returned as 0, unlike the overload
    // without a height.
    sections_.back().rows.push_back(Row{std::move(cell), height});
}

const MySimpleSectionTableViewController::Section* MySimpleSectionTableViewController::sectionAt(
    NSInteger section) const {
    if (section < 0 || static_cast<size_t>(section) >= sections_.size())
        return nullptr;
    // Points into the vector, so it is good only until a section is added or the list is cleared.
    return &sections_[static_cast<size_t>(section)];
}

const MySimpleSectionTableViewController::Row* MySimpleSectionTableViewController::rowAt(
    const NSIndexPath& indexPath) const {
    const Section* section = sectionAt(indexPath.section);
    if (!section || indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= section->rows.size())
        return nullptr;
    return &section->rows[static_cast<size_t>(indexPath.row)];
}

std::shared_ptr<UITableViewCell> MySimpleSectionTableViewController::cellInSection(
    NSUInteger section, NSUInteger row) const {
    // The section test must come first, as the row test indexes with it. With two sections,
    // section 2 stops here.
    if (section >= sections_.size() || row >= sections_[section].rows.size())
        return nullptr;
    return sections_[section].rows[row].cell;
}

NSInteger MySimpleSectionTableViewController::numberOfSectionsInTableView(
    UITableView& /*tableView*/) {
    return static_cast<NSInteger>(sections_.size());
}

NSInteger MySimpleSectionTableViewController::tableViewNumberOfRowsInSection(
    UITableView& /*tableView*/, NSInteger section) {
    const Section* entry = sectionAt(section);
    return entry ? static_cast<NSInteger>(entry->rows.size()) : 0;
}

std::optional<std::string> MySimpleSectionTableViewController::tableViewTitleForHeaderInSection(
    UITableView& /*tableView*/, NSInteger section) {
    const Section* entry = sectionAt(section);
    return entry ? entry->header : std::nullopt;
}

std::optional<std::string> MySimpleSectionTableViewController::tableViewTitleForFooterInSection(
    UITableView& /*tableView*/, NSInteger section) {
    const Section* entry = sectionAt(section);
    return entry ? entry->footer : std::nullopt;
}

std::shared_ptr<UITableViewCell> MySimpleSectionTableViewController::tableViewCellForRowAtIndexPath(
    UITableView& /*tableView*/, const NSIndexPath& indexPath) {
    const Row* row = rowAt(indexPath);
    return row ? row->cell : nullptr;
}

std::optional<CGFloat> MySimpleSectionTableViewController::tableViewHeightForRowAtIndexPath(
    UITableView& tableView, const NSIndexPath& indexPath) {
    const Row* row = rowAt(indexPath);
    if (row && row->height)
        return *row->height;
    // Reached for a row without its own height and also for an index out of range.
    return tableView.rowHeight();
}
