/*
 * Builds the cells and table style its subclasses use, and moves screens on and off the navigation
 * stack. Each navigation step looks the stack up at the moment it runs. The cell makers return
 * null when the cell's own initialisation fails, so a caller has to test the result before using
 * it.
 */
#include "Classes/AbstractContactViewController.h"

#include "UIKit/UINavigationController.h"

void AbstractContactViewController::pushViewController(
    const std::shared_ptr<UIViewController>& controller) {
    // A worker's request can arrive after the user has left this screen. There is then no stack to
    // push onto, and the new screen is dropped without being shown.
    if (auto navigation = navigationController())
        navigation->pushViewController(controller, true);
}

void AbstractContactViewController::popViewController() {
    // This screen, wherever it is now: a screen pushed meanwhile (a link that arrived during an
    // import) stays.
    if (auto navigation = navigationController())
        navigation->removeViewController(self<AbstractContactViewController>(), true);
}

std::shared_ptr<UITableView> AbstractContactViewController::createTable() {
    return MyTableViewController::createTable(UITableViewStyle::Grouped);
}

std::shared_ptr<MyActivityTableViewCell> AbstractContactViewController::makeActionCell(
    std::string title, NSInteger tag) {
    auto cell = alloc<MyActivityTableViewCell>();
    if (!cell->initWithFrame(CGRectZero, UIActivityIndicatorViewStyle::Gray, std::nullopt))
        return nullptr;
    cell->setText(std::move(title));
    cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    cell->setTag(tag);
    return cell;
}

std::shared_ptr<UITableViewCell> AbstractContactViewController::makeTickCell(std::string title,
                                                                             bool ticked) {
    auto cell = alloc<UITableViewCell>();
    if (!cell->initWithFrame(CGRectZero, std::nullopt))
        return nullptr;
    cell->setText(std::move(title));
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    if (ticked)
        cell->setAccessoryType(UITableViewCellAccessoryType::Checkmark);
    return cell;
}

bool AbstractContactViewController::personViewControllerShouldPerformDefaultActionForPerson(
    const std::shared_ptr<ABPersonViewController>& personViewController,
    const ABRecordRef& /*person*/, ABPropertyID /*property*/,
    ABMultiValueIdentifier /*identifier*/) {
    // Whatever detail was tapped, nothing is dialled, mailed or opened: the view just closes.
    if (personViewController) {
        // The stack is asked of the person view, not of this screen, and the removal names that
        // view, so whatever else is on the stack stays there.
        if (auto navigation = personViewController->navigationController())
            navigation->removeViewController(personViewController, true);
    }
    return false;
}
