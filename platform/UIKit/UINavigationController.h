#pragma once
// A stack of screens with a navigation bar. It owns the screens it holds; the top one's view fills
// the area below the bar. While the stack is shown (its own appearance calls have come), pushing
// and popping send the appearance calls in this order: the old top's viewWillDisappear:, the new
// top's viewWillAppear:, the views are exchanged, then the old top's viewDidDisappear: and the new
// top's viewDidAppear:. All four come at once; an animated push or pop is recorded
// (UIAnimationRecord, lastTransition) for the backend to slide.
#include <memory>
#include <vector>

#include "UIKit/UINavigationBar.h"
#include "UIKit/UIViewController.h"

class UINavigationController : public UIViewController {
  public:
    struct Transition {
        enum class Kind { None, Push, Pop } kind = Kind::None;
        bool animated = false;
        std::weak_ptr<UIViewController> from;
        std::weak_ptr<UIViewController> to;
    };

    // The stack with its root screen.
    [[nodiscard]] bool initWithRootViewController(const std::shared_ptr<UIViewController>& root);

    // Main thread. A screen that is already on the stack, or nothing, is not pushed.
    void pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
    // Main thread. Pops the top screen and gives it; the root is never popped (nothing).
    std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
    // Main thread. Takes this screen off the stack, wherever it is: from the top as a pop, from
    // under other screens without a transition (they stay as they are). The root is never taken
    // off; false when the screen is not on the stack or is the root. A screen that ends its own
    // work (an import, a cancel) leaves this way, so that it never pops a screen that came
    // later.
    bool removeViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
    // Main thread. Pops every screen above the root and gives them, bottom first.
    std::vector<std::shared_ptr<UIViewController>> popToRootViewControllerAnimated(bool animated);

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return stack_; }
    std::shared_ptr<UIViewController> topViewController() const;
    std::shared_ptr<UIViewController> visibleViewController() const;
    const std::shared_ptr<UINavigationBar>& navigationBar();
    const Transition& lastTransition() const { return lastTransition_; }

    // The view: the bar at the top and the top screen's view below it.
    void loadView() override;

    // Passed on to the top screen after this controller's own.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

  private:
    class ContainerView;
    void showTopView();
    void record(Transition::Kind kind, bool animated, const std::shared_ptr<UIViewController>& from,
                const std::shared_ptr<UIViewController>& to);

    std::vector<std::shared_ptr<UIViewController>> stack_;
    std::shared_ptr<UINavigationBar> bar_;
    Transition lastTransition_;
};
