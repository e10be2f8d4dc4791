// The entry points of libcardlet-window.so, the window's layer, which main loads only when the
// window starts: plain C functions, looked up by name.
#include "Qt/QtWindowModule.h"

#include "Qt/QtApplicationBackend.h"

extern "C" int cardlet_window_install(int argc, char* argv[]) {
    if (auto status = QtInstallBackend(argc, argv))
        return *status;
    return kCardletWindowStarts;
}

extern "C" void cardlet_window_uninstall() {
    QtUninstallBackend();
}
