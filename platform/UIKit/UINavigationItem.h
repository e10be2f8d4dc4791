#pragma once
// What a screen shows in the navigation bar while it is on top: its title and its left and right
// buttons; and the back button that the screen above it shows to return to it. The item owns its
// buttons; setting none removes one.
#include <memory>
#include <string>

#include "Foundation/NSObject.h"
#include "UIKit/UIBarButtonItem.h"

class UINavigationItem : public NSObject {
  public:
    [[nodiscard]] bool initWithTitle(std::string title);

    const std::string& title() const { return title_; }
    void setTitle(std::string title);

    const std::shared_ptr<UIBarButtonItem>& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);
    const std::shared_ptr<UIBarButtonItem>& rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);
    // Shown by the screen above this one; its title replaces this screen's title on that button.
    const std::shared_ptr<UIBarButtonItem>& backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(std::shared_ptr<UIBarButtonItem> item);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides) { hidesBackButton_ = hides; }

    // Whether the last change of the left or right button asked to animate (for the backend).
    bool lastButtonChangeAnimated() const { return lastChangeAnimated_; }

  private:
    void buttonsChanged(bool animated);

    std::string title_;
    std::shared_ptr<UIBarButtonItem> left_;
    std::shared_ptr<UIBarButtonItem> right_;
    std::shared_ptr<UIBarButtonItem> back_;
    bool hidesBackButton_ = false;
    bool lastChangeAnimated_ = false;
};
