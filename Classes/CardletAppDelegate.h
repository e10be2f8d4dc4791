#pragma once
// The application delegate: it builds the window and the navigation stack with the main screen at
// its root, and takes the import links the desktop opens with Cardlet.
#include <memory>

#include "Classes/ABPersonDeserializer.h"
#include "Foundation/NSObject.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIWindow.h"

// The text shown when an import link cannot be read.
inline constexpr const char* kUnreadableLinkMessage =
    "I'm sorry, I couldn't read the contact details from that URL.";

class CardletAppDelegate : public NSObject, public UIApplicationDelegate {
  public:
    CardletAppDelegate() = default;
    ~CardletAppDelegate() override;

    void applicationDidFinishLaunching(const std::shared_ptr<UIApplication>& application) override;
    // Link intake. Answers YES in every case.
    bool applicationHandleOpenURL(const std::shared_ptr<UIApplication>& application,
                                  const std::shared_ptr<NSURL>& url) override;

    const std::shared_ptr<UIWindow>& window() const { return window_; }
    void setWindow(std::shared_ptr<UIWindow> window) { window_ = std::move(window); }
    const std::shared_ptr<UINavigationController>& viewController() const {
        return viewController_;
    }
    void setViewController(std::shared_ptr<UINavigationController> controller) {
        viewController_ = std::move(controller);
    }
    // The reader of the last import link, which owns the received person record.
    const std::shared_ptr<ABPersonDeserializer>& currentPerson() const { return currentPerson_; }
    void setCurrentPerson(std::shared_ptr<ABPersonDeserializer> reader) {
        currentPerson_ = std::move(reader);
    }

  private:
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UINavigationController> viewController_;
    std::shared_ptr<ABPersonDeserializer> currentPerson_;
};

// Makes "CardletAppDelegate" known to UIApplicationMain.
void CardletRegisterAppDelegate();
