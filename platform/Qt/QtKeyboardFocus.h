#pragma once
// The keyboard focus of the window: Tab and Shift+Tab move it over what can be worked from the
// keyboard on the frontmost screen (the bar's buttons, then the rows of the table, a row with a
// switch being its switch), Enter or Space work what has it, and the renderer draws a ring round
// it. The focus belongs to one bar and one table; when the screen in front changes it is gone
// and Tab starts again from the top.
#include <memory>
#include <optional>

#include "UIKit/CGGeometry.h"
#include "UIKit/NSIndexPath.h"

class UINavigationBar;
class UITableView;
class UIView;
class UISwitch;

class QtKeyboardFocus {
  public:
    enum class Kind { LeftButton, RightButton, Row };
    struct Item {
        Kind kind = Kind::Row;
        NSIndexPath row;
        friend bool operator==(const Item&, const Item&) = default;
    };

    // Moves to the next (forward) or previous item of the screen in front, wrapping round;
    // answers whether anything can have the focus.
    bool move(const std::shared_ptr<UIView>& root, bool forward);
    // Puts the focus on a row (the arrow keys move the selection and the focus with it).
    void focusRow(const std::shared_ptr<UIView>& root, const NSIndexPath& row);
    // What has the focus, if it still belongs to the screen in front.
    std::optional<Item> current(const std::shared_ptr<UIView>& root);
    void clear() { item_.reset(); }

    // Works the focused item as a tap would (a switch flips); answers whether it did something.
    bool activate(const std::shared_ptr<UIView>& root);
    // The ring's rectangle in screen points, if something has the focus.
    std::optional<CGRect> ringRect(const std::shared_ptr<UIView>& root);
    // The switch of the focused row, if it has one.
    std::shared_ptr<UISwitch> focusedSwitch(const std::shared_ptr<UIView>& root);

  private:
    std::optional<Item> item_;
    std::weak_ptr<UINavigationBar> bar_;
    std::weak_ptr<UITableView> table_;
};
