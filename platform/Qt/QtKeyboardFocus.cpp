/*
 * Keeps one focused item together with weak references to the bar and table it was set on. Every
 * query goes through current(), which compares these with the frontmost views under root and drops
 * a focus that no longer fits. The other methods then rely on its answer when they use the
 * remembered views.
 */
#include "Qt/QtKeyboardFocus.h"

#include <vector>

#include "Qt/QtViewTree.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITableView.h"

std::optional<QtKeyboardFocus::Item> QtKeyboardFocus::current(const std::shared_ptr<UIView>& root) {
    if (!item_)
        return std::nullopt;
    auto bar = QtFrontmostShownView<UINavigationBar>(root);
    auto table = QtFrontmostShownView<UITableView>(root);
    // An expired weak reference locks to null, so a destroyed bar or table also counts as a change
    // of screen unless none is in front now.
    if (bar != bar_.lock() || table != table_.lock()) {
        item_.reset();
        return std::nullopt;
    }
    // The same screen can still lose the item, as when rows are deleted. A button only has to
    // exist here, so one disabled while focused keeps the focus.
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
    // The order: the bar's buttons, then the rows; round again from the end.
    std::optional<Item> firstRow, lastRow;
    if (table) {
        // With no starting row, step 1 asks for the table's first row and step -1 for its last.
        if (auto row = QtNeighbourRow(*table, std::nullopt, 1))
            firstRow = Item{Kind::Row, *row};
        if (auto row = QtNeighbourRow(*table, std::nullopt, -1))
            lastRow = Item{Kind::Row, *row};
    }
    const std::optional<Item> first = buttons.empty() ? firstRow : buttons.front();
    // Without rows the last item is the last button; with neither rows nor buttons both ends are
    // empty and the focus ends up cleared.
    const std::optional<Item> last = lastRow ? lastRow : (buttons.empty() ? first : buttons.back());

    // Has to run before bar_ and table_ are overwritten below, since it compares the old ones with
    // the screen in front.
    const auto now = current(root);
    std::optional<Item> next;
    if (!now) {
        next = forward ? first : last;
    } else if (now->kind == Kind::Row) {
        // No null check on table is needed: current() returns a row only when the table is there
        // and the row valid.
        if (auto row = QtNeighbourRow(*table, now->row, forward ? 1 : -1))
            next = Item{Kind::Row, *row};
        else
            next = forward ? first : (buttons.empty() ? last : buttons.back());
    } else {
        size_t at = 0;
        // A focused button that has been disabled is not in the list, so the search ends at
        // buttons.size() and the move continues to the rows or the last item. With two buttons,
        // forward from index 0 gives index 1, and from index 1 the first row.
        while (at < buttons.size() && !(buttons[at] == *now))
            ++at;
        if (forward && at + 1 < buttons.size())
            next = buttons[at + 1];
        else if (!forward && at > 0 && at < buttons.size())
            next = buttons[at - 1];
        else
            next = forward ? (firstRow ? firstRow : first) : last;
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

// The row is not checked here; the next current() drops it if the table has no such row.
void QtKeyboardFocus::focusRow(const std::shared_ptr<UIView>& root, const NSIndexPath& row) {
    item_ = Item{Kind::Row, row};
    bar_ = QtFrontmostShownView<UINavigationBar>(root);
    table_ = QtFrontmostShownView<UITableView>(root);
}

std::shared_ptr<UISwitch> QtKeyboardFocus::focusedSwitch(const std::shared_ptr<UIView>& root) {
    const auto now = current(root);
    // Locked after current(), which has just confirmed that this is the table in front.
    auto table = table_.lock();
    if (!now || now->kind != Kind::Row || !table)
        return nullptr;
    return QtSwitchInCell(table->cellForRowAtIndexPath(now->row));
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
    // A switch takes the activation in place of its row, so the row is not tapped as well.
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
        // The bar and the button are both present, because current() would have dropped the focus
        // otherwise.
        auto button = now->kind == Kind::LeftButton ? bar->leftButton() : bar->rightButton();
        return bar->convertRectToView(button->frame, nullptr);
    }
    if (auto control = focusedSwitch(root))
        return control->convertRectToView(control->bounds(), nullptr);
    auto table = table_.lock();
    return table->convertRectToView(table->rectForRowAtIndexPath(now->row), nullptr);
}
