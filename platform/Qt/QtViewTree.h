#pragma once
// Walking the shown view tree in painting order (back to front), for the backend's questions:
// which web views are on screen, which table or navigation bar is in front.
#include <functional>
#include <memory>
#include <optional>

#include "UIKit/NSIndexPath.h"

#include "UIKit/UIView.h"

// Calls the function for every view that is shown (not hidden, not fully transparent), the view
// before its subviews, back to front.
void QtForEachShownView(const std::shared_ptr<UIView>& root,
                        const std::function<void(const std::shared_ptr<UIView>&)>& visit);

// The frontmost shown view of the type whose frame lies (at least partly) on the screen.
template <class V>
std::shared_ptr<V> QtFrontmostShownView(const std::shared_ptr<UIView>& root) {
    std::shared_ptr<V> found;
    if (!root)
        return found;
    QtForEachShownView(root, [&](const std::shared_ptr<UIView>& view) {
        auto typed = std::dynamic_pointer_cast<V>(view);
        if (!typed)
            return;
        const CGRect inRoot = view->convertRectToView(view->bounds(), root.get());
        if (CGRectIntersectsRect(inRoot, root->bounds()))
            found = std::move(typed);
    });
    return found;
}

class UISwitch;
class UITableView;
class UITableViewCell;
// The switch a row shows (its accessory view, or one inside it), if any.
std::shared_ptr<UISwitch> QtSwitchInCell(const std::shared_ptr<UITableViewCell>& cell);
// The row after (delta 1) or before (delta -1) the given one, across sections; from no row, the
// first row (or the last, going up).
std::optional<NSIndexPath> QtNeighbourRow(UITableView& table, std::optional<NSIndexPath> from,
                                          int delta);
