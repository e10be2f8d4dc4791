/*
 * Runs a display server without a screen, Xvfb or headless weston, and takes pictures of its whole
 * output. start launches the server, waits until clients can connect and sets display_, which
 * environment and screenshot then pass on to clients; both therefore need a start that succeeded.
 * The server and the picture programs are started by spawn with a small environment built here,
 * and their output goes to logs in the test's directory. Pictures from either server come back as
 * RGB32 images, so tests can treat them alike. The destructor ends the server.
 */
#include "DisplayServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// One limit for the whole start, not for each step of it.
constexpr auto kStartDeadline = std::chrono::seconds(60);
constexpr auto kShotDeadline = std::chrono::seconds(120);

// Full paths, because posix_spawn does not search PATH.
const char* const kXvfb = "/usr/bin/Xvfb";
const char* const kXwd = "/usr/bin/xwd";
const char* const kWeston = "/usr/bin/weston";
const char* const kScreenshooter = "/usr/bin/weston-screenshooter";

// Starts a program without a shell, with exactly the environment given; fd, when not -1,
// becomes descriptor 3 of the child. Output goes to the log file.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const fs::path& log, const fs::path& cwd = {}, int fd = -1) {
    // posix_spawn wants pointers to writable characters, so these point into the copies below. The
    // copies must not change or go away until the call is done.
    std::vector<char*> argv, envp;
    std::vector<std::string> a = args, e = env;
    for (auto& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : e)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Appending lets several runs share one log, as the screenshots do.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // The actions run in the order they are added: descriptor 1 must already be the log when 2 is
    // made a copy of it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The copy does not inherit close-on-exec, so the child keeps descriptor 3 although the pipe's
    // own ends close in it.
    if (fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, fd, 3);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    // On failure the value left in pid is unspecified, so it is set to -1, which callers test for.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the child to end, at most until the deadline (then kills it); its exit status.
int reap(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // Only a normal exit has a status; a child ended by a signal gives -1, like a timeout.
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // There is no such child to wait for, for instance because it was already collected.
        if (done < 0)
            return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The children get this and no more, so a DISPLAY or WAYLAND_DISPLAY from the session running the
// tests cannot reach them.
std::vector<std::string> baseEnvironment(const fs::path& runtime) {
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime.string(), "LC_ALL=C.UTF-8"};
    if (const char* path = std::getenv("PATH"))
        env.push_back(std::string("PATH=") + path);
    return env;
}

// xwd writes its header with the highest byte first, whatever the machine: 00 00 05 00 is 1280.
// The casts come before the shifts because a byte of 128 or more, shifted by 24 as an int, would
// not fit.
uint32_t bigEndian(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// An X window dump (xwd's format) of a TrueColor screen, as an image.
std::optional<QImage> readXwd(const fs::path& file, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // The header's fixed part is 25 words of 4 bytes. A file that is missing or cannot be read
    // gives no bytes and ends here too.
    if (bytes.size() < 100) {
        *error = "xwd wrote no dump";
        return std::nullopt;
    }
    const uint32_t headerSize = bigEndian(p), width = bigEndian(p + 16), height = bigEndian(p + 20),
                   byteOrder = bigEndian(p + 28), bitsPerPixel = bigEndian(p + 44),
                   bytesPerLine = bigEndian(p + 48), colours = bigEndian(p + 76);
    // The pixels follow the header, whose size includes the window's name, and a colour table of
    // 12 bytes an entry. A header of 104 bytes and 256 colours put them at 104 + 3072 = 3176.
    const size_t start = size_t(headerSize) + size_t(colours) * 12;
    // Three or four bytes a pixel: xwd packs a 24-bit screen once a client has drawn on it.
    const uint32_t bytesPerPixel = bitsPerPixel / 8;
    // These checks keep the loop below inside the dump. The limit of 16384 also keeps width *
    // bytesPerPixel within 65536, so it cannot wrap. A line may be longer than its pixels: 1283
    // pixels of 3 bytes take 3849, and padding to a multiple of 4 makes 3852.
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || width == 0 || height == 0 || width > 16384 ||
        height > 16384 || bytesPerLine < width * bytesPerPixel ||
        bytes.size() < start + size_t(bytesPerLine) * height) {
        *error = "xwd wrote a dump of an unexpected form (" + std::to_string(width) + "x" +
                 std::to_string(height) + ", " + std::to_string(bitsPerPixel) + " bits, " +
                 std::to_string(bytes.size()) + " bytes)";
        return std::nullopt;
    }
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (uint32_t y = 0; y < height; ++y) {
        // Steps by the line's length in the dump, padding included, not by the width.
        const unsigned char* row = p + start + size_t(y) * bytesPerLine;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (uint32_t x = 0; x < width; ++x) {
            // With four bytes a pixel one is unused: the last in LSBFirst, the first in MSBFirst,
            // which rgb skips. So 10 20 30 00 in LSBFirst and 00 30 20 10 in MSBFirst both give
            // red 30, green 20, blue 10.
            const unsigned char* px = row + x * bytesPerPixel;
            // LSBFirst (0) stores blue, green, red; MSBFirst the other way round.
            const unsigned char* rgb = px + (bytesPerPixel == 4 ? 1 : 0);
            out[x] = byteOrder == 0 ? qRgb(px[2], px[1], px[0]) : qRgb(rgb[0], rgb[1], rgb[2]);
        }
    }
    return image;
}

}  // namespace

// Asks for the server and its picture program together, as screenshot needs the second. It only
// looks for the files and starts nothing.
bool DisplayServerAvailable(DisplayServer::Kind kind) {
    if (kind == DisplayServer::Kind::X11)
        return ::access(kXvfb, X_OK) == 0 && ::access(kXwd, X_OK) == 0;
    return ::access(kWeston, X_OK) == 0 && ::access(kScreenshooter, X_OK) == 0;
}

// Starts nothing yet. runtime_ is built from dir_, as directory has been moved from by then, so
// dir_ must stay declared before it.
DisplayServer::DisplayServer(Kind kind, fs::path directory)
    : kind_(kind), dir_(std::move(directory)), runtime_(dir_ / "display-runtime") {}

// SIGTERM lets the server remove its sockets and lock files; reap gives it 30 seconds for that.
DisplayServer::~DisplayServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        if (reap(pid_, std::chrono::seconds(30)) == -1)
            ::kill(pid_, SIGKILL);
    }
}

// Returns true only when clients can connect. Otherwise *error holds the reason and the end of the
// server's log, so error must not be null.
bool DisplayServer::start(std::string* error) {
    fs::create_directories(runtime_);
    ::chmod(runtime_.c_str(), 0700);
    const fs::path log = dir_ / (kind_ == Kind::X11 ? "xvfb.log" : "weston.log");
    const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
    const auto failed = [&](const std::string& why) {
        std::ifstream in(log);
        // Keeps the last 4000 bytes: a log of 4500 is shown from byte 500. A log that was never
        // made adds nothing.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        *error = why + "\n" + text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
        return false;
    };
    if (kind_ == Kind::X11) {
        // Xvfb picks a free display itself and writes its number to descriptor 3.
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return failed("no pipe");
        const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
        // With -noreset the server does not start afresh when its last client leaves, which it
        // would otherwise do between two programs of a test.
        pid_ =
            spawn({kXvfb, "-displayfd", "3", "-screen", "0", size, "-nolisten", "tcp", "-noreset"},
                  baseEnvironment(runtime_), log, {}, fds[1]);
        ::close(fds[1]);
        std::string number;
        // The number may arrive in pieces, so reading goes on to the newline. The parent's writing
        // end is closed by now, so if Xvfb dies the read meets the end of the pipe rather than
        // waiting for the deadline.
        while (pid_ > 0 && number.find('\n') == std::string::npos) {
            // Worked out anew each round, so that all the reads together stay within the one
            // deadline.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd pfd{fds[0], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&pfd, 1, int(left.count())) <= 0)
                break;
            char c[16];
            const ssize_t n = ::read(fds[0], c, sizeof c);
            if (n <= 0)
                break;
            number.append(c, size_t(n));
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos)
            return failed("Xvfb did not tell its display number");
        // From "99\n" this makes ":99".
        display_ = ":" + number.substr(0, number.find('\n'));
        return true;
    }
    // weston on its headless backend, listening on a socket in the private runtime directory.
    static std::atomic<int> serial{0};
    // The process id keeps test programs that run side by side apart, the serial number the
    // servers within one of them.
    display_ = "cardlet-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    // Nothing fades or slides in, and no panel covers the window: a picture shows it as it is.
    const fs::path config = dir_ / "weston.ini";
    std::ofstream(config) << "[core]\nidle-time=0\n"
                          << "[shell]\nanimation=none\nstartup-animation=none\n"
                          << "close-animation=none\nfocus-animation=none\npanel-position=none\n"
                          << "background-color=0xff202020\n";
    // --debug lets weston-screenshooter take pictures of the whole output.
    pid_ = spawn({kWeston, "--backend=headless-backend.so", "--socket=" + display_,
                  "--config=" + config.string(), "--width=" + std::to_string(kWidth),
                  "--height=" + std::to_string(kHeight), "--use-pixman", "--debug"},
                 baseEnvironment(runtime_), log);
    if (pid_ <= 0)
        return failed("weston did not start");
    // weston makes its socket in XDG_RUNTIME_DIR under the name given, so the file's appearance is
    // the sign that it listens.
    const fs::path socket = runtime_ / display_;
    while (!fs::exists(socket)) {
        // waitpid gives 0 while weston still runs; another answer means it has ended, and the wait
        // stops early.
        if (std::chrono::steady_clock::now() > deadline || ::waitpid(pid_, nullptr, WNOHANG) != 0)
            return failed("weston never listened on " + socket.string());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The other system's variable is set empty rather than left out, so that a value from the
// surrounding session cannot lead the application to a real screen.
std::vector<std::string> DisplayServer::environment() const {
    if (kind_ == Kind::X11) {
        return {"DISPLAY=" + display_, "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb",
                "XDG_RUNTIME_DIR=" + runtime_.string(), "XDG_SESSION_TYPE=x11"};
    }
    return {"WAYLAND_DISPLAY=" + display_, "DISPLAY=", "QT_QPA_PLATFORM=wayland",
            "XDG_RUNTIME_DIR=" + runtime_.string(), "XDG_SESSION_TYPE=wayland",
            // The window's own picture, without the title bar Qt would draw on Wayland.
            "QT_WAYLAND_DISABLE_WINDOWDECORATION=1"};
}

std::optional<QImage> DisplayServer::screenshot(std::string* error) const {
    static std::atomic<int> serial{0};
    // A directory for each picture: the search for a .png below then cannot find an earlier one.
    const fs::path shots = dir_ / ("shot-" + std::to_string(serial++));
    fs::create_directories(shots);
    const fs::path log = dir_ / "screenshot.log";
    std::vector<std::string> env = baseEnvironment(runtime_);
    if (kind_ == Kind::X11) {
        const fs::path dump = shots / "screen.xwd";
        env.push_back("DISPLAY=" + display_);
        const pid_t pid = spawn(
            {kXwd, "-root", "-silent", "-display", display_, "-out", dump.string()}, env, log);
        // A picture program that cannot start, fails or overruns its time is treated the same: no
        // picture, and the reason in *error.
        if (pid <= 0 || reap(pid, kShotDeadline) != 0) {
            *error = "xwd failed";
            return std::nullopt;
        }
        return readXwd(dump, error);
    }
    env.push_back("WAYLAND_DISPLAY=" + display_);
    // The screenshooter writes wayland-screenshot-<time>.png into its working directory.
    const pid_t pid = spawn({kScreenshooter}, env, log, shots);
    if (pid <= 0 || reap(pid, kShotDeadline) != 0) {
        *error = "weston-screenshooter failed";
        return std::nullopt;
    }
    // The file's name holds a time and is not known beforehand, so the first .png that loads is
    // taken.
    for (const auto& entry : fs::directory_iterator(shots)) {
        if (entry.path().extension() == ".png") {
            QImage image;
            if (image.load(QString::fromStdString(entry.path().string())))
                return image.convertToFormat(QImage::Format_RGB32);
        }
    }
    *error = "weston-screenshooter wrote no picture";
    return std::nullopt;
}
