/*
 * Tracks the key window, joins screens' views to a window with their appearance calls, and routes
 * input. A tap or scroll first brings layout up to date, then climbs from the hit view until a
 * handler takes it, which marks the window for redraw. Layout in turn fits screens' views to the
 * window's size.
 */
#include "UIKit/UIWindow.h"

#include "Foundation/NSRunLoop.h"
#include "UIKit/UIKitInternal.h"
#include "UIKit/UIPainter.h"
#include "UIKit/UIViewController.h"

namespace {
// Held weakly, so being key does not keep a window alive; once it is destroyed, keyWindow() gives
// null.
std::weak_ptr<UIWindow>& keyWindowSlot() {
    static std::weak_ptr<UIWindow> window;
    return window;
}
}  // namespace

bool UIWindow::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame))
        return false;
    setBackgroundColor(UIColor::blackColor());
    return true;
}

void UIWindow::makeKeyAndVisible() {
    NSAssertMainThread();
    keyWindowSlot() = uikit_internal::strongSelf<UIWindow>(this);
    setHidden(false);
    setNeedsDisplay();
}

bool UIWindow::isKeyWindow() const {
    return keyWindowSlot().lock().get() == this;
}

std::shared_ptr<UIWindow> UIWindow::keyWindow() {
    return keyWindowSlot().lock();
}

void UIWindow::addSubview(const std::shared_ptr<UIView>& view) {
    NSAssertMainThread();
    if (!view)
        return;
    // A screen's view joining the window makes the screen appear.
    auto controller =
        view->superview().get() != this && !uikit_internal::AppearanceSuppression::active()
            ? view->viewController()
            : nullptr;
    // Chosen before the add, while superview() still tells a newcomer from a view already here:
    // adding a direct subview again sends neither call.
    if (controller)
        controller->viewWillAppear(false);
    UIView::addSubview(view);
    if (controller)
        controller->viewDidAppear(false);
}

bool UIWindow::tapAt(CGPoint point) {
    NSAssertMainThread();
    // A handler may drop the last other reference to the window, which is still used after it
    // returns.
    auto keep = uikit_internal::strongSelf<UIWindow>(this);
    layoutIfNeeded();
    for (auto view = hitTest(point); view; view = view->superview()) {
        if (view->handleTap(view->convertPointFromView(point, this))) {
            setNeedsDisplay();
            return true;
        }
    }
    return false;
}

bool UIWindow::scrollAt(CGPoint point, CGFloat dx, CGFloat dy) {
    NSAssertMainThread();
    auto keep = uikit_internal::strongSelf<UIWindow>(this);
    layoutIfNeeded();
    for (auto view = hitTest(point); view; view = view->superview()) {
        if (view->handleScroll(dx, dy)) {
            setNeedsDisplay();
            return true;
        }
    }
    return false;
}

void UIWindow::layoutSubviews() {
    const CGRect b = bounds();
    // With bounds 400 by 300, a screen at (0, 120) becomes (0, 120, 400, 300); views without a
    // controller are left alone.
    for (const auto& view : subviews()) {
        if (!view->viewController())
            continue;
        // A screen sliding in or out (a modal presentation) keeps its place; only its size follows.
        view->setFrame({view->frame().origin, b.size});
    }
}

void UIWindow::draw(UIPainter& painter) const {
    UIView::draw(painter);
}
