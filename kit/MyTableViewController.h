#pragma once
// The base of every table screen. The table is made on first need and becomes the screen's view;
// the screen is its delegate and data source. The platform's per-section questions become
// questions about an absolute row (a row's position from the top across all sections, from 0),
// answered by four hooks that subclasses replace. Each time the screen is about to appear the
// selection is cleared and the table reloads, which first rebuilds the screen's model.
#include <memory>
#include <optional>
#include <string>

#include "UIKit/NSIndexPath.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIKitTypes.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "kit/MyTableView.h"
#include "kit/MyViewController.h"

class MyTableViewController : public MyViewController,
                              public MyTableViewDataSource,
                              public UITableViewDelegate {
  public:
    MyTableViewController() = default;

    bool init() override;

    // The table becomes the view.
    void loadView() override;
    // Nothing (the view let go) also lets the table go, so that the next one is built anew.
    void setView(std::shared_ptr<UIView> view) override;

    // The table to make: plain here.
    virtual std::shared_ptr<UITableView> createTable();
    // A new MyTableView with a zero frame and the style.
    std::shared_ptr<UITableView> createTable(UITableViewStyle style);
    // Makes this screen the table's delegate, then its data source (neither link owns it).
    virtual void customizeTable(const std::shared_ptr<UITableView>& table);
    // The table, made (createTable, then customizeTable:) when there is none yet.
    std::shared_ptr<UITableView> table();

    // Table answers, for screens that keep to one section.
    NSInteger tableViewNumberOfRowsInSection(UITableView& tableView, NSInteger section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                          const NSIndexPath& indexPath) override;

    // Deselects the selected row, animated, then reloads the table.
    void refresh() override;

    // Cell makers. A reuse identifier for which the table has a set-aside cell gives that cell
    // as it is; otherwise a new cell is made. The caller does not own what it is given.
    std::shared_ptr<UITableViewCell> tableViewCellWithTitle(std::string title, bool showDisclosure,
                                                            NSInteger tag);
    std::shared_ptr<UITableViewCell> tableViewCellWithTitle(std::string title,
                                                            std::shared_ptr<UIImage> image,
                                                            bool showDisclosure, NSInteger tag);
    std::shared_ptr<UITableViewCell> tableViewCellWithTitle(
        std::string title, std::optional<std::string> reuseIdentifier, bool showDisclosure,
        NSInteger tag);
    std::shared_ptr<UITableViewCell> tableViewCellWithTitle(
        std::string title, std::optional<std::string> reuseIdentifier,
        std::shared_ptr<UIImage> image, bool showDisclosure, NSInteger tag);
    // An activity cell, its indicator running from the start.
    std::shared_ptr<UITableViewCell> tableViewCellWithTitle(std::string title,
                                                            UIActivityIndicatorViewStyle style,
                                                            NSInteger tag);
    std::shared_ptr<UITableViewCell> tableViewCellWithTitle(
        std::string title, std::optional<std::string> reuseIdentifier,
        UIActivityIndicatorViewStyle style, NSInteger tag);
    // A label cell showing the label text at the right, not selectable.
    std::shared_ptr<UITableViewCell> tableViewCellWithTitle(std::string title,
                                                            std::optional<std::string> label);
    std::shared_ptr<UITableViewCell> tableViewCellWithTitle(
        std::string title, std::optional<std::string> reuseIdentifier,
        std::optional<std::string> label);

    // Hooks. Unreplaced, each writes a line to the log: no rows, no cell, nothing rebuilt,
    // nothing done on a tap.
    virtual NSInteger numberOfRowsInTable();
    virtual std::shared_ptr<UITableViewCell> cellForRow(NSUInteger row);
    void reloadData() override;
    virtual void tableCellSelected(const std::shared_ptr<UITableViewCell>& cell, NSUInteger row);

  private:
    std::shared_ptr<UITableViewCell> dequeue(const std::optional<std::string>& reuseIdentifier);

    std::shared_ptr<UITableView> table_;
};

// Absolute rows on any table, counted with the table's own row counts.
// indexPathToAbsoluteRow: the rows of the sections before the index path's, plus its row.
NSUInteger indexPathToAbsoluteRow(UITableView& tableView, const NSIndexPath& indexPath);
// absoluteRowToIndexPath: the section the row falls in and the row within it. A row past the end
// of the table gives the last section with the row left over (past that section's end); a table
// with no sections gives section 0 and the row itself.
NSIndexPath absoluteRowToIndexPath(UITableView& tableView, NSUInteger row);
// refreshRowAtIndexPath: selects the row and deselects it again, neither animated nor scrolled,
// so that its cell is drawn anew; the delegate hears of neither.
void refreshRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath);
