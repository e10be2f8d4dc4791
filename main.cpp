// Process entry: a subcommand runs on the command line; otherwise the application loop starts in
// the window.
#include <cstdio>

#include "Classes/CardletAppDelegate.h"
#include "Classes/DemoContacts.h"
#include "Foundation/NSThread.h"
#include "UIKit/UIApplication.h"
#include "cli/CommandLine.h"

#ifdef CARDLET_WITH_QT
#include "Qt/QtApplicationBackend.h"
#endif

int main(int argc, char* argv[]) {
    if (auto status = runCommandLine(argc, argv))
        return *status;
#ifdef CARDLET_WITH_QT
    if (auto status = QtInstallBackend(argc, argv))
        return *status;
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
    QtUninstallBackend();
#endif
    return status;
}
