#pragma once
// The bar at the top of a navigation controller's view, 44 points high. It shows what the top
// screen's navigation item asks for: the title in the middle; on the left the item's left button,
// or else (below the root) a back button titled with the back button title of the screen below
// (its backBarButtonItem's title, or its title, or "Back" when that is empty); on the right the
// item's right button. A tap on the back button pops the top screen, animated.
#include <memory>
#include <optional>
#include <string>

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIView.h"

class UINavigationController;

class UINavigationBar : public UIView {
  public:
    static constexpr CGFloat kHeight = 44;

    // One button as the bar shows it, in the bar's coordinates.
    struct Button {
        std::shared_ptr<UIBarButtonItem> item;  // the back button: the screen below's item, if any
        std::string title;
        std::shared_ptr<UIImage> image;
        UIBarButtonItemStyle style = UIBarButtonItemStyle::Plain;
        bool isBackButton = false;
        bool enabled = true;
        CGRect frame;
    };

    void setNavigationController(const std::weak_ptr<UINavigationController>& controller) {
        controller_ = controller;
    }

    // What the bar shows now, read from the navigation stack.
    std::string title() const;
    std::optional<Button> leftButton() const;
    std::optional<Button> rightButton() const;
    CGRect titleFrame() const;
    // Whether the title is cut short in its frame, and the whole text of the title or button
    // under a point (bar coordinates) when it is cut short there, for a tooltip.
    bool isTitleTruncated() const;
    std::optional<std::string> truncatedTextAt(CGPoint point) const;

    // The user's taps on the buttons; answer whether one was there and did something.
    bool tapLeftButton();
    bool tapRightButton();
    bool handleTap(CGPoint point) override;

    void draw(UIPainter& painter) const override;

  private:
    std::optional<Button> layoutButton(std::optional<Button> button, bool left) const;
    std::weak_ptr<UINavigationController> controller_;
};
