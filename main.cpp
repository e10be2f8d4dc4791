// Process entry: a subcommand runs on the command line; otherwise the application loop starts.
#include <cstdio>

#include "cli/CommandLine.h"

int main(int argc, char* argv[]) {
    if (auto status = runCommandLine(argc, argv)) return *status;
    std::fputs("cardlet: the window is not built yet; see cardlet --help\n", stderr);
    return 1;
}
