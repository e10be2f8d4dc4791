#pragma once
// A table screen whose table is a list of sections, each with an optional header, an optional
// footer and ready-made cells. A screen rebuilds the list in its own reloadData (clear, then
// addSection and addRow in display order), which runs each time the table reloads; the model
// keeps its cells until the next clear.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/MyTableViewController.h"

class MySimpleSectionTableViewController : public MyTableViewController {
  public:
    struct Row {
        std::shared_ptr<UITableViewCell> cell;
        std::optional<CGFloat> height;  // nothing: the table's default row height
    };
    struct Section {
        std::optional<std::string> header;
        std::optional<std::string> footer;
        std::vector<Row> rows;
    };

    MySimpleSectionTableViewController() = default;

    [[nodiscard]] bool initWithTitle(std::optional<std::string> title) override;
    // Nothing (the view let go) also empties the model with the table.
    void setView(std::shared_ptr<UIView> view) override;

    // Empties the model. Screens replace it with their own, which starts with clear().
    void reloadData() override;

    void clear();
    // addSection:footer: and addSection: a new last section; only the texts given are kept.
    void addSection(std::optional<std::string> header, std::optional<std::string> footer);
    void addSection(std::optional<std::string> header);
    // addRow: and addRow:height: a row at the end of the last section; without a section (or
    // without a cell) nothing is kept.
    void addRow(std::shared_ptr<UITableViewCell> cell);
    void addRow(std::shared_ptr<UITableViewCell> cell, CGFloat height);
    // The cell of a row of the model; nothing outside the model.
    std::shared_ptr<UITableViewCell> cellInSection(NSUInteger section, NSUInteger row) const;
    const std::vector<Section>& sections() const { return sections_; }

    // Table answers, read from the model.
    NSInteger numberOfSectionsInTableView(UITableView& tableView) override;
    NSInteger tableViewNumberOfRowsInSection(UITableView& tableView, NSInteger section) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(UITableView& tableView,
                                                                NSInteger section) override;
    std::optional<std::string> tableViewTitleForFooterInSection(UITableView& tableView,
                                                                NSInteger section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) override;
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                                            const NSIndexPath& indexPath) override;

  private:
    const Row* rowAt(const NSIndexPath& indexPath) const;
    const Section* sectionAt(NSInteger section) const;

    std::vector<Section> sections_;
};
