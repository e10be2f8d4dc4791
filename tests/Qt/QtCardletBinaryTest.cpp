// The cardlet binary's window side: without a display it says how to run it; bad window
// arguments are refused; with an instance running, "cardlet LINK" hands the link over and ends.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Foundation/NSURL.h"
#include "Foundation/TemporaryDirectory.h"
#include "Qt/QtLinkForwarding.h"
#include "QtTestSupport.h"

extern char** environ;

namespace qttest {
namespace {

const std::string kBinary = std::string(CARDLET_BINARY_DIR) + "/cardlet";

struct Child {
    pid_t pid = -1;
    int errFd = -1;
};

// Starts the binary with the environment less the named variables (and plus the given ones);
// its standard error comes back through a pipe.
Child start(const std::vector<std::string>& args, const std::vector<std::string>& unset,
            const std::vector<std::string>& set = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool drop = false;
        for (const std::string& name : unset)
            drop = drop || entry.rfind(name + "=", 0) == 0;
        if (!drop)
            env.push_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    std::vector<char*> envp, argv;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> all = {kBinary};
    all.insert(all.end(), args.begin(), args.end());
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    Child child;
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&child.pid, kBinary.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    child.errFd = pipeFds[0];
    return child;
}

// Waits for the child while Qt's events keep being processed (an in-process server may have to
// answer it); answers its exit status and its standard error.
int finish(Child child, std::string* err) {
    int status = -1;
    const bool ended = processEventsUntil(
        [&] { return ::waitpid(child.pid, &status, WNOHANG) == child.pid; }, 30000);
    if (!ended) {
        ::kill(child.pid, SIGKILL);
        ::waitpid(child.pid, &status, 0);
    }
    char buffer[4096];
    ssize_t n;
    ::fcntl(child.errFd, F_SETFL, O_NONBLOCK);
    while ((n = ::read(child.errFd, buffer, sizeof buffer)) > 0)
        err->append(buffer, static_cast<size_t>(n));
    ::close(child.errFd);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CardletBinary, WithoutADisplayItSaysHowToRunItAndEndsWithStatus2) {
    std::string err;
    const int status = finish(start({}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}), &err);
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("no display"), std::string::npos) << err;
    EXPECT_NE(err.find("xvfb-run"), std::string::npos) << err;
    EXPECT_NE(err.find("--help"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
}

TEST(CardletBinary, RefusesWhatIsNeitherAnOptionNorACardletLink) {
    struct Case {
        std::vector<std::string> args;
        const char* inMessage;
    };
    const Case cases[] = {
        {{"http://example.com/"}, "not a cardlet: link"},
        {{"--screenshot"}, "needs a value"},
        {{"--script", "steps.txt"}, "--screenshots"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(finish(start(c.args, {}), &err), 2) << c.args[0];
        EXPECT_NE(err.find(c.inMessage), std::string::npos) << err;
    }
}

TEST(CardletBinary, ALinkGoesOnlyToAnInstanceOfTheSameBook) {
    TemporaryDirectory dir;
    const auto xdgData = dir.path() / "xdg-data";
    const auto book = xdgData / "cardlet";  // the default book under this XDG_DATA_HOME
    std::filesystem::create_directories(book);
    std::filesystem::create_directory_symlink(book, dir.path() / "link");
    std::vector<std::string> received;
    QtLinkServer server([&](std::shared_ptr<NSURL> link) {
        if (link)
            received.push_back(link->absoluteString());
    });
    ASSERT_TRUE(server.listen(QtLinkSocketPath(book)));
    struct Case {
        std::vector<std::string> args;
        bool handedOver;  // else it starts an instance of its own: here, without a display
        const char* why;
    } cases[] = {
        {{}, true, "the default book"},
        {{"--data-dir", book.string()}, true, "the same book named with --data-dir"},
        {{"--data-dir", (dir.path() / "link").string()}, true, "the same book through a link"},
        {{"--data-dir", (dir.path() / "other").string()}, false, "another book"},
        {{"--demo"}, false, "the demo book"},
    };
    const std::string link = "cardlet://add/YnBsaXN0";
    for (const Case& c : cases) {
        received.clear();
        std::vector<std::string> args = c.args;
        args.push_back(link);
        std::string err;
        // No display is needed to hand a link over.
        const int status = finish(start(args, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
                                        {"XDG_DATA_HOME=" + xdgData.string()}),
                                  &err);
        if (c.handedOver) {
            EXPECT_EQ(status, 0) << c.why << ": " << err;
            EXPECT_EQ(received, (std::vector<std::string>{link})) << c.why;
        } else {
            EXPECT_EQ(status, 2) << c.why << ": " << err;
            EXPECT_NE(err.find("no display"), std::string::npos) << c.why << ": " << err;
            EXPECT_TRUE(received.empty()) << c.why;
        }
    }
}

}  // namespace
}  // namespace qttest
