#pragma once
// Table cells with one control in the accessory place at the right of the row: a value label
// kept clear of the row's title, an activity indicator that can turn into a checkmark, and an
// on/off switch. The label and switch cells can show an activity indicator in place of their
// control while work runs.
#include <memory>
#include <optional>
#include <string>

#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIKitTypes.h"
#include "UIKit/UILabel.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITableViewCell.h"

class MyLabelTableViewCell : public UITableViewCell {
  public:
    // Space kept free between the end of the title and the right edge of the cell, besides the
    // value text.
    static constexpr CGFloat kLabelMargin = 40;
    static constexpr CGFloat kLabelFontSize = 16;

    using UITableViewCell::initWithFrame;
    [[nodiscard]] bool initWithFrame(CGRect frame,
                                     std::optional<std::string> reuseIdentifier) override;

    // The value text; nothing or an empty text shows as " ".
    const std::string& label() const;
    void setLabel(std::optional<std::string> label);

    // The indicator in the label's place, running; then the label back.
    void startAnimating();
    void stopAnimating();

    // The enabled look: title black and value dark gray, or both light gray. Taps are not
    // affected.
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // Narrows the value text so that it does not run into the title.
    void layoutSubviews() override;

    const std::shared_ptr<UILabel>& labelView() const { return label_; }
    const std::shared_ptr<UIActivityIndicatorView>& activityView() const { return activity_; }

  private:
    std::shared_ptr<UILabel> label_;
    std::shared_ptr<UIActivityIndicatorView> activity_;
    bool enabled_ = true;
};

class MyActivityTableViewCell : public UITableViewCell {
  public:
    // initWithFrame:activityIndicatorStyle:reuseIdentifier: not selectable; the indicator is made
    // but neither shown nor running, and the accessory type is left as it is.
    [[nodiscard]] bool initWithFrame(CGRect frame, UIActivityIndicatorViewStyle style,
                                     std::optional<std::string> reuseIdentifier);
    // The plain platform forms make a gray indicator.
    bool initWithFrame(CGRect frame, std::optional<std::string> reuseIdentifier) override;
    bool initWithFrame(CGRect frame) override;

    // The running indicator in the accessory place, instead of any accessory type.
    void startAnimating();
    // Stops the indicator; it stays the accessory view, hidden, so the row shows no accessory.
    void stopAnimating();
    // Stops the indicator and shows a checkmark instead.
    void tick();

    const std::shared_ptr<UIActivityIndicatorView>& activityView() const { return activity_; }

  private:
    std::shared_ptr<UIActivityIndicatorView> activity_;
};

class MySwitchTableViewCell : public UITableViewCell {
  public:
    using UITableViewCell::initWithFrame;
    [[nodiscard]] bool initWithFrame(CGRect frame,
                                     std::optional<std::string> reuseIdentifier) override;

    bool on() const;
    void setOn(bool on);
    void setOn(bool on, bool animated);
    // The cell's tag and the switch's, so that the switch's action can tell the rows apart.
    void setTag(NSInteger tag) override;

    // The indicator in the switch's place, running; then the switch back.
    void startAnimating();
    void stopAnimating();

    // addTarget:action:forControlEvents: on the switch; the action receives the switch.
    void addTarget(UIAction action, UIControlEvents events);
    template <class T, class Selector>
    void addTarget(const std::shared_ptr<T>& target, Selector selector, UIControlEvents events) {
        addTarget(UIAction::make(target, selector), events);
    }

    // The switch's enabled state; the title turns light gray while disabled.
    bool enabled() const;
    void setEnabled(bool enabled);

    const std::shared_ptr<UISwitch>& switchControl() const { return switch_; }
    const std::shared_ptr<UIActivityIndicatorView>& activityView() const { return activity_; }

  private:
    std::shared_ptr<UISwitch> switch_;
    std::shared_ptr<UIActivityIndicatorView> activity_;
};
