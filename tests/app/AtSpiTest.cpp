// The window as a screen reader meets it: the real binary under Xvfb with Qt's AT-SPI bridge, on
// a session bus of the test's own with the desktop's accessibility bus (at-spi2-core, started by
// D-Bus activation as on a desktop). The test reads the tree over AT-SPI with gdbus, the way Orca
// does through libatspi: the application, its window, each row's role and name, and which one
// the keyboard focus is on.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include "CardletProcess.h"
#include "DisplayServer.h"
#include "Foundation/Subprocess.h"
#include "Foundation/TemporaryDirectory.h"
#include "PrivateSessionBus.h"

namespace fs = std::filesystem;

namespace {

const char* const kGdbus = "/usr/bin/gdbus";
// ATSPI_STATE_FOCUSED: its bit in the first word of GetState's answer.
constexpr unsigned kFocusedBit = 12;

// An object on the accessibility bus is known by both parts together: the bus name of the
// application that holds it, and its path there. Two applications may use the same path, so the
// path alone says nothing.
struct Node {
    std::string bus;
    std::string path;
};

// Keeps nothing but the address: each question runs gdbus once and picks the answer out of the
// text it prints. No answer is cached, so two calls in a row may see the tree in different states.
class AtSpi {
  public:
    explicit AtSpi(std::string address) : address_(std::move(address)) {}

    // Gives gdbus's printed answer, or an empty string when gdbus fails. The readers below turn
    // that into no children, an empty name or no focus, so a failed call looks like an empty
    // answer and can simply be asked again.
    std::string call(const Node& node, const std::string& method,
                     std::vector<std::string> args = {}) const {
        std::vector<std::string> argv = {kGdbus,     "call",   "--address",     address_,
                                         "--dest",   node.bus, "--object-path", node.path,
                                         "--method", method};
        // gdbus takes all that follows the method as the call's own arguments, so these go last.
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        if (testsupport::runProcess(argv, "", &out) != 0)
            return {};
        return out;
    }
    std::vector<Node> children(const Node& node) const {
        std::vector<Node> found;
        const std::string out = call(node, "org.a11y.atspi.Accessible.GetChildren");
        // GVariant's text form names the type only on an array's first element, hence the optional
        // word. From ([(':1.4', objectpath '/a/1'), (':1.4', '/a/2')],) come two nodes, in the
        // order printed.
        static const std::regex child(R"re(\('([^']+)', (?:objectpath )?'([^']+)'\))re");
        for (std::sregex_iterator it(out.begin(), out.end(), child), end; it != end; ++it)
            found.push_back({(*it)[1], (*it)[2]});
        return found;
    }
    // The first single-quoted string in an answer, without its quotes: ('push button',) gives push
    // button. An escaped character does not end the string, and its backslash stays in the result.
    // Without a match the result is empty.
    std::string quoted(const std::string& out) const {
        static const std::regex text(R"re('((?:[^'\\]|\\.)*)')re");
        std::smatch m;
        return std::regex_search(out, m, text) ? m[1].str() : std::string();
    }
    std::string role(const Node& node) const {
        return quoted(call(node, "org.a11y.atspi.Accessible.GetRoleName"));
    }
    // The name is a property, not a method, so it comes wrapped in a variant, as (<'Settings'>,);
    // quoted passes over the wrapping.
    std::string name(const Node& node) const {
        return quoted(call(node, "org.freedesktop.DBus.Properties.Get",
                           {"org.a11y.atspi.Accessible", "Name"}));
    }
    // The states come as an array of 32-bit words, and the focus bit is in the first. For ([uint32
    // 4096, 0],) the pattern takes 4096, and 4096 >> 12 is 1: focused. A failed call matches
    // nothing and counts as not focused.
    bool focused(const Node& node) const {
        const std::string out = call(node, "org.a11y.atspi.Accessible.GetState");
        static const std::regex first(R"re(\[(?:uint32 )?(\d+))re");
        std::smatch m;
        return std::regex_search(out, m, first) && ((std::stoul(m[1]) >> kFocusedBit) & 1);
    }

  private:
    std::string address_;
};

// Asks the condition about every 50 ms for at most two minutes, and at once the first time. With a
// run given, it also stops when the application ends, rather than waiting out the time for
// something that can no longer happen.
bool waitFor(const std::function<bool()>& condition, std::future<CardletRun>* run = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Waiting on the run is also the pause between two checks. Once it has ended the condition
        // is asked one last time, as it may have come true since the check above.
        if (run && run->wait_for(std::chrono::milliseconds(50)) == std::future_status::ready)
            return condition();
        if (!run)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

TEST(AtSpi, ScreenReadersReadTheRowsAndTheFocusOverTheAccessibilityBus) {
    ASSERT_EQ(::access(kGdbus, X_OK), 0) << "gdbus is missing (scripts/setup installs it)";
    ASSERT_EQ(::access("/usr/libexec/at-spi-bus-launcher", X_OK), 0)
        << "at-spi2-core is missing (scripts/setup installs it)";
    TemporaryDirectory tmp;
    DisplayServer server(DisplayServer::Kind::X11, tmp.path());
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    const fs::path runtime = tmp.path() / "runtime";
    // A runtime directory has to be its user's alone, and create_directories leaves the mode to
    // the umask; so the mode is set after it.
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    // A bus daemon hands its environment to the services it activates, so these values keep the
    // accessibility services inside the test's directory too.
    std::vector<std::string> busEnvironment = {"HOME=" + tmp.path().string(),
                                               "XDG_RUNTIME_DIR=" + runtime.string()};
    if (const char* path = std::getenv("PATH"))
        busEnvironment.push_back(std::string("PATH=") + path);
    PrivateSessionBus bus(tmp.path() / "dbus", busEnvironment);
    ASSERT_TRUE(bus.waitUntilListening());

    // The accessibility bus, as a desktop session starts it: activated through the session bus.
    std::string out;
    std::string a11yAddress;
    // The call itself makes the session bus start the launcher, and may fail while that comes up,
    // so it is repeated. The last answer stays in out for the failure message.
    ASSERT_TRUE(waitFor([&] {
        out.clear();
        testsupport::runProcess(
            {kGdbus, "call", "--address", bus.address(), "--dest", "org.a11y.Bus", "--object-path",
             "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"},
            "", &out);
        // The answer is printed as ('unix:...',), and the address is what stands between the first
        // and the last quote. With a single quote both searches find the same place, which the
        // check below refuses.
        const size_t start = out.find('\'');
        const size_t end = out.rfind('\'');
        if (start == std::string::npos || end <= start)
            return false;
        a11yAddress = out.substr(start + 1, end - start - 1);
        return true;
    })) << out;
    AtSpi atspi(a11yAddress);
    // The registry's root has the running applications as its children, so the search for the
    // window begins here.
    const Node registry{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"};
    atspi.children(registry);  // starts the registry before the application asks for it

    // The script makes each file on reaching its hold and goes on when the file is gone. In
    // between the window stands still, so the tree can be read without racing the keys.
    const fs::path holdStart = tmp.path() / "hold-start", holdFocus = tmp.path() / "hold-focus";
    const fs::path script = tmp.path() / "steps";
    // The first Tab goes to the bar's Settings button, the second to the first row.
    std::ofstream(script) << "hold " << holdStart.string() << "\nkey Tab\nkey Tab\n"
                          << "hold " << holdFocus.string() << "\n";
    std::vector<std::string> env = {"XDG_DATA_HOME=" + (tmp.path() / "data").string(),
                                    "XDG_CONFIG_HOME=" + (tmp.path() / "config").string(),
                                    "HOME=" + tmp.path().string(),
                                    "DBUS_SESSION_BUS_ADDRESS=" + bus.address(),
                                    // The bridge starts without waiting for a reader to ask.
                                    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "LC_ALL=C.UTF-8"};
    // These bring an XDG_RUNTIME_DIR of their own: the application uses the display server's, not
    // the one made above for the bus.
    for (const auto& variable : server.environment())
        env.push_back(variable);
    const fs::path shots = tmp.path() / "shots";
    // runCardlet returns only when the application has ended, so it runs on a thread of its own
    // while the test reads the tree. The lambda refers to env, script and shots, which must
    // outlive the run.
    auto run = std::async(std::launch::async, [&] {
        return runCardlet({"--demo", "--script", script.string(), "--screenshots", shots.string()},
                          env, 600);
    });
    // Declared after run, so destroyed before it. When a check returns early this removes the hold
    // files first; otherwise the future's destructor would block on an application still held.
    CardletLetGoOfHolds letGo{run, {holdStart, holdFocus}};

    ASSERT_TRUE(waitFor([&] { return fs::exists(holdStart); }, &run));
    // The application, then its window, then the window's elements.
    std::vector<Node> apps;
    // The window can be up before the application has registered with the registry, so an empty
    // list means ask again.
    ASSERT_TRUE(waitFor([&] { return !(apps = atspi.children(registry)).empty(); }));
    const auto windows = atspi.children(apps.front());
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(atspi.role(windows[0]), "frame");  // Qt's Window role on AT-SPI
    const auto rows = [&] {
        std::vector<std::pair<std::string, std::string>> seen;
        for (const Node& child : atspi.children(windows[0]))
            seen.emplace_back(atspi.role(child), atspi.name(child));
        return seen;
    };
    const auto first = rows();
    // Each expected pair may stand anywhere among the window's children, and further elements do
    // no harm; neither order nor count is checked here.
    for (const auto& expected :
         std::vector<std::pair<std::string, std::string>>{{"label", "Cardlet"},
                                                          {"push button", "Settings"},
                                                          {"list item", "Choose Contact"},
                                                          {"list item", "About Cardlet"},
                                                          {"list item", "Contacts sent"}}) {
        EXPECT_NE(std::find(first.begin(), first.end(), expected), first.end())
            << expected.first << " " << expected.second;
    }
    fs::remove(holdStart);

    ASSERT_TRUE(waitFor([&] { return fs::exists(holdFocus); }, &run));
    // Stays empty when no child has the focus, and then the comparison below fails.
    std::string focusedName;
    for (const Node& child : atspi.children(windows[0])) {
        if (atspi.focused(child))
            focusedName = atspi.name(child);
    }
    EXPECT_EQ(focusedName, "Choose Contact") << "Tab put the focus on the first row after the bar";
    fs::remove(holdFocus);
    // The last hold is gone, so the script can finish. get also leaves the future invalid, which
    // ends letGo's loop at once.
    const CardletRun result = run.get();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
