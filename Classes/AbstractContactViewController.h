#pragma once
// The common base of the two screens that deal with one contact (choosing what to send, and
// receiving one). It gives them grouped tables, the two navigation steps their workers hand to the
// main thread, an action cell and a tick cell, and its answer to a tapped detail in a person view
// it is the delegate of: close that view and do nothing else.
#include <memory>
#include <string>

#include "AddressBookUI/ABPersonViewController.h"
#include "kit/MySimpleSectionTableViewController.h"
#include "kit/MyTableViewCells.h"

class AbstractContactViewController : public MySimpleSectionTableViewController,
                                      public ABPersonViewControllerDelegate {
  public:
    AbstractContactViewController() = default;

    // Main thread. Pushes the screen onto the navigation stack that holds this one, animated.
    // Workers hand it over: performSelectorOnMainThread(screen,
    // &AbstractContactViewController::pushViewController, personView, false).
    void pushViewController(const std::shared_ptr<UIViewController>& controller);
    // Main thread. Takes this screen off that stack (animated when it is on top), wherever it
    // is: a screen that ends its own work never pops one that came after it.
    void popViewController();

    // Grouped tables.
    std::shared_ptr<UITableView> createTable() override;

    // makeActionCell:tag: a cell with a disclosure indicator and a stopped activity indicator,
    // not selectable.
    std::shared_ptr<MyActivityTableViewCell> makeActionCell(std::string title, NSInteger tag);
    // makeTickCell:ticked: a plain cell, not selectable, with a checkmark when ticked.
    std::shared_ptr<UITableViewCell> makeTickCell(std::string title, bool ticked);

    // A tapped detail closes the person view (an animated pop of its stack); the platform's
    // default action is refused.
    bool personViewControllerShouldPerformDefaultActionForPerson(
        const std::shared_ptr<ABPersonViewController>& personViewController,
        const ABRecordRef& person, ABPropertyID property,
        ABMultiValueIdentifier identifier) override;
};
