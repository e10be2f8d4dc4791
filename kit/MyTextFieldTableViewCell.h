#pragma once
// A table cell whose whole content is one editable text field, for settings and other short
// texts. The cell does not highlight: a tap goes to the field, which starts editing.
#include <memory>
#include <optional>
#include <string>

#include "UIKit/UITableViewCell.h"
#include "UIKit/UITextField.h"

class MyTextFieldTableViewCell : public UITableViewCell {
  public:
    using UITableViewCell::initWithFrame;
    [[nodiscard]] bool initWithFrame(CGRect frame,
                                     std::optional<std::string> reuseIdentifier) override;

    const std::shared_ptr<UITextField>& textField() const { return field_; }
    void layoutSubviews() override;

  private:
    std::shared_ptr<UITextField> field_;
};
