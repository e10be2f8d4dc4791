/*
 * Loads two addresses into text fields when the screen is initialised and writes them back when
 * "Save" is tapped; until then edits live only in the two cells. init has to succeed before
 * reloadData or doRightNavButton runs, as both rely on the cells it makes. reloadData rebuilds the
 * sections around those same cells, so typed text outlives a reload. CardletShowSettings is the
 * way in from outside.
 */
#include "Classes/SettingsViewController.h"

#include <string>

#include "Classes/CardletSettings.h"
#include "Classes/MyHelpers.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UINavigationController.h"

namespace {

// Null when the cell cannot be initialised; init turns that into its own failure.
std::shared_ptr<MyTextFieldTableViewCell> fieldCell(const CardletSetting& setting) {
    auto cell = alloc<MyTextFieldTableViewCell>();
    if (!cell->initWithFrame(CGRectZero, std::string("MyTextFieldTableViewCell")))
        return nullptr;
    cell->textField()->setText(settingValue(setting));
    cell->textField()->setPlaceholder(std::string(setting.defaultValue));
    // Room for the longest address the checks take, and no more.
    cell->textField()->setMaxLength(kMaxSettingAddressLength);
    return cell;
}

// The lookup's result is dereferenced unchecked, so the key has to be one of the known settings.
const CardletSetting& service() {
    return *cardletSettingForKey(kVcardServiceAddressKey);
}
const CardletSetting& store() {
    return *cardletSettingForKey(kStorePageAddressKey);
}

}  // namespace

bool SettingsViewController::init() {
    if (!MySimpleSectionTableViewController::init())
        return false;
    serviceCell_ = fieldCell(service());
    storeCell_ = fieldCell(store());
    if (!serviceCell_ || !storeCell_)
        return false;
    setRightNavButton("Save", UIBarButtonItemStyle::Done);
    return true;
}

std::shared_ptr<UITableView> SettingsViewController::createTable() {
    return MyTableViewController::createTable(UITableViewStyleGrouped);
}

void SettingsViewController::reloadData() {
    clear();
    std::string serviceFooter(kServiceFooter);
    if (settingIsDefault(service()))
        serviceFooter += "\n\n" + std::string(kPlaceholderFooter);
    addSection(std::string(kServiceHeader), serviceFooter);
    addRow(serviceCell_);
    addSection(std::string(kStoreHeader), std::string(kStoreFooter));
    addRow(storeCell_);
}

void SettingsViewController::doRightNavButton() {
    // The text is copied out once, so the pass that checks and the pass that stores see the same
    // value.
    struct Field {
        const CardletSetting& setting;
        std::string_view name;
        std::string value;
    } fields[] = {
        {service(), kServiceHeader, serviceCell_->textField()->text()},
        {store(), kStoreHeader, storeCell_->textField()->text()},
    };
    // Both values are checked before either is stored: with a good service address and a refused
    // store address, the alert names the second, the return skips the storing loop and the screen
    // stays up for correction.
    for (const Field& field : fields) {
        if (auto problem = settingValueProblem(field.setting, field.value)) {
            showError("The " + std::string(field.name) + " was not saved: " + *problem + ".");
            return;
        }
    }
    for (const Field& field : fields) {
        // The placeholder left as it was is not stored: it stays "not set", and the first send
        // keeps saying so.
        if (field.value == field.setting.defaultValue && settingIsDefault(field.setting))
            continue;
        (void)setSettingValue(field.setting, field.value);
    }
    if (auto stack = navigationController())
        stack->popViewControllerAnimated(true);
}

void CardletShowSettings(const std::shared_ptr<UINavigationController>& navigation) {
    if (!navigation)
        return;
    // Without this a repeated shortcut would stack a second copy over the first.
    if (std::dynamic_pointer_cast<SettingsViewController>(navigation->topViewController()))
        return;
    // A screen shown over the stack (the people picker) would hide the settings: it goes first.
    for (const auto& screen : navigation->viewControllers()) {
        if (screen->modalViewController())
            return;
    }
    auto settings = alloc<SettingsViewController>();
    if (!settings->initWithTitle(std::string(SettingsViewController::kTitle)))
        return;
    navigation->pushViewController(settings, true);
}
