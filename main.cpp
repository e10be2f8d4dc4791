// Process entry: a subcommand runs on the command line; otherwise the application loop starts in
// the window, whose layer (Qt) is loaded from libcardlet-window.so only then, so that commands
// never load Qt.
#include <cstdio>

#include "Classes/CardletAppDelegate.h"
#include "Classes/DemoContacts.h"
#include "Foundation/NSThread.h"
#include "UIKit/UIApplication.h"
#include "cli/CommandLine.h"

#ifdef CARDLET_WITH_QT
#include "Foundation/CardletModule.h"
#include "Qt/QtWindowModule.h"
#endif

int main(int argc, char* argv[]) {
    if (auto status = runCommandLine(argc, argv))
        return *status;
#ifdef CARDLET_WITH_QT
    static CardletModule window = CardletModule::ours("window", "the window");
    auto* install = window.function<CardletWindowInstall>("cardlet_window_install");
    auto* uninstall = window.function<CardletWindowUninstall>("cardlet_window_uninstall");
    if (!install || !uninstall) {
        std::fputs(window.error().c_str(), stderr);
        return 1;
    }
    if (const int status = install(argc, argv); status != kCardletWindowStarts)
        return status;
#endif
    CardletRegisterAppDelegate();
    if (commandLineAskedForDemo() && !CardletSeedDemoAddressBook()) {
        std::fputs(
            "cardlet: the demo contacts could not be set up; cardlet --demo --verbose shows why\n",
            stderr);
    }
    int status = 0;
    {
        NSAutoreleasePool pool;
        status = UIApplicationMain(argc, argv, nullptr, "CardletAppDelegate");
    }
#ifdef CARDLET_WITH_QT
    uninstall();
#endif
    return status;
}
