// The window's command line: its options, the links it takes, and what it refuses.
#include <gtest/gtest.h>

#include "Qt/QtLaunchOptions.h"

namespace {

using Mode = QtLaunchOptions::Mode;

// Each row goes through parse, and the mode and the number of links are compared. A link does not
// choose the mode: with --screenshot it is kept alongside, as the row with one link shows.
TEST(LaunchOptions, WhatTheWindowTakes) {
    struct Case {
        std::vector<std::string> args;
        Mode mode;
        size_t links;
        const char* why;
    };
    const Case cases[] = {
        {{}, Mode::Window, 0, "no arguments: the window"},
        {{"cardlet://add/YnBsaXN0"}, Mode::Window, 1, "a link to open"},
        {{"--screenshot", "out.png"}, Mode::Screenshot, 0, "a screenshot"},
        {{"--screenshot", "out.png", "cardlet://add/x"},
         Mode::Screenshot,
         1,
         "a screenshot after opening a link"},
        {{"--script", "steps.txt", "--screenshots", "shots"}, Mode::Script, 0, "a script"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto options = QtLaunchOptions::parse(c.args, &error);
        // Stops the test here on a refusal, since the next lines dereference options.
        ASSERT_TRUE(options.has_value()) << c.why << ": " << error;
        EXPECT_EQ(options->mode, c.mode) << c.why;
        EXPECT_EQ(options->links.size(), c.links) << c.why;
    }
    std::string error;
    // The two script options come in the opposite order to the table's row, so each value must
    // follow its own option and not its position.
    auto script = QtLaunchOptions::parse({"--screenshots", "d", "--script", "s"}, &error);
    ASSERT_TRUE(script);
    EXPECT_EQ(script->scriptFile, "s");
    EXPECT_EQ(script->screenshotDir, "d");
}

// Each refusal must return no options and leave a message containing the row's fragment, so
// rewording a message in the parser means changing this table too.
TEST(LaunchOptions, WhatItRefusesWithAReason) {
    struct Case {
        std::vector<std::string> args;
        const char* inMessage;
        const char* why;
    };
    // The last two rows are far longer than any sensible argument: 2 MiB of padding after the
    // link's prefix, and a path of 5000 characters.
    const Case cases[] = {
        {{"--screenshot"}, "needs a value", "an option without its value"},
        {{"--script", "s"}, "--screenshots", "a script without a folder for its screenshots"},
        {{"--screenshots", "d"}, "goes with --script", "screenshots without a script"},
        {{"--screenshot", "a.png", "--script", "s", "--screenshots", "d"},
         "do not go together",
         "both ways at once"},
        {{"--frobnicate"}, "unknown option", "an option nobody knows"},
        {{"--screenshot", "a.png", "--data-dir", "d"},
         "goes first",
         "the data directory after the window's options would go unheeded"},
        {{"http://example.com/"}, "not a cardlet: link", "a link of another scheme"},
        {{"notes.txt"}, "not a cardlet: link", "a file name"},
        {{"cardlet://add/" + std::string(2 * 1024 * 1024, 'A')}, "1 MiB", "a link over the bound"},
        {{"--screenshot", std::string(5000, 'p')}, "too long", "a path no system has"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(QtLaunchOptions::parse(c.args, &error).has_value()) << c.why;
        EXPECT_NE(error.find(c.inMessage), std::string::npos) << c.why << ": " << error;
        // Echoing the 5000-character path whole would break this limit, so a message may quote
        // just a part of the argument.
        EXPECT_LT(error.size(), 300u) << c.why << ": the message quotes only the start";
    }
}

}  // namespace
