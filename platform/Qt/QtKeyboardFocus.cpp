#include "Qt/QtKeyboardFocus.h"

#include <vector>

#include "Qt/QtViewTree.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITableView.h"

namespace {

// The first (or last) row of the table, if it has any.
std::optional<NSIndexPath> endRow(UITableView& table, bool first) {
    const NSInteger sections = table.numberOfSections();
    for (NSInteger i = 0; i < sections; ++i) {
        const NSInteger s = first ? i : sections - 1 - i;
        const NSInteger rows = table.numberOfRowsInSection(s);
        if (rows > 0)
            return NSIndexPath::indexPathForRow(first ? 0 : rows - 1, s);
    }
    return std::nullopt;
}

// The row after (or before) the given one, across sections.
std::optional<NSIndexPath> nextRow(UITableView& table, const NSIndexPath& from, bool forward) {
    NSInteger section = from.section;
    NSInteger row = from.row + (forward ? 1 : -1);
    while (section >= 0 && section < table.numberOfSections()) {
        const NSInteger rows = table.numberOfRowsInSection(section);
        if (row >= 0 && row < rows)
            return NSIndexPath::indexPathForRow(row, section);
        section += forward ? 1 : -1;
        if (section < 0 || section >= table.numberOfSections())
            break;
        row = forward ? 0 : table.numberOfRowsInSection(section) - 1;
    }
    return std::nullopt;
}

std::shared_ptr<UISwitch> switchOf(const std::shared_ptr<UITableViewCell>& cell) {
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

}  // namespace

std::optional<QtKeyboardFocus::Item> QtKeyboardFocus::current(const std::shared_ptr<UIView>& root) {
    if (!item_)
        return std::nullopt;
    auto bar = QtFrontmostShownView<UINavigationBar>(root);
    auto table = QtFrontmostShownView<UITableView>(root);
    if (bar != bar_.lock() || table != table_.lock()) {
        item_.reset();
        return std::nullopt;
    }
    if (item_->kind == Kind::Row && !(table && table->isValidIndexPath(item_->row)))
        item_.reset();
    else if (item_->kind == Kind::LeftButton && !(bar && bar->leftButton()))
        item_.reset();
    else if (item_->kind == Kind::RightButton && !(bar && bar->rightButton()))
        item_.reset();
    return item_;
}

bool QtKeyboardFocus::move(const std::shared_ptr<UIView>& root, bool forward) {
    auto bar = QtFrontmostShownView<UINavigationBar>(root);
    auto table = QtFrontmostShownView<UITableView>(root);
    std::vector<Item> buttons;
    if (bar && bar->leftButton() && bar->leftButton()->enabled)
        buttons.push_back({Kind::LeftButton, {}});
    if (bar && bar->rightButton() && bar->rightButton()->enabled)
        buttons.push_back({Kind::RightButton, {}});
    const auto firstRow = table ? endRow(*table, true) : std::nullopt;
    const auto lastRow = table ? endRow(*table, false) : std::nullopt;

    // The order: the bar's buttons, then the rows; round again from the end.
    const auto first = [&]() -> std::optional<Item> {
        if (!buttons.empty())
            return buttons.front();
        if (firstRow)
            return Item{Kind::Row, *firstRow};
        return std::nullopt;
    };
    const auto last = [&]() -> std::optional<Item> {
        if (lastRow)
            return Item{Kind::Row, *lastRow};
        if (!buttons.empty())
            return buttons.back();
        return std::nullopt;
    };
    const auto now = current(root);
    std::optional<Item> next;
    if (!now) {
        next = forward ? first() : last();
    } else if (now->kind == Kind::Row) {
        if (auto row = nextRow(*table, now->row, forward))
            next = Item{Kind::Row, *row};
        else
            next = forward ? first() : (buttons.empty() ? last() : buttons.back());
    } else {
        size_t at = 0;
        while (at < buttons.size() && !(buttons[at] == *now))
            ++at;
        if (forward && at + 1 < buttons.size())
            next = buttons[at + 1];
        else if (!forward && at > 0 && at < buttons.size())
            next = buttons[at - 1];
        else if (forward)
            next = firstRow ? std::optional<Item>(Item{Kind::Row, *firstRow}) : first();
        else
            next = last();
    }
    item_ = next;
    bar_ = bar;
    table_ = table;
    if (item_ && item_->kind == Kind::Row) {
        table->scrollRectToVisible(table->rectForRowAtIndexPath(item_->row), false);
        root->layoutIfNeeded();
    }
    return item_.has_value();
}

void QtKeyboardFocus::focusRow(const std::shared_ptr<UIView>& root, const NSIndexPath& row) {
    item_ = Item{Kind::Row, row};
    bar_ = QtFrontmostShownView<UINavigationBar>(root);
    table_ = QtFrontmostShownView<UITableView>(root);
}

std::shared_ptr<UISwitch> QtKeyboardFocus::focusedSwitch(const std::shared_ptr<UIView>& root) {
    const auto now = current(root);
    auto table = table_.lock();
    if (!now || now->kind != Kind::Row || !table)
        return nullptr;
    return switchOf(table->cellForRowAtIndexPath(now->row));
}

bool QtKeyboardFocus::activate(const std::shared_ptr<UIView>& root) {
    const auto now = current(root);
    if (!now)
        return false;
    auto bar = bar_.lock();
    switch (now->kind) {
        case Kind::LeftButton:
            return bar && bar->tapLeftButton();
        case Kind::RightButton:
            return bar && bar->tapRightButton();
        case Kind::Row:
            break;
    }
    if (auto control = focusedSwitch(root))
        return control->flip();
    auto table = table_.lock();
    return table && table->tapRowAtIndexPath(now->row);
}

std::optional<CGRect> QtKeyboardFocus::ringRect(const std::shared_ptr<UIView>& root) {
    const auto now = current(root);
    if (!now)
        return std::nullopt;
    if (now->kind != Kind::Row) {
        auto bar = bar_.lock();
        auto button = now->kind == Kind::LeftButton ? bar->leftButton() : bar->rightButton();
        return bar->convertRectToView(button->frame, nullptr);
    }
    if (auto control = focusedSwitch(root))
        return control->convertRectToView(control->bounds(), nullptr);
    auto table = table_.lock();
    return table->convertRectToView(table->rectForRowAtIndexPath(now->row), nullptr);
}
