#include "Qt/QtViewTree.h"

#include "UIKit/UISwitch.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"

void QtForEachShownView(const std::shared_ptr<UIView>& root,
                        const std::function<void(const std::shared_ptr<UIView>&)>& visit) {
    if (!root || root->isHidden() || root->alpha() <= 0)
        return;
    visit(root);
    // A copy: a visit may change the tree (a web view told its height lays out anew).
    const auto subviews = root->subviews();
    for (const auto& subview : subviews)
        QtForEachShownView(subview, visit);
}

std::shared_ptr<UISwitch> QtSwitchInCell(const std::shared_ptr<UITableViewCell>& cell) {
    if (!cell)
        return nullptr;
    if (auto control = std::dynamic_pointer_cast<UISwitch>(cell->accessoryView()))
        return control;
    std::shared_ptr<UISwitch> found;
    QtForEachShownView(cell, [&](const std::shared_ptr<UIView>& v) {
        if (!found)
            found = std::dynamic_pointer_cast<UISwitch>(v);
    });
    return found;
}

// The index path after (delta 1) or before (delta -1) the given one, across sections; from no
// selection, the first row (or the last, going up).
std::optional<NSIndexPath> QtNeighbourRow(UITableView& table, std::optional<NSIndexPath> from,
                                          int delta) {
    const NSInteger sections = table.numberOfSections();
    NSInteger section = from ? from->section : (delta > 0 ? 0 : sections - 1);
    NSInteger row =
        from ? from->row + delta : (delta > 0 ? 0 : table.numberOfRowsInSection(section) - 1);
    while (section >= 0 && section < sections) {
        const NSInteger rows = table.numberOfRowsInSection(section);
        if (row >= 0 && row < rows)
            return NSIndexPath::indexPathForRow(row, section);
        section += delta;
        if (section < 0 || section >= sections)
            break;
        row = delta > 0 ? 0 : table.numberOfRowsInSection(section) - 1;
    }
    return std::nullopt;
}
