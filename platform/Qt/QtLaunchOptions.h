#pragma once
// The window's command line: links to open, and the two ways of running without a display.
//
//   cardlet [LINK]                               the window; LINK goes to a running instance
//   cardlet FILE.vcf                             the same for a vCard file (as its file: URL)
//   cardlet --screenshot FILE [LINK]             the screen after launch, as a PNG, no display
//   cardlet --script FILE --screenshots DIR [LINK]
//                                                steps of input, a PNG after each
//   ... --script FILE --screenshots DIR --urls-to FILE
//                                                and the URLs the application opens written
//                                                to FILE, one a line, instead of opened
//
// "--data-dir DIR" is the command line's own: it comes first and is gone by the time the window
// sees the arguments.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct QtLaunchOptions {
    enum class Mode { Window, Screenshot, Script };
    Mode mode = Mode::Window;
    std::filesystem::path screenshotFile;  // --screenshot
    std::filesystem::path scriptFile;      // --script
    std::filesystem::path screenshotDir;   // --screenshots
    std::filesystem::path urlsFile;        // --urls-to (scripted runs only)
    std::vector<std::string> links;        // each a checked cardlet: link or file: URL
    // Files given by their paths: the argument's index and the file: URL it stands for.
    std::vector<std::pair<size_t, std::string>> fileArguments;

    // Nothing, with a message in *error, for arguments that are not options of the window or
    // links that are not cardlet: links.
    static std::optional<QtLaunchOptions> parse(const std::vector<std::string>& args,
                                                std::string* error);
};
