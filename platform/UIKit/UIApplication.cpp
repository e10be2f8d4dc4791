/*
 * Runs the application: launching, opening and receiving URLs, the alert queue, and the routing of
 * taps, scrolls and painting. UIApplicationMain makes the delegate, queues command line URLs,
 * launches, runs the backend's loop and then tells the delegate of termination. URLs arriving
 * before launch has finished wait in pendingURLs_ and are replayed by finishLaunching. The front
 * of alerts_ is the alert on screen, and it takes input before the key window does. The backend,
 * URL opener and delegate factories are process-wide and share one mutex; the application's own
 * fields have no lock and rely on the main thread.
 */
#include "UIKit/UIApplication.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIAnimation.h"
#include "UIKit/UIPainter.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace {

std::mutex& seamMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<UIApplicationBackend>& backendSlot() {
    static std::shared_ptr<UIApplicationBackend> backend;
    return backend;
}
std::shared_ptr<UIURLOpener>& openerSlot() {
    static std::shared_ptr<UIURLOpener> opener;
    return opener;
}
// The transparent comparator std::less<> lets UIApplicationMakeDelegate look up a string_view
// without building a std::string.
std::map<std::string, UIApplicationDelegateFactory, std::less<>>& registry() {
    static std::map<std::string, UIApplicationDelegateFactory, std::less<>> factories;
    return factories;
}

// The record's view stays empty, since an alert is not a UIView.
void recordAlert(UIAnimationRecord::Kind kind) {
    UIAnimationRecord record;
    record.kind = kind;
    record.animated = true;
    record.duration = 0.2;
    UIAddAnimationRecord(record);
}

}  // namespace

int UIHeadlessApplicationBackend::run(UIApplication&) {
    NSRunLoop::mainRunLoop().runUntilWorkersDone();
    return 0;
}

std::shared_ptr<UIApplication> UIApplication::sharedApplication() {
    static auto application = std::make_shared<UIApplication>();
    return application;
}

void UIApplication::setDelegate(std::shared_ptr<UIApplicationDelegate> delegate) {
    delegate_ = std::move(delegate);
}

bool UIApplication::openURL(const std::shared_ptr<NSURL>& url) {
    NSAssertMainThread();
    if (!url)
        return false;
    // The opener is copied under the lock and called after it is released. The mutex is not
    // recursive, so an opener that called setURLOpener under the lock would deadlock.
    std::shared_ptr<UIURLOpener> opener;
    {
        std::lock_guard lock(seamMutex());
        opener = openerSlot();
    }
    if (!opener) {
        // The URL itself may carry a contact's details, so only its scheme goes to the log.
        NSLog("openURL: nothing on this system opens " + url->scheme().value_or("") + ": URLs");
        return false;
    }
    return opener->openURL(*url);
}

void UIApplication::setURLOpener(std::shared_ptr<UIURLOpener> opener) {
    std::lock_guard lock(seamMutex());
    openerSlot() = std::move(opener);
}

void UIApplication::deliverURL(std::shared_ptr<NSURL> url) {
    if (!url)
        return;
    // The posted block holds a strong reference, so the application outlives the wait for the main
    // run loop.
    auto self = std::static_pointer_cast<UIApplication>(shared_from_this());
    NSRunLoop::mainRunLoop().post([self, url = std::move(url)] { self->handleURL(url); });
}

void UIApplication::handleURL(const std::shared_ptr<NSURL>& url) {
    NSAssertMainThread();
    if (!launched_) {
        pendingURLs_.push_back(url);
        return;
    }
    auto self = std::static_pointer_cast<UIApplication>(shared_from_this());
    if (auto delegate = delegate_)
        delegate->applicationHandleOpenURL(self, url);
}

std::shared_ptr<UIWindow> UIApplication::keyWindow() const {
    return UIWindow::keyWindow();
}

void UIApplication::addAlert(const std::shared_ptr<UIAlertView>& alert) {
    NSAssertMainThread();
    // Queuing an alert that is already shown or waiting changes nothing, so each alert appears in
    // the queue at most once and one removal is enough.
    if (!alert || std::find(alerts_.begin(), alerts_.end(), alert) != alerts_.end())
        return;
    alerts_.push_back(alert);
    // Size 1 means the new alert went straight to the front. A later one gets its ShowAlert record
    // from removeAlert, when it reaches the front.
    if (alerts_.size() == 1)
        recordAlert(UIAnimationRecord::Kind::ShowAlert);
    setNeedsDisplay();
}

void UIApplication::removeAlert(const UIAlertView* alert) {
    NSAssertMainThread();
    auto it = std::find_if(alerts_.begin(), alerts_.end(),
                           [&](const auto& a) { return a.get() == alert; });
    if (it == alerts_.end())
        return;
    // Must be worked out before the erase, which invalidates the iterator.
    const bool wasShown = it == alerts_.begin();
    auto keep = *it;  // the alert may be given up only once this is done with it
    alerts_.erase(it);
    // With A shown and B waiting, removing A records DismissAlert and then ShowAlert for B.
    // Removing B instead records nothing, as it was never on screen.
    if (wasShown) {
        recordAlert(UIAnimationRecord::Kind::DismissAlert);
        if (!alerts_.empty())
            recordAlert(UIAnimationRecord::Kind::ShowAlert);
    }
    setNeedsDisplay();
}

std::shared_ptr<UIAlertView> UIApplication::visibleAlert() const {
    return alerts_.empty() ? nullptr : alerts_.front();
}

bool UIApplication::sendTap(CGPoint point) {
    NSAssertMainThread();
    auto keep = std::static_pointer_cast<UIApplication>(shared_from_this());
    // The tap counts as handled even when it misses every button, so it never reaches the window
    // beneath the alert.
    if (auto alert = visibleAlert()) {
        alert->tapAt(point, UIScreen::mainScreen()->bounds());
        return true;
    }
    auto window = keyWindow();
    return window && window->tapAt(point);
}

bool UIApplication::sendScroll(CGPoint point, CGFloat dx, CGFloat dy) {
    NSAssertMainThread();
    if (visibleAlert())
        return false;
    auto window = keyWindow();
    return window && window->scrollAt(point, dx, dy);
}

void UIApplication::drawScreen(UIPainter& painter) const {
    NSAssertMainThread();
    if (auto window = keyWindow()) {
        // Pending layout is settled first, so that the views are painted with current frames.
        window->layoutIfNeeded();
        window->drawHierarchy(painter);
    }
    if (auto alert = visibleAlert())
        alert->draw(painter, UIScreen::mainScreen()->bounds());
}

void UIApplication::setNeedsDisplay() {
    UIView::setNeedsDisplay();
}

void UIApplication::finishLaunching() {
    NSAssertMainThread();
    if (launched_)
        return;
    auto self = std::static_pointer_cast<UIApplication>(shared_from_this());
    // The local copy keeps the delegate alive during the call, even if the callback replaces it
    // through setDelegate.
    if (auto delegate = delegate_)
        delegate->applicationDidFinishLaunching(self);
    // Set only after the delegate's callback, so a URL handled during launching is queued and
    // delivered below; set before the loop, because handleURL would otherwise queue each URL
    // again.
    launched_ = true;
    // The loop walks a local list, so a handler that calls reset cannot change the list being
    // walked.
    auto urls = std::move(pendingURLs_);
    pendingURLs_.clear();
    for (const auto& url : urls)
        handleURL(url);
}

// The backend, the URL opener and the registered delegate classes are process-wide and survive a
// reset.
void UIApplication::reset() {
    NSAssertMainThread();
    delegate_.reset();
    alerts_.clear();
    pendingURLs_.clear();
    launched_ = false;
}

void UIApplicationSetBackend(std::shared_ptr<UIApplicationBackend> backend) {
    std::lock_guard lock(seamMutex());
    backendSlot() = std::move(backend);
}

std::shared_ptr<UIApplicationBackend> UIApplicationGetBackend() {
    std::lock_guard lock(seamMutex());
    return backendSlot();
}

void UIApplicationRegisterDelegateClass(std::string name, UIApplicationDelegateFactory factory) {
    std::lock_guard lock(seamMutex());
    // Registering a name again replaces its earlier factory.
    registry()[std::move(name)] = std::move(factory);
}

std::shared_ptr<UIApplicationDelegate> UIApplicationMakeDelegate(std::string_view name) {
    // The factory is copied out and run without the lock, so a delegate's constructor may itself
    // use the registration or backend functions. An unknown name and an empty factory both give
    // null.
    UIApplicationDelegateFactory factory;
    {
        std::lock_guard lock(seamMutex());
        auto it = registry().find(name);
        if (it == registry().end())
            return nullptr;
        factory = it->second;
    }
    return factory ? factory() : nullptr;
}

int UIApplicationMain(int argc, char* argv[], const char* principalClassName,
                      const char* delegateClassName) {
    // Has to come before finishLaunching, which asserts that it runs on the main thread.
    NSAdoptCurrentThreadAsMain();
    if (principalClassName && std::strcmp(principalClassName, "UIApplication") != 0) {
        NSLog(std::string("UIApplicationMain: unknown application class ") + principalClassName);
        return 1;
    }
    auto delegate = delegateClassName ? UIApplicationMakeDelegate(delegateClassName) : nullptr;
    if (!delegate) {
        NSLog(std::string("UIApplicationMain: no application delegate class named ") +
              (delegateClassName ? delegateClassName : "(none)"));
        return 1;
    }
    auto application = UIApplication::sharedApplication();
    application->setDelegate(delegate);
    // A URL on the command line is the desktop opening a link of the application's scheme.
    for (int i = 1; i < argc && argv; ++i) {
        // Arguments starting with a dash are taken as options and skipped.
        if (!argv[i] || argv[i][0] == '-')
            continue;
        if (auto url = NSURL::URLWithString(argv[i]); url && url->scheme() && url->host()) {
            application->pendingURLs_.push_back(std::move(url));
        }
    }
    application->finishLaunching();
    auto backend = UIApplicationGetBackend();
    if (!backend)
        backend = std::make_shared<UIHeadlessApplicationBackend>();
    int status = backend->run(*application);
    // The local delegate pointer is used, so the call is made even if the application's delegate
    // was changed or reset during the loop.
    delegate->applicationWillTerminate(application);
    // Drains once more, so that work the delegate starts while terminating can finish before the
    // status is returned.
    NSRunLoop::mainRunLoop().runUntilWorkersDone();
    return status;
}
