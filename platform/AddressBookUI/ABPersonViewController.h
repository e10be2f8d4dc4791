#pragma once
// A read-only view of one person: the picture and name at the top, then a grouped table of every
// property the person has, each detail with its label word ("Mobile", "Work", "Home Fax", the
// user's own label text, ...). A tap on a detail asks the delegate (not owned)
// personViewController:shouldPerformDefaultActionForPerson:property:identifier:; only a YES
// performs the detail's default action: calling a number (tel:), writing to an address (mailto:),
// opening a web address, or searching a postal address on a map, through the application's
// openURL:. Editing is not offered. The view may be made and given its person on a worker.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AddressBook/ABRecord.h"
#include "UIKit/NSIndexPath.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIViewController.h"

class ABPersonViewController;
class NSURL;

class ABPersonViewControllerDelegate {
  public:
    virtual ~ABPersonViewControllerDelegate() = default;
    // personViewController:shouldPerformDefaultActionForPerson:property:identifier:
    virtual bool personViewControllerShouldPerformDefaultActionForPerson(
        const std::shared_ptr<ABPersonViewController>& personViewController,
        const ABRecordRef& person, ABPropertyID property, ABMultiValueIdentifier identifier) = 0;
};

class ABPersonViewController : public UIViewController,
                               public UITableViewDataSource,
                               public UITableViewDelegate {
  public:
    // One detail row.
    struct Detail {
        ABPropertyID property = kABPropertyInvalidID;
        ABMultiValueIdentifier identifier = kABMultiValueInvalidIdentifier;
        std::string label;  // the label word
        std::string value;  // as shown; an address over several lines
    };
    struct Section {
        std::vector<Detail> details;
    };

    bool init() override;

    const ABRecordRef& displayedPerson() const { return person_; }
    void setDisplayedPerson(ABRecordRef person);
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
    std::shared_ptr<ABPersonViewControllerDelegate> personViewDelegate() const {
        return delegate_.lock();
    }
    void setPersonViewDelegate(const std::shared_ptr<ABPersonViewControllerDelegate>& delegate) {
        delegate_ = delegate;
    }

    // The details as shown, section by section (read from the person when asked).
    std::vector<Section> sections() const;
    // The table (loads the view).
    std::shared_ptr<UITableView> tableView();

    // The user's tap on a detail: asks the delegate (or, inside a people picker, the picker's
    // delegate) and performs the default action after a YES; answers whether a URL was opened.
    bool selectDetail(const NSIndexPath& indexPath);
    // The URL a detail's default action opens; nothing for details without one.
    static std::shared_ptr<NSURL> defaultActionURL(const ABRecordRef& person, ABPropertyID property,
                                                   ABMultiValueIdentifier identifier);

    // Set by a people picker that shows this view inside itself: taps then ask the picker's
    // delegate instead of this view's.
    using PickerQuestion =
        std::function<bool(const ABRecordRef&, ABPropertyID, ABMultiValueIdentifier)>;
    void setPickerQuestion(PickerQuestion question) { pickerQuestion_ = std::move(question); }

    void loadView() override;
    void viewWillAppear(bool animated) override;

    // Table answers.
    NSInteger numberOfSectionsInTableView(UITableView& tableView) override;
    NSInteger tableViewNumberOfRowsInSection(UITableView& tableView, NSInteger section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) override;
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                                            const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                          const NSIndexPath& indexPath) override;

  private:
    std::shared_ptr<UIView> makeHeaderView() const;
    // The label column's width for a row of the width: fits the widest label word shown.
    CGFloat labelColumnWidth(CGFloat rowWidth) const;

    ABRecordRef person_;
    bool allowsEditing_ = true;
    std::weak_ptr<ABPersonViewControllerDelegate> delegate_;
    PickerQuestion pickerQuestion_;
    std::vector<Section> shown_;
    std::shared_ptr<UITableView> table_;
};

// The word a label shows as ("Mobile" for the mobile label, the text itself for a label of the
// user's own); the default word for an entry without a label.
std::string ABPersonLabelWord(const std::optional<std::string>& label,
                              std::string_view defaultWord);
