#pragma once
// The base of every screen of the application: made with a title (an empty one shows as a single
// space), a right-hand navigation button that calls doRightNavButton, a refresh hook run each time
// the screen is about to appear, and framing that keeps the view clear of the on-screen keyboard
// while the screen is shown.
#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIKitTypes.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"

class MyViewController : public UIViewController {
  public:
    MyViewController() = default;

    // initWithTitle: runs this object's own init() first (a subclass's init runs here, before the
    // title is set), then sets the title; nothing or an empty text becomes " ".
    [[nodiscard]] virtual bool initWithTitle(std::optional<std::string> title);

    // Called when the right-hand navigation button is tapped. Does nothing here.
    virtual void doRightNavButton();
    // setRightNavButton:withStyle: a titled button whose action is doRightNavButton; nothing
    // removes the right button. The change is animated.
    void setRightNavButton(std::optional<std::string> title, UIBarButtonItemStyle style);
    // setRightNavButtonImage:withStyle: the same with an image button.
    void setRightNavButtonImage(std::shared_ptr<UIImage> image, UIBarButtonItemStyle style);

    // The nearest kit navigation controller up the chain of parent screens, starting above this
    // one; nothing when the chain ends without one.
    std::shared_ptr<MyViewController> myNavigationController() const;
    // Whether this screen is a kit navigation controller (the end of the search above).
    virtual bool isMyNavigationController() const { return false; }

    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Hook run from viewWillAppear:. Does nothing here.
    virtual void refresh();

    // The first view that holds the input focus, depth first, a view before its subviews.
    static std::shared_ptr<UIView> findFirstResponder(const std::shared_ptr<UIView>& view);
    // The same over this screen's view (loading it when needed).
    std::shared_ptr<UIView> findFirstResponder();

    // The keyboard is about to show: the view loses the keyboard's height at once.
    void keyboardWillShow(const NSNotificationRef& notification);
    // The keyboard is about to go: the view gets the keyboard's height back, animated.
    void keyboardWillHide(const NSNotificationRef& notification);
    // Whether the view is shortened for the keyboard right now.
    bool adjustedFrameForKeyboard() const { return adjustedFrameForKeyboard_; }

    // The kit screen that contains this one; not owned.
    std::shared_ptr<MyViewController> myParentViewController() const {
        return myParentViewController_.lock();
    }
    void setMyParentViewController(const std::weak_ptr<MyViewController>& parent) {
        myParentViewController_ = parent;
    }

    static constexpr double kKeyboardHideDuration = 0.25;

  private:
    std::weak_ptr<MyViewController> myParentViewController_;
    bool adjustedFrameForKeyboard_ = false;
};
