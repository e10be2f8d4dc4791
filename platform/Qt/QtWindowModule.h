#pragma once
// What main finds in libcardlet-window.so (see QtApplicationBackend.h for what they do). No Qt
// type appears here: main includes this without Qt.

// cardlet_window_install answers this when the application should start; any other value is
// the exit status of a process that ends instead (a link handed over, bad arguments, no display).
inline constexpr int kCardletWindowStarts = -1;

extern "C" {
// Installs the Qt backend for UIApplicationMain.
int cardlet_window_install(int argc, char* argv[]);
// Takes it down again after UIApplicationMain.
void cardlet_window_uninstall();
}

using CardletWindowInstall = decltype(cardlet_window_install);
using CardletWindowUninstall = decltype(cardlet_window_uninstall);
