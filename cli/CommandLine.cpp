#include "cli/CommandLine.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "cli/Commands.h"

#ifndef CARDLET_VERSION
#define CARDLET_VERSION "0.1.0"
#endif

namespace {

struct Command {
    std::string_view name;
    std::string_view synopsis;
    int (*run)(const std::vector<std::string>& args);
};

// Every subcommand, in the order --help lists them.
const Command kCommands[] = {
    {"help", "help                        this text", nullptr},
};

}  // namespace

std::string commandLineUsage() {
    std::string usage =
        "Usage: cardlet [--data-dir DIR] [LINK]      start the window (opening LINK if given)\n"
        "       cardlet --screenshot FILE [LINK]     the screen after launch as a PNG, no display\n"
        "       cardlet --script FILE --screenshots DIR [LINK]\n"
        "                                            input steps, a PNG after each, no display\n"
        "       cardlet [--data-dir DIR] COMMAND [ARGS...]\n"
        "       cardlet --help | --version\n\nCommands:\n";
    for (const Command& c : kCommands) {
        usage += "  ";
        usage += c.synopsis;
        usage += '\n';
    }
    return usage;
}

std::optional<int> runCommandLine(int argc, char* argv[]) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return std::nullopt;
    const std::string& first = args.front();
    if (first == "--help" || first == "-h" || first == "help") {
        std::fputs(commandLineUsage().c_str(), stdout);
        return 0;
    }
    if (first == "--version") {
        std::printf("cardlet %s\n", CARDLET_VERSION);
        return 0;
    }
    for (const Command& c : kCommands) {
        if (c.run && first == c.name) {
            return c.run(std::vector<std::string>(args.begin() + 1, args.end()));
        }
    }
    // The window's own options; the window checks them.
    if (first == "--screenshot" || first == "--script" || first == "--screenshots")
        return std::nullopt;
    if (!first.empty() && first[0] == '-') {
        std::fprintf(stderr, "cardlet: unknown option %s (see cardlet --help)\n", first.c_str());
        return 2;
    }
    return std::nullopt;
}
