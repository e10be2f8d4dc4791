/*
 * Builds a screen's view on demand and takes a screen through modal presentation and dismissal. A
 * request through view() runs loadView, setView and viewDidLoad; a memory warning can drop the
 * view, so that cycle may repeat. Presenting and dismissing send the covered side's appearance
 * calls to containerRoot(), the outermost stack, and not to the screen inside it. Two flags link
 * the steps: shown_ tells whether a disappearance is due, and hiddenByModal_ makes dismissal bring
 * back only what a presentation hid.
 */
#include "UIKit/UIViewController.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/UIAnimation.h"
#include "UIKit/UIKitInternal.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

using uikit_internal::strongSelf;

bool UIViewController::init() {
    return true;
}

std::shared_ptr<UIView> UIViewController::view() {
    if (!view_) {
        NSAssertMainThread();
        loadView();
        if (!view_) {
            // A loadView that set no view: the platform's plain one, so that callers always get a
            // view.
            UIViewController::loadView();
        }
        // Runs once view_ is set, so an override can call view() without starting a second load.
        viewDidLoad();
    }
    return view_;
}

void UIViewController::loadView() {
    CGRect frame = UIScreen::mainScreen()->applicationFrame();
    auto view = UIMakeView<UIView>(CGRectMake(0, 0, frame.size.width, frame.size.height));
    view->setBackgroundColor(UIColor::whiteColor());
    setView(view);
}

void UIViewController::setView(std::shared_ptr<UIView> view) {
    // The old view's link is cleared only while it still names this screen, since another screen
    // may have taken the view over.
    if (view_ && view_->viewController().get() == this)
        view_->setViewController({});
    view_ = std::move(view);
    // The screen owns its view, so the link back is weak; a strong one would keep both alive for
    // ever.
    if (view_)
        view_->setViewController(uikit_internal::weakSelf<UIViewController>(this));
}

void UIViewController::setTitle(std::string title) {
    title_ = std::move(title);
    navigationItem()->setTitle(title_);
    UIView::setNeedsDisplay();
}

std::shared_ptr<UINavigationItem> UIViewController::navigationItem() {
    if (!navigationItem_) {
        navigationItem_ = std::make_shared<UINavigationItem>();
        (void)navigationItem_->initWithTitle(title_);
    }
    return navigationItem_;
}

std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
    return navigationController_.lock();
}

void UIViewController::viewWillAppear(bool) {
    // isShown() reads this flag, so an override has to call the base, or a later presentation
    // sends no disappearance.
    shown_ = true;
}
void UIViewController::viewDidAppear(bool) {}
void UIViewController::viewWillDisappear(bool) {}
void UIViewController::viewDidDisappear(bool) {
    shown_ = false;
}

std::shared_ptr<UIViewController> UIViewController::containerRoot() {
    std::shared_ptr<UIViewController> root = strongSelf<UIViewController>(this);
    // Climbs one link at a time: for a screen in stack A, itself held by stack B, the result is B.
    while (root) {
        auto nav = root->navigationController();
        if (!nav)
            break;
        root = nav;
    }
    return root;
}

void UIViewController::presentModalViewController(
    const std::shared_ptr<UIViewController>& controller, bool animated) {
    NSAssertMainThread();
    if (!controller || controller.get() == this)
        return;
    if (modal_) {
        NSLog("presentModalViewController: a modal screen is already shown");
        return;
    }
    auto keep = strongSelf<UIViewController>(this);
    auto host = containerRoot();
    if (!host)
        host = keep;
    std::shared_ptr<UIWindow> window;
    if (host && host->isViewLoaded())
        window = host->view()->window();
    if (!window)
        window = UIWindow::keyWindow();

    modal_ = controller;
    controller->setParentViewController(keep);
    // Loaded ahead of the appearance calls, so that viewDidLoad precedes viewWillAppear.
    auto modalView = controller->view();
    const bool hostShown = host && host->isShown();
    if (hostShown)
        host->viewWillDisappear(animated);
    if (window)
        controller->viewWillAppear(animated);
    if (window) {
        // UIWindow::addSubview would send its own appearance calls for this view; suppressing them
        // keeps each from arriving twice.
        uikit_internal::AppearanceSuppression quiet;
        CGRect frame = UIScreen::mainScreen()->applicationFrame();
        modalView->setFrame(window->convertRectToView(frame, nullptr));
        window->addSubview(modalView);
    }
    if (hostShown) {
        // Set on the host, not on this screen, and only if it was shown, so that dismissal knows
        // whether to send the matching appearance.
        host->hiddenByModal_ = true;
        host->viewDidDisappear(animated);
    }
    if (window)
        controller->viewDidAppear(animated);

    UIAnimationRecord record;
    record.kind = UIAnimationRecord::Kind::PresentModal;
    record.animated = animated;
    record.view = modalView;
    if (host && host->isViewLoaded())
        record.otherView = host->view();
    record.duration = animated ? UITransitionDuration : 0;
    UIAddAnimationRecord(record);
    UIView::setNeedsDisplay();
}

void UIViewController::dismissModalViewControllerAnimated(bool animated) {
    NSAssertMainThread();
    auto keep = strongSelf<UIViewController>(this);
    if (!modal_) {
        // Asked of the presented screen (or of a screen on its stack): its presenter dismisses.
        auto root = containerRoot();
        // For a screen S in stack N presented by P, the root is N and its parent P; as P's modal_
        // is N, the call is repeated on P, which takes the path below.
        auto presenter = root ? root->parentViewController() : nullptr;
        if (presenter && presenter->modal_ == root)
            presenter->dismissModalViewControllerAnimated(animated);
        return;
    }
    // Holds the presented screen past modal_.reset(), as it still has calls to receive.
    auto controller = modal_;
    auto host = containerRoot();
    const bool modalShown = controller->isShown();
    const bool uncover = host && host->hiddenByModal_;
    if (modalShown)
        controller->viewWillDisappear(animated);
    if (uncover)
        host->viewWillAppear(animated);
    // Checked first because view() would otherwise load a view just to remove it.
    std::shared_ptr<UIView> modalView = controller->isViewLoaded() ? controller->view() : nullptr;
    if (modalView) {
        uikit_internal::AppearanceSuppression quiet;
        modalView->removeFromSuperview();
    }
    modal_.reset();
    if (modalShown)
        controller->viewDidDisappear(animated);
    if (uncover) {
        // Cleared before the call, so that if viewDidAppear presents another screen, the flag set
        // by that presentation survives.
        host->hiddenByModal_ = false;
        host->viewDidAppear(animated);
    }
    controller->setParentViewController({});

    UIAnimationRecord record;
    record.kind = UIAnimationRecord::Kind::DismissModal;
    record.animated = animated;
    if (host && host->isViewLoaded())
        record.view = host->view();
    record.otherView = modalView;
    record.duration = animated ? UITransitionDuration : 0;
    UIAddAnimationRecord(record);
    UIView::setNeedsDisplay();
}

bool UIViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
    return orientation == UIInterfaceOrientation::Portrait;
}

void UIViewController::didReceiveMemoryWarning() {
    // Dropping the view means viewDidLoad runs again at the next request, so overrides must allow
    // for repeated calls.
    if (view_ && !view_->window())
        setView(nullptr);
}
