#pragma once
// A button of the navigation bar: a title or an image, a style (plain, bordered, done) and an
// action sent to its target (not owned) when tapped. An item without an action does nothing when
// tapped, except as a back button, which the navigation controller handles itself.
#include <memory>
#include <string>

#include "Foundation/NSObject.h"
#include "UIKit/UIAction.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIKitTypes.h"

class UIBarButtonItem : public NSObject {
  public:
    [[nodiscard]] bool initWithTitle(std::string title, UIBarButtonItemStyle style,
                                     UIAction action = {});
    template <class T, class Selector>
    [[nodiscard]] bool initWithTitle(std::string title, UIBarButtonItemStyle style,
                                     const std::shared_ptr<T>& target, Selector selector) {
        return initWithTitle(std::move(title), style, UIAction::make(target, selector));
    }
    [[nodiscard]] bool initWithImage(std::shared_ptr<UIImage> image, UIBarButtonItemStyle style,
                                     UIAction action = {});
    template <class T, class Selector>
    [[nodiscard]] bool initWithImage(std::shared_ptr<UIImage> image, UIBarButtonItemStyle style,
                                     const std::shared_ptr<T>& target, Selector selector) {
        return initWithImage(std::move(image), style, UIAction::make(target, selector));
    }

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image);
    UIBarButtonItemStyle style() const { return style_; }
    void setStyle(UIBarButtonItemStyle style);
    const UIAction& action() const { return action_; }
    void setAction(UIAction action) { action_ = std::move(action); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    NSInteger tag() const { return tag_; }
    void setTag(NSInteger tag) { tag_ = tag; }

    // The user's tap: sends the action with this item as the sender when enabled; answers whether
    // anything was called.
    bool tap();

  private:
    std::string title_;
    std::shared_ptr<UIImage> image_;
    UIBarButtonItemStyle style_ = UIBarButtonItemStyle::Plain;
    UIAction action_;
    bool enabled_ = true;
    NSInteger tag_ = 0;
};

// A titled bar button, made and initialised.
std::shared_ptr<UIBarButtonItem> UIMakeBarButtonItem(std::string title, UIBarButtonItemStyle style,
                                                     UIAction action = {});
