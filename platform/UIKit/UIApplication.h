#pragma once
// The application object, its delegate, the application loop and the seams a window backend
// plugs into.
//
// UIApplicationMain(argc, argv, principal, delegateClassName):
//   1. the calling thread becomes the main thread;
//   2. the delegate is made from its registered class name (UIApplicationRegisterDelegateClass);
//   3. applicationDidFinishLaunching: is called; then every URL given on the command line (an
//      argument with a scheme, such as cardlet://add/...) goes to application:handleOpenURL:;
//   4. the backend's loop runs (without a backend: the headless one, which drains the main run
//      loop until it is idle and no worker runs) and its status is the result.
//
// Backend seams: UIApplicationBackend (the loop and repaint requests), UIURLOpener (openURL:),
// UITextMeasurer (UISetTextMeasurer), UIPainter (drawing the key window and the alert), and the
// input entry points sendTap / sendScroll here, UIWebView::linkActivated and deliverURL.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSObject.h"
#include "Foundation/NSURL.h"
#include "UIKit/CGGeometry.h"

class UIApplication;
class UIAlertView;
class UIPainter;
class UIWindow;

// The application's delegate (the keywords of the platform's names are joined).
class UIApplicationDelegate {
  public:
    virtual ~UIApplicationDelegate() = default;
    // applicationDidFinishLaunching:
    virtual void applicationDidFinishLaunching(
        const std::shared_ptr<UIApplication>& application) = 0;
    // application:handleOpenURL: answers whether the URL was handled.
    virtual bool applicationHandleOpenURL(const std::shared_ptr<UIApplication>& /*application*/,
                                          const std::shared_ptr<NSURL>& /*url*/) {
        return false;
    }
    // applicationWillTerminate:, after the loop ended.
    virtual void applicationWillTerminate(const std::shared_ptr<UIApplication>& /*application*/) {}
};

// Hands a URL to the desktop (mail application, web browser, maps).
class UIURLOpener {
  public:
    virtual ~UIURLOpener() = default;
    // Main thread. Answers whether something took the URL.
    virtual bool openURL(const NSURL& url) = 0;
};

// The application loop of a window system.
class UIApplicationBackend {
  public:
    virtual ~UIApplicationBackend() = default;
    // Runs the loop on the main thread until the application ends; answers the exit status.
    virtual int run(UIApplication& application) = 0;
    // Any thread. The model changed; paint again when convenient.
    virtual void setNeedsDisplay() {}
};

// The loop without a window: drains the main run loop until it is idle and no worker runs.
class UIHeadlessApplicationBackend : public UIApplicationBackend {
  public:
    int run(UIApplication& application) override;
};

class UIApplication : public NSObject {
  public:
    static std::shared_ptr<UIApplication> sharedApplication();

    // The application owns its delegate.
    std::shared_ptr<UIApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<UIApplicationDelegate> delegate);
    bool isLaunched() const { return launched_; }

    // Main thread. Hands the URL to the URL opener; answers whether it was taken. Without an
    // opener the URL is logged and the answer is NO.
    bool openURL(const std::shared_ptr<NSURL>& url);
    static void setURLOpener(std::shared_ptr<UIURLOpener> opener);

    // Any thread. Delivers a URL opened from outside (another instance, the desktop) to the
    // delegate's application:handleOpenURL: on the main thread, once launching has finished.
    void deliverURL(std::shared_ptr<NSURL> url);

    std::shared_ptr<UIWindow> keyWindow() const;

    // Alerts: kept in the order shown; the first is on the screen, the others wait.
    void addAlert(const std::shared_ptr<UIAlertView>& alert);
    void removeAlert(const UIAlertView* alert);
    std::shared_ptr<UIAlertView> visibleAlert() const;
    const std::deque<std::shared_ptr<UIAlertView>>& alerts() const { return alerts_; }

    // Input entry points for the backend, in window (screen) coordinates. While an alert shows it
    // takes every tap and nothing scrolls.
    bool sendTap(CGPoint point);
    bool sendScroll(CGPoint point, CGFloat dx, CGFloat dy);
    // Paints the key window and the alert over it.
    void drawScreen(UIPainter& painter) const;

    // Main thread. Asks the backend to paint again.
    void setNeedsDisplay();

    // Runs launching as UIApplicationMain does, without a loop: the delegate's
    // applicationDidFinishLaunching: then the URLs waiting for it (tests, the command line).
    void finishLaunching();
    // Forgets delegate, alerts and launch state, so that tests start anew. Main thread.
    void reset();

  private:
    friend int UIApplicationMain(int, char*[], const char*, const char*);
    void handleURL(const std::shared_ptr<NSURL>& url);

    std::shared_ptr<UIApplicationDelegate> delegate_;
    std::deque<std::shared_ptr<UIAlertView>> alerts_;
    std::vector<std::shared_ptr<NSURL>> pendingURLs_;
    bool launched_ = false;
};

// The backend that UIApplicationMain runs (nothing: the headless one).
void UIApplicationSetBackend(std::shared_ptr<UIApplicationBackend> backend);
std::shared_ptr<UIApplicationBackend> UIApplicationGetBackend();

// Delegate classes by name. Registration in a static initialiser of a static library can be left
// out by the linker, so the program registers its delegate explicitly before UIApplicationMain.
using UIApplicationDelegateFactory = std::function<std::shared_ptr<UIApplicationDelegate>()>;
void UIApplicationRegisterDelegateClass(std::string name, UIApplicationDelegateFactory factory);
template <class T>
void UIApplicationRegisterDelegateClass(std::string name) {
    UIApplicationRegisterDelegateClass(std::move(name), [] { return std::make_shared<T>(); });
}
std::shared_ptr<UIApplicationDelegate> UIApplicationMakeDelegate(std::string_view name);

// principalClassName: nothing (or "UIApplication") for the platform's application class; the
// answer is the loop's exit status, or 1 when the delegate class is unknown.
int UIApplicationMain(int argc, char* argv[], const char* principalClassName,
                      const char* delegateClassName);
