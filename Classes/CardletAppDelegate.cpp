#include "Classes/CardletAppDelegate.h"

#include "Classes/ABVCardFileOpener.h"
#include "Classes/CardletViewController.h"
#include "Classes/ImportLink.h"
#include "Classes/MyHelpers.h"
#include "Classes/ReceiveContactViewController.h"
#include "Classes/ReceiveScreenBound.h"
#include "Classes/SettingsViewController.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UIScreen.h"

CardletAppDelegate::~CardletAppDelegate() {
    // The order in which the delegate gives up what it holds.
    viewController_.reset();
    window_.reset();
    currentPerson_.reset();
}

void CardletAppDelegate::applicationDidFinishLaunching(
    const std::shared_ptr<UIApplication>& /*application*/) {
    auto screen = UIScreen::mainScreen();
    const CGRect bounds = screen->bounds();
    auto window = alloc<UIWindow>();
    if (!window->initWithFrame(CGRectMake(0, 0, bounds.size.width, bounds.size.height)))
        return;
    setWindow(window);

    auto mainScreen = alloc<CardletViewController>();
    if (!mainScreen->initWithTitle("Cardlet"))
        return;
    auto navigation = alloc<UINavigationController>();
    if (!navigation->initWithRootViewController(mainScreen))
        return;
    setViewController(navigation);

    navigation->view()->setFrame(screen->applicationFrame());
    window_->addSubview(navigation->view());
    window_->makeKeyAndVisible();
    // Ctrl+, opens the settings wherever the user is, as desktop programs do.
    std::weak_ptr<UINavigationController> stack = navigation;
    UIKeyInputRegisterShortcut(",", [stack] { CardletShowSettings(stack.lock()); });
}

bool CardletAppDelegate::applicationHandleOpenURL(
    const std::shared_ptr<UIApplication>& /*application*/, const std::shared_ptr<NSURL>& url) {
    // A vCard file opened with Cardlet: the receive screen of each of its cards in turn.
    if (url && url->isFileURL()) {
        if (ABVCardOpenFile(url->path(), viewController_))
            (void)CardletTrimWaitingReceiveScreens(viewController_);
        return true;
    }
    // Otherwise only the application's own scheme reaches here; a host other than "add" is
    // ignored.
    if (!url)
        return true;
    ImportLinkReading reading = readImportLink(*url);
    if (reading.status == ImportLinkStatus::NotImportLink)
        return true;
    currentPerson_ = reading.reader;
    if (reading.status == ImportLinkStatus::Read) {
        auto receive = alloc<ReceiveContactViewController>();
        if (receive->initWithPerson(currentPerson_->person()) && viewController_) {
            viewController_->pushViewController(receive, false);
            (void)CardletTrimWaitingReceiveScreens(viewController_);
        }
        return true;
    }
    showError(kUnreadableLinkMessage);
    return true;
}

void CardletRegisterAppDelegate() {
    UIApplicationRegisterDelegateClass<CardletAppDelegate>("CardletAppDelegate");
}
