#pragma once
// A table row's view. Its content view holds an image view (when there is an image) and the title
// label, laid out from the left and each sized to what it shows, so that the largest right edge of
// the content view's subviews is where the title ends. On the right, the accessory: the accessory
// view when one is set, otherwise the accessory type's mark (disclosure indicator, checkmark).
// Highlighting paints the selection colour (unless the selection style is none) and highlights the
// labels of the content and accessory views.
#include <memory>
#include <optional>
#include <string>

#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

class UITableViewCell : public UIView {
  public:
    static constexpr CGFloat kMargin = 10;
    static constexpr CGFloat kAccessoryWidth = 20;

    // initWithFrame:reuseIdentifier:
    [[nodiscard]] virtual bool initWithFrame(CGRect frame,
                                             std::optional<std::string> reuseIdentifier);
    bool initWithFrame(CGRect frame) override { return initWithFrame(frame, std::nullopt); }

    const std::optional<std::string>& reuseIdentifier() const { return reuseIdentifier_; }

    const std::string& text() const;
    void setText(std::string text);
    UIColor textColor() const;
    void setTextColor(UIColor color);
    UIFont font() const;
    void setFont(UIFont font);
    const std::shared_ptr<UIImage>& image() const;
    void setImage(std::shared_ptr<UIImage> image);

    UITableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(UITableViewCellAccessoryType type);
    // While set, shown in the accessory place instead of the type's mark; the cell owns it.
    const std::shared_ptr<UIView>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<UIView> view);
    UITableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(UITableViewCellSelectionStyle style);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted, bool animated = false);
    // Whether the selection colour shows now: highlighted, and the style is not none.
    bool showsSelectionColor() const;

    const std::shared_ptr<UIView>& contentView() const { return contentView_; }
    const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
    // The accessory's place in the cell's coordinates (the type's mark or the view), or zero when
    // the cell shows no accessory.
    CGRect accessoryFrame() const;
    // What the accessory place shows now: a hidden accessory view shows nothing, and no mark.
    enum class AccessoryShown {
        None,
        View,
        DisclosureIndicator,
        DetailDisclosureButton,
        Checkmark
    };
    AccessoryShown accessoryShown() const;

    // Called when the table takes the cell from its reuse queue.
    virtual void prepareForReuse();

    void layoutSubviews() override;
    void draw(UIPainter& painter) const override;

  private:
    void propagateHighlight();

    std::optional<std::string> reuseIdentifier_;
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UIImageView> imageView_;
    std::shared_ptr<UIView> accessoryView_;
    UITableViewCellAccessoryType accessoryType_ = UITableViewCellAccessoryType::None;
    UITableViewCellSelectionStyle selectionStyle_ = UITableViewCellSelectionStyle::Blue;
    bool selected_ = false;
    bool highlighted_ = false;
};

// A plain cell, made and initialised.
std::shared_ptr<UITableViewCell> UIMakeTableViewCell(
    std::optional<std::string> reuseIdentifier = std::nullopt);
