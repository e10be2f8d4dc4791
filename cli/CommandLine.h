#pragma once
// The command-line face of the cardlet binary. A subcommand never starts a window.
#include <optional>
#include <string>
#include <vector>

// Answers the exit status when the arguments name a subcommand or an option that the command line
// handles itself (--help, --version); nothing when the application's window should start.
std::optional<int> runCommandLine(int argc, char* argv[]);

// The usage text shown by --help.
std::string commandLineUsage();
