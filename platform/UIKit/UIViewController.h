#pragma once
// A screen: a view made on first need, a title and navigation item, appearance calls, and modal
// presentation. Made with alloc then init (see make<T>() in Foundation/NSObject.h); a screen may be
// made and configured on a worker and handed to the main thread, but its view is made, shown and
// changed on the main thread only.
//
// Appearance calls, in order: viewWillAppear: before the view is shown, viewDidAppear: after;
// viewWillDisappear: before it goes, viewDidDisappear: after. They come when a screen is pushed,
// popped or uncovered on a navigation stack that is shown, when its view joins or leaves a window,
// and when a modal screen is presented over it or dismissed.
#include <memory>
#include <string>

#include "Foundation/NSObject.h"
#include "UIKit/UIKitTypes.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIView.h"

class UINavigationController;

class UIViewController : public NSObject {
  public:
    UIViewController() = default;
    // The base construction; answers whether the screen is usable (the base always is).
    virtual bool init();

    // view: the first request runs loadView (and then viewDidLoad).
    std::shared_ptr<UIView> view();
    // The base makes a plain view of the screen's application frame size.
    virtual void loadView();
    virtual void viewDidLoad() {}
    // Sets (or with nothing, lets go) the view; the next view request loads a new one.
    virtual void setView(std::shared_ptr<UIView> view);
    bool isViewLoaded() const { return static_cast<bool>(view_); }

    // The title; it is also the navigation item's title.
    const std::string& title() const { return title_; }
    virtual void setTitle(std::string title);
    std::shared_ptr<UINavigationItem> navigationItem();

    // The navigation stack that holds this screen, and the screen that holds or presented it.
    std::shared_ptr<UINavigationController> navigationController() const;
    std::shared_ptr<UIViewController> parentViewController() const { return parent_.lock(); }

    virtual void viewWillAppear(bool animated);
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated);
    // The container (a navigation stack) took the screen in or (nothing) let it go: after a push,
    // a pop, or a removal from under other screens, which sends no appearance calls.
    virtual void didMoveToParentViewController(const std::shared_ptr<UIViewController>& parent) {
        (void)parent;
    }
    // Shown: from viewWillAppear: until viewDidDisappear:.
    bool isShown() const { return shown_; }

    // Shows the screen modally over the whole window (over the navigation stack that holds this
    // one), owning it until it is dismissed. Dismissing on the presented screen itself, or on the
    // one that presented it, ends the presentation.
    void presentModalViewController(const std::shared_ptr<UIViewController>& controller,
                                    bool animated);
    void dismissModalViewControllerAnimated(bool animated);
    const std::shared_ptr<UIViewController>& modalViewController() const { return modal_; }

    // The base answers YES for portrait only.
    virtual bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation);
    // The base lets the view go when it is not shown in a window, so that it is made again when
    // next needed.
    virtual void didReceiveMemoryWarning();

    // Links kept by the containers (navigation controller, presentation); not owned.
    void setNavigationController(const std::weak_ptr<UINavigationController>& controller) {
        navigationController_ = controller;
    }
    void setParentViewController(const std::weak_ptr<UIViewController>& parent) {
        parent_ = parent;
    }

    // The screen whose view stands in the window for this one: the outermost navigation stack
    // that holds it (itself when none does).
    std::shared_ptr<UIViewController> containerRoot();

  private:
    std::string title_;
    std::shared_ptr<UIView> view_;
    std::shared_ptr<UINavigationItem> navigationItem_;
    std::weak_ptr<UINavigationController> navigationController_;
    std::weak_ptr<UIViewController> parent_;
    std::shared_ptr<UIViewController> modal_;
    bool shown_ = false;
    bool hiddenByModal_ = false;  // the presentation sent this stack's disappearance
};
