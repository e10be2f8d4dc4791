#include "Books/EDSSession.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "Classes/CardletEDS.h"

extern char** environ;

namespace edstest {
namespace {

std::mutex gMutex;
bool gStarted = false;
std::string gProblem;
std::filesystem::path gRoot;
pid_t gDaemon = -1;
std::atomic<int> gSources{0};

void stopSession() {
    if (gDaemon > 0) {
        // The daemon and the services it started share its process group.
        ::kill(-gDaemon, SIGTERM);
        for (int i = 0; i < 100 && ::waitpid(gDaemon, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(-gDaemon, SIGKILL);
        ::waitpid(gDaemon, nullptr, 0);
        gDaemon = -1;
    }
    std::error_code ec;
    if (!gRoot.empty())
        std::filesystem::remove_all(gRoot, ec);
}

bool start(std::string* why) {
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0 ||
        ::access("/usr/libexec/evolution-addressbook-factory", X_OK) != 0) {
        *why = "dbus-daemon or evolution-data-server is not installed";
        return false;
    }
    char pattern[] = "/tmp/cardlet-eds-XXXXXX";
    if (!::mkdtemp(pattern)) {
        *why = "cannot make a temporary directory";
        return false;
    }
    gRoot = pattern;
    for (const char* d :
         {"home", "data", "config", "cache", "runtime", "config/evolution/sources"}) {
        std::filesystem::create_directories(gRoot / d);
        std::filesystem::permissions(gRoot / d, std::filesystem::perms::owner_all);
    }
    ::setenv("HOME", (gRoot / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (gRoot / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (gRoot / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (gRoot / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (gRoot / "runtime").c_str(), 1);
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS",
          "DBUS_SESSION_BUS_ADDRESS", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "GIO_USE_VFS"})
        ::unsetenv(name);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);  // no dconf of the machine's user

    int address[2];
    if (::pipe(address) != 0) {
        *why = "no pipe";
        return false;
    }
    const std::string busAddress = "unix:path=" + (gRoot / "runtime" / "bus").string();
    std::vector<std::string> args = {"/usr/bin/dbus-daemon",
                                     "--session",
                                     "--nofork",
                                     "--nopidfile",
                                     "--print-address=" + std::to_string(address[1]),
                                     "--address=" + busAddress};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    gDaemon = ::fork();
    if (gDaemon == 0) {
        // Only async-signal-safe calls here. Its own process group, which the services it
        // starts join; and it goes when the test process goes, however that ends (a crash, a
        // time limit's SIGKILL), the services following their bus.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);
        ::close(address[0]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(address[1]);
    if (gDaemon < 0) {
        ::close(address[0]);
        gDaemon = -1;
        *why = "cannot start dbus-daemon";
        return false;
    }
    // The daemon prints its address once it listens.
    std::string printed;
    char c;
    while (::read(address[0], &c, 1) == 1 && c != '\n')
        printed += c;
    ::close(address[0]);
    if (printed.empty()) {
        *why = "dbus-daemon did not start";
        return false;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", printed.c_str(), 1);
    // GLib ends a process whose session bus goes away (SIGTERM to itself); this one outlives its
    // private bus by design, when the session is stopped at exit.
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        *why = std::string("cannot connect to the private bus: ") + error->message;
        g_error_free(error);
        return false;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    std::atexit(stopSession);
    return true;
}

bool listed(const std::string& uid) {
    std::vector<CardletEDSSource> sources;
    if (!CardletEDSListSources(sources, nullptr))
        return false;
    for (const CardletEDSSource& s : sources) {
        if (s.uid == uid)
            return true;
    }
    return false;
}

}  // namespace

bool startPrivateSession(std::string* why) {
#if defined(__SANITIZE_THREAD__)
    // GLib's and libebook's threads synchronise in ways ThreadSanitizer cannot follow in code it
    // did not instrument, and it reports races inside the libraries; the tests of the other
    // stores still run under it.
    if (why)
        *why = "Evolution Data Server is left out of ThreadSanitizer runs";
    return false;
#endif
    std::lock_guard lock(gMutex);
    if (!gStarted) {
        gStarted = true;
        if (!start(&gProblem))
            stopSession();
    }
    if (!gProblem.empty() && why)
        *why = gProblem;
    return gProblem.empty();
}

std::filesystem::path sessionRoot() {
    return gRoot;
}

std::string addSource(const std::string& displayName, const std::string& extraGroups) {
    const std::string uid =
        "cardlet-test-" + std::to_string(::getpid()) + "-" + std::to_string(++gSources);
    const std::filesystem::path file =
        gRoot / "config" / "evolution" / "sources" / (uid + ".source");
    {
        std::ofstream out(file.string() + ".part");
        out << "[Data Source]\nDisplayName=" << displayName << "\nEnabled=true\n" << extraGroups;
    }
    std::filesystem::rename(file.string() + ".part", file);
    // The registry service notices the file and tells its clients; wait for that.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < deadline) {
        if (listed(uid))
            return uid;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

std::string newLocalSource(const std::string& displayName) {
    return addSource(displayName, "Parent=local-stub\n\n[Address Book]\nBackendName=local\n");
}

}  // namespace edstest
