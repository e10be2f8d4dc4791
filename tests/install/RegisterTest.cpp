// scripts/register as a user runs it, followed by xdg-open's own fallback (no desktop
// environment, as outside GNOME and KDE): the link must reach the registered program, and the
// vCard types must be handed to Cardlet too.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Foundation/TemporaryDirectory.h"
#include "install/Outcome.h"

namespace {

using installtest::Outcome;
using installtest::readWhole;
using installtest::run;

TEST(Register, XdgOpensFallbackRunsTheRegisteredProgram) {
    TemporaryDirectory dir;
    const auto home = dir.path() / "home";
    const auto opened = dir.path() / "opened";
    // A stand-in for the binary that notes what it was asked to open; the path has no spaces,
    // as a build tree's has not.
    const auto program = dir.path() / "bin" / "cardlet";
    std::filesystem::create_directories(program.parent_path());
    std::ofstream(program) << "#!/bin/sh\necho \"$@\" > " << opened.string() << "\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    // Only the test's own directories, and no desktop environment: xdg-open's generic path.
    const std::vector<std::string> env = {
        "HOME=" + home.string(),
        "XDG_DATA_HOME=" + (home / "data").string(),
        "XDG_CONFIG_HOME=" + (home / "config").string(),
        "XDG_DATA_DIRS=" + (dir.path() / "no-system-data").string(),
        "XDG_CURRENT_DESKTOP=",
        "XDG_SESSION_DESKTOP=",
        "DESKTOP_SESSION=",
        "MATE_DESKTOP_SESSION_ID=",
        "DBUS_SESSION_BUS_ADDRESS=",  // xdg-open would ask the session bus which desktop runs
        "WAYLAND_DISPLAY=",
        "KDE_FULL_SESSION=",
        "GNOME_DESKTOP_SESSION_ID=",
        "BROWSER=",
        "DISPLAY=:99",  // xdg-open asks a handler only where there is a display; none is used
        "PATH=/usr/bin:/bin",
    };
    const Outcome registered =
        run({CARDLET_SOURCE_DIR "/scripts/register", program.string()}, dir.path(), env);
    ASSERT_EQ(registered.status, 0) << registered.out << registered.err;
    EXPECT_NE(readWhole(home / "data/applications/cardlet.desktop")
                  .find("\nExec=" + program.string() + " %u\n"),
              std::string::npos)
        << "a path that needs no quotes goes in bare";

    for (const char* type : {"x-scheme-handler/cardlet", "text/vcard", "text/x-vcard"}) {
        const Outcome handler = run({"xdg-mime", "query", "default", type}, dir.path(), env);
        EXPECT_EQ(handler.out, "cardlet.desktop\n") << type;
    }

    const Outcome open = run({"xdg-open", "cardlet://add/QUJD"}, dir.path(), env);
    EXPECT_EQ(open.status, 0) << open.err;
    // The handler may run after xdg-open returns: wait for its note, generously.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (readWhole(opened).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(readWhole(opened), "cardlet://add/QUJD\n");
}

}  // namespace
