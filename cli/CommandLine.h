#pragma once
// The command-line face of the cardlet binary. A subcommand never starts a window.
#include <optional>
#include <string>
#include <vector>

// Handles the global options first (cli/GlobalOptions: --data-dir DIR, --demo, --verbose,
// anywhere before a "--") and removes them from argv, updating argc, so that whatever runs next,
// the window included, sees only its own arguments; and sends the diagnostic log to the system
// log unless --verbose asked for it on the terminal. Then answers the exit status when the
// arguments name a subcommand or an option that the command line handles itself (--help,
// --version, help, a mistyped command or option); nothing when the application's window should
// start.
std::optional<int> runCommandLine(int& argc, char* argv[]);

// Whether --demo chose the demo data directory (the window then seeds it when it is empty).
bool commandLineAskedForDemo();

// The usage text shown by --help.
std::string commandLineUsage();
