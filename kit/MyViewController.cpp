/*
 * Supplies what screens have in common: a title, a right navigation button, a refresh on each
 * appearance, and a view that gives way to the keyboard. Keyboard notifications are heard from
 * viewWillAppear until viewDidDisappear, and adjustedFrameForKeyboard_ pairs each shrinking of the
 * view with one growing back. Two searches complete it, one up the parent screens for the
 * navigation controller and one down the view tree for the first responder.
 */
#include "kit/MyViewController.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationItem.h"

namespace {

// The keyboard's height from a keyboard notification; a notification without the bounds entry
// moves nothing.
CGFloat keyboardHeight(const NSNotificationRef& notification) {
    if (!notification)
        return 0;
    const auto* bounds = notification->userInfoValue<CGRect>(UIKeyboardBoundsUserInfoKey);
    return bounds ? bounds->size.height : 0;
}

}  // namespace

bool MyViewController::initWithTitle(std::optional<std::string> title) {
    // init() is virtual: a subclass's own initialisation runs before the title is set.
    if (!init())
        return false;
    const bool none = !title || title->empty();
    setTitle(none ? std::string(1, ' ') : std::move(*title));
    return true;
}

// Both kinds of right button call this when tapped.
void MyViewController::doRightNavButton() {}

void MyViewController::setRightNavButton(std::optional<std::string> title,
                                         UIBarButtonItemStyle style) {
    // Stays null when there is no title or the button cannot be initialised, and setting null
    // takes away the button shown before. An empty title still makes a button.
    std::shared_ptr<UIBarButtonItem> button;
    if (title) {
        button = alloc<UIBarButtonItem>();
        if (!button->initWithTitle(std::move(*title), style, self<MyViewController>(),
                                   &MyViewController::doRightNavButton))
            button = nullptr;
    }
    navigationItem()->setRightBarButtonItem(std::move(button), true);
}

void MyViewController::setRightNavButtonImage(std::shared_ptr<UIImage> image,
                                              UIBarButtonItemStyle style) {
    std::shared_ptr<UIBarButtonItem> button;
    if (image) {
        button = alloc<UIBarButtonItem>();
        if (!button->initWithImage(std::move(image), style, self<MyViewController>(),
                                   &MyViewController::doRightNavButton))
            button = nullptr;
    }
    navigationItem()->setRightBarButtonItem(std::move(button), true);
}

// The walk starts at the parent, so a navigation controller does not find itself. The result is
// null when no ancestor is one.
std::shared_ptr<MyViewController> MyViewController::myNavigationController() const {
    auto screen = myParentViewController();
    while (screen && !screen->isMyNavigationController())
        screen = screen->myParentViewController();
    return screen;
}

void MyViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    refresh();
    // Cleared before the observers are added, so that the first keyboard shown in this appearance
    // moves the view.
    adjustedFrameForKeyboard_ = false;
    auto center = NSNotificationCenter::defaultCenter();
    auto me = self<MyViewController>();
    center->addObserver(me, &MyViewController::keyboardWillShow, UIKeyboardWillShowNotification,
                        nullptr);
    center->addObserver(me, &MyViewController::keyboardWillHide, UIKeyboardWillHideNotification,
                        nullptr);
}

void MyViewController::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    auto center = NSNotificationCenter::defaultCenter();
    // Removed by name, so that other notifications this object may observe are left alone.
    center->removeObserver(this, UIKeyboardWillShowNotification, nullptr);
    center->removeObserver(this, UIKeyboardWillHideNotification, nullptr);
}

void MyViewController::refresh() {}

// Searches depth first, testing a view before its subviews, and stops at the first match.
std::shared_ptr<UIView> MyViewController::findFirstResponder(const std::shared_ptr<UIView>& view) {
    if (!view)
        return nullptr;
    if (view->isFirstResponder())
        return view;
    // A copy, so that a search that changes the tree cannot invalidate the walk.
    const auto subviews = view->subviews();
    for (const auto& subview : subviews) {
        if (auto found = findFirstResponder(subview))
            return found;
    }
    return nullptr;
}

std::shared_ptr<UIView> MyViewController::findFirstResponder() {
    return findFirstResponder(view());
}

void MyViewController::keyboardWillShow(const NSNotificationRef& notification) {
    if (adjustedFrameForKeyboard_)
        return;
    // Further show notifications can arrive while the keyboard is up; the flag keeps them from
    // shrinking the view again. With a height of 416 and a keyboard of 216, the view becomes 200
    // high, its origin unchanged.
    adjustedFrameForKeyboard_ = true;
    const CGFloat height = keyboardHeight(notification);
    auto shown = view();
    CGRect frame = shown->frame();
    frame.size.height -= height;
    shown->setFrame(frame);
}

void MyViewController::keyboardWillHide(const NSNotificationRef& notification) {
    // A hide with no show before it would make the view taller than it was.
    if (!adjustedFrameForKeyboard_)
        return;
    adjustedFrameForKeyboard_ = false;
    const CGFloat height = keyboardHeight(notification);
    auto shown = view();
    // The frame change has to sit between begin and commit to be animated; in the example above
    // the height slides from 200 back to 416.
    UIView::beginAnimations(std::nullopt, nullptr);
    UIView::setAnimationDuration(kKeyboardHideDuration);
    CGRect frame = shown->frame();
    frame.size.height += height;
    shown->setFrame(frame);
    UIView::commitAnimations();
}
