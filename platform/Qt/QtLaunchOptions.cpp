#include "Qt/QtLaunchOptions.h"

#include "Qt/QtLinkForwarding.h"

#include <system_error>

#include "Foundation/NSURL.h"

namespace {

// A path argument longer than this is no path of this system.
constexpr size_t kMaxPathArgument = 4096;

}  // namespace

std::optional<QtLaunchOptions> QtLaunchOptions::parse(const std::vector<std::string>& args,
                                                      std::string* error) {
    QtLaunchOptions options;
    const auto fail = [&](std::string message) -> std::optional<QtLaunchOptions> {
        if (error)
            *error = std::move(message);
        return std::nullopt;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The command line has taken a leading one out; a later one would go unheeded.
        if (arg == "--data-dir")
            return fail("--data-dir goes first, before everything else");
        const bool takesValue = arg == "--screenshot" || arg == "--script" ||
                                arg == "--screenshots" || arg == "--urls-to";
        if (takesValue) {
            if (i + 1 >= args.size() || args[i + 1].empty())
                return fail(arg + " needs a value");
            const std::string& value = args[++i];
            if (value.size() > kMaxPathArgument)
                return fail(arg + ": the path is too long");
            if (arg == "--screenshot") {
                if (options.mode == Mode::Script)
                    return fail("--screenshot and --script do not go together");
                options.mode = Mode::Screenshot;
                options.screenshotFile = value;
            } else if (arg == "--script") {
                if (options.mode == Mode::Screenshot)
                    return fail("--screenshot and --script do not go together");
                options.mode = Mode::Script;
                options.scriptFile = value;
            } else if (arg == "--screenshots") {
                options.screenshotDir = value;
            } else if (arg == "--urls-to") {
                options.urlsFile = value;
            }
            continue;
        }
        if (!arg.empty() && arg[0] == '-')
            return fail("unknown option " + arg.substr(0, 100));
        std::string why;
        if (QtCheckCardletLink(arg, &why)) {
            options.links.push_back(arg);
            continue;
        }
        // A file given by its path (the desktop opening a vCard file with Cardlet) goes on as
        // its file: URL, when it is a regular file; anything else keeps the link's refusal.
        std::error_code ec;
        if (arg.size() <= kMaxPathArgument && arg.find(':') == std::string::npos &&
            std::filesystem::is_regular_file(arg, ec)) {
            // A relative path is made absolute against the working directory.
            if (auto url = NSURL::fileURLWithPath(arg, false)) {
                options.links.push_back(url->absoluteString());
                options.fileArguments.emplace_back(i, url->absoluteString());
                continue;
            }
        }
        return fail("cannot open \"" + arg.substr(0, 100) + (arg.size() > 100 ? "..." : "") +
                    "\": " + why);
    }
    // An empty value is refused above, so an empty directory means none was given.
    const bool sawScreenshots = !options.screenshotDir.empty();
    if (options.mode == Mode::Script && !sawScreenshots)
        return fail("--script needs --screenshots DIR");
    if (options.mode != Mode::Script && sawScreenshots)
        return fail("--screenshots goes with --script");
    // Only a scripted run may keep the user's URLs from the desktop.
    if (options.mode != Mode::Script && !options.urlsFile.empty())
        return fail("--urls-to goes with --script");
    return options;
}
