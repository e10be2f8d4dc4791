#pragma once
// The settings screen: the vCard service address and the store page address, each in a text
// field, saved with "Save" after the same checks as `cardlet set-option`. Reached from the main
// screen's "Settings" button and with Ctrl+, from anywhere.
#include <memory>
#include <string_view>

#include "kit/MySimpleSectionTableViewController.h"
#include "kit/MyTextFieldTableViewCell.h"

class SettingsViewController : public MySimpleSectionTableViewController {
  public:
    static constexpr std::string_view kTitle = "Settings";
    static constexpr std::string_view kServiceHeader = "vCard service address";
    static constexpr std::string_view kServiceFooter =
        "Where the vCard link of each email points: a Cardlet vCard web service, at an https:// "
        "address (http:// only on this computer).";
    static constexpr std::string_view kPlaceholderFooter =
        "This is still the placeholder: the vCard link will not work until one is set.";
    static constexpr std::string_view kStoreHeader = "Store page address";
    static constexpr std::string_view kStoreFooter =
        "Where the email tells receivers without Cardlet to get it.";

    // Each field starts with the address in force.
    bool init() override;
    std::shared_ptr<UITableView> createTable() override;
    void reloadData() override;
    // "Save": both addresses checked; the first refused one is named in an alert and nothing is
    // stored; otherwise both are stored and the screen goes.
    void doRightNavButton() override;

    const std::shared_ptr<MyTextFieldTableViewCell>& serviceCell() const { return serviceCell_; }
    const std::shared_ptr<MyTextFieldTableViewCell>& storeCell() const { return storeCell_; }

  private:
    std::shared_ptr<MyTextFieldTableViewCell> serviceCell_;
    std::shared_ptr<MyTextFieldTableViewCell> storeCell_;
};

// Pushes the settings screen onto the stack, unless it is on top already or a screen is shown
// over the stack. Main thread.
void CardletShowSettings(const std::shared_ptr<UINavigationController>& navigation);
