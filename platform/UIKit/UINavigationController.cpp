/*
 * Keeps screens in stack_, root first and top last, with only the top screen's view inside the
 * container. Push and pop change stack_, then call showTopView() to exchange the views and
 * record() to describe the transition. Whether the controller is shown is read once before the
 * change, so the will and did calls always match. The container's layoutSubviews() places the bar
 * and top view, reaching the controller through a weak pointer. Until the view is loaded, changes
 * touch only the stack and the records; loadView() catches up.
 */
#include "UIKit/UINavigationController.h"

#include <algorithm>

#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/UIAnimation.h"
#include "UIKit/UIKitInternal.h"
#include "UIKit/UIScreen.h"

using uikit_internal::strongSelf;

// The navigation controller's view: the bar on top, the top screen's view filling the rest.
class UINavigationController::ContainerView : public UIView {
  public:
    // Weak because the controller owns this view: a strong pointer back would form a cycle, and
    // neither would be freed.
    std::weak_ptr<UINavigationController> controller;

    void layoutSubviews() override {
        auto nav = controller.lock();
        // The view can outlive its controller when someone else still holds it; then there is
        // nothing to lay out.
        if (!nav)
            return;
        const CGRect b = bounds();
        const auto& bar = nav->navigationBar();
        bar->setFrame(CGRectMake(0, 0, b.size.width, UINavigationBar::kHeight));
        // Asked for even when the frame stays the same, as after a push, which changes the top
        // screen but not the bar's size.
        bar->setNeedsLayout();
        // Layout never loads a screen's view; showTopView() does that before it asks for layout.
        if (auto top = nav->topViewController(); top && top->isViewLoaded()) {
            top->view()->setFrame(
                CGRectMake(0, UINavigationBar::kHeight, b.size.width,
                           std::max(0.0, b.size.height - UINavigationBar::kHeight)));
        }
    }
};

// Fails on a null root, so a controller set up here starts with one screen, and the pops below
// never take the last one.
bool UINavigationController::initWithRootViewController(
    const std::shared_ptr<UIViewController>& root) {
    // The base construction, not the virtual init: a subclass's init calls this one.
    if (!UIViewController::init() || !root)
        return false;
    stack_ = {root};
    auto self = strongSelf<UINavigationController>(this);
    root->setNavigationController(self);
    root->setParentViewController(self);
    return true;
}

// Made at first use, so the bar can be set up before the view is loaded; loadView() then adds the
// same bar. The width of 320 is only a start, as each layout of the container sets the real one.
const std::shared_ptr<UINavigationBar>& UINavigationController::navigationBar() {
    if (!bar_) {
        bar_ = UIMakeView<UINavigationBar>(CGRectMake(0, 0, 320, UINavigationBar::kHeight));
        bar_->setNavigationController(strongSelf<UINavigationController>(this));
    }
    return bar_;
}

void UINavigationController::loadView() {
    CGRect frame = UIScreen::mainScreen()->applicationFrame();
    auto container =
        UIMakeView<ContainerView>(CGRectMake(0, 0, frame.size.width, frame.size.height));
    container->controller = strongSelf<UINavigationController>(this);
    container->setBackgroundColor(UIColor::whiteColor());
    container->setClipsToBounds(true);
    container->addSubview(navigationBar());
    setView(container);
    // Must follow setView(), since showTopView() returns early while no view is loaded. Screens
    // pushed before this point get onto the screen here.
    showTopView();
}

std::shared_ptr<UIViewController> UINavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

// Looks only at a modal screen presented by the top screen itself, one level deep.
std::shared_ptr<UIViewController> UINavigationController::visibleViewController() const {
    auto top = topViewController();
    if (top && top->modalViewController())
        return top->modalViewController();
    return top;
}

// Puts the top screen's view (and only it) below the bar.
void UINavigationController::showTopView() {
    // Nothing to exchange yet; loadView() calls this again once the container exists.
    if (!isViewLoaded())
        return;
    auto container = view();
    auto top = topViewController();
    std::shared_ptr<UIView> topView = top ? top->view() : nullptr;
    // A copy, so that removing views from the container does not disturb the loop.
    auto subviews = container->subviews();
    for (const auto& sub : subviews) {
        if (sub != bar_ && sub != topView)
            sub->removeFromSuperview();
    }
    // A top view that is already in place is not added again, so calling this twice is harmless.
    if (topView && topView->superview() != container)
        container->addSubview(topView);
    container->bringSubviewToFront(bar_.get());
    // Laid out at once instead of later: the new top view has its final frame before the
    // transition is recorded and viewDidAppear: is sent.
    container->setNeedsLayout();
    container->layoutIfNeeded();
    UIView::setNeedsDisplay();
}

void UINavigationController::record(Transition::Kind kind, bool animated,
                                    const std::shared_ptr<UIViewController>& from,
                                    const std::shared_ptr<UIViewController>& to) {
    // The transition holds both screens weakly, so remembering a pop does not keep the popped
    // screen alive.
    lastTransition_ = {kind, animated, from, to};
    UIAnimationRecord record;
    record.kind = kind == Transition::Kind::Push ? UIAnimationRecord::Kind::Push
                                                 : UIAnimationRecord::Kind::Pop;
    record.animated = animated;
    // An unanimated change is recorded too, with duration 0.
    record.duration = animated ? UITransitionDuration : 0;
    // Asking for view() could load it, so a screen without a loaded view leaves its field unset.
    if (to && to->isViewLoaded())
        record.view = to->view();
    if (from && from->isViewLoaded())
        record.otherView = from->view();
    UIAddAnimationRecord(record);
}

void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& controller,
                                                bool animated) {
    NSAssertMainThread();
    if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end() ||
        controller.get() == this) {
        NSLog("pushViewController: the screen is missing or already on the stack");
        return;
    }
    // Holds this controller until the method returns, as the screens' callbacks may drop the last
    // other reference to it.
    auto keep = strongSelf<UINavigationController>(this);
    auto old = topViewController();
    controller->setNavigationController(keep);
    controller->setParentViewController(keep);
    const bool shown = isShown();
    if (isViewLoaded())
        controller->view();  // loaded before it hears that it will appear
    if (shown && old)
        old->viewWillDisappear(animated);
    if (shown)
        controller->viewWillAppear(animated);
    // The stack changes between the will and did calls: in viewWillAppear: topViewController()
    // still gives the old screen, in viewDidAppear: the new one.
    stack_.push_back(controller);
    showTopView();
    record(Transition::Kind::Push, animated, old, controller);
    if (shown && old)
        old->viewDidDisappear(animated);
    if (shown)
        controller->viewDidAppear(animated);
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
    NSAssertMainThread();
    // With one screen left this is the root, which stays.
    if (stack_.size() < 2)
        return nullptr;
    auto keep = strongSelf<UINavigationController>(this);
    auto old = stack_.back();
    auto uncovered = stack_[stack_.size() - 2];
    const bool shown = isShown();
    if (shown)
        old->viewWillDisappear(animated);
    if (shown)
        uncovered->viewWillAppear(animated);
    stack_.pop_back();
    showTopView();
    record(Transition::Kind::Pop, animated, old, uncovered);
    if (shown)
        old->viewDidDisappear(animated);
    if (shown)
        uncovered->viewDidAppear(animated);
    // The links are cleared only after viewDidDisappear:, so the leaving screen can still reach
    // this controller during its appearance calls.
    old->setNavigationController({});
    old->setParentViewController({});
    old->didMoveToParentViewController(nullptr);
    return old;
}

bool UINavigationController::removeViewController(
    const std::shared_ptr<UIViewController>& controller, bool animated) {
    NSAssertMainThread();
    const auto found = std::find(stack_.begin(), stack_.end(), controller);
    if (!controller || found == stack_.end() || found == stack_.begin())
        return false;
    // The top screen takes the full pop path, with its appearance calls and a recorded transition.
    if (controller == stack_.back())
        return popViewControllerAnimated(animated) != nullptr;
    // Covered, so out of view already: no appearance calls, nothing on screen changes.
    auto keep = strongSelf<UINavigationController>(this);
    // Neither showTopView() nor record() is needed, since the top screen, and so the container's
    // content, stays the same.
    stack_.erase(found);
    controller->setNavigationController({});
    controller->setParentViewController({});
    controller->didMoveToParentViewController(nullptr);
    return true;
}

// Goes to the root in one transition. With A, B, C, D on the stack, B, C and D are returned, but
// only D hears that it disappears and only A that it appears; B and C were covered already.
std::vector<std::shared_ptr<UIViewController>>
UINavigationController::popToRootViewControllerAnimated(bool animated) {
    NSAssertMainThread();
    if (stack_.size() < 2)
        return {};
    auto keep = strongSelf<UINavigationController>(this);
    auto old = stack_.back();
    auto root = stack_.front();
    const bool shown = isShown();
    if (shown)
        old->viewWillDisappear(animated);
    if (shown)
        root->viewWillAppear(animated);
    // Copied before the resize, which drops the stack's own references to these screens.
    std::vector<std::shared_ptr<UIViewController>> popped(stack_.begin() + 1, stack_.end());
    stack_.resize(1);
    showTopView();
    record(Transition::Kind::Pop, animated, old, root);
    if (shown)
        old->viewDidDisappear(animated);
    if (shown)
        root->viewDidAppear(animated);
    for (const auto& controller : popped) {
        controller->setNavigationController({});
        controller->setParentViewController({});
        controller->didMoveToParentViewController(nullptr);
    }
    return popped;
}

void UINavigationController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (auto top = topViewController()) {
        // Loads the view first, so that a screen finds its view ready in viewWillAppear:, as in a
        // push.
        top->view();
        top->viewWillAppear(animated);
    }
}

void UINavigationController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (auto top = topViewController())
        top->viewDidAppear(animated);
}

void UINavigationController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    if (auto top = topViewController())
        top->viewWillDisappear(animated);
}

void UINavigationController::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    if (auto top = topViewController())
        top->viewDidDisappear(animated);
}

bool UINavigationController::shouldAutorotateToInterfaceOrientation(
    UIInterfaceOrientation orientation) {
    auto top = topViewController();
    return top ? top->shouldAutorotateToInterfaceOrientation(orientation)
               : UIViewController::shouldAutorotateToInterfaceOrientation(orientation);
}
