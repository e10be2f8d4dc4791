/*
 * Runs the service and helper programs as child processes and talks to the service through curl or
 * raw TCP sockets. Child output goes to files, so a child cannot stall on a full pipe and its
 * output can be read while it runs. ServiceProcess::start has to succeed before a port or URL is
 * of use, because the port is read from the service's own message. Waits for children and answers
 * poll against a deadline, so a hung service fails a test instead of blocking it.
 */
#include "ServiceProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX leaves this declaration to the program; spawn hands it on, so children inherit the test's
// environment.
extern char** environ;

namespace servicetest {
namespace {

using Clock = std::chrono::steady_clock;

// Shared by runProgram and fetch so that their files in one directory never get the same name;
// atomic so that threads may call them at once.
std::atomic<unsigned> nextOutputNumber{0};

// Waits for the child at most limit; kills it after that. Answers its exit status or -1.
int waitForChild(pid_t pid, std::chrono::milliseconds limit) {
    auto deadline = Clock::now() + limit;
    while (true) {
        int status = 0;
        // WNOHANG gives 0 while the child still runs. Asking before looking at the clock means a
        // child that has just ended is reported even when the limit is up.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 && errno != EINTR)
            return -1;
        if (Clock::now() >= deadline) {
            // SIGKILL cannot be caught, so the blocking wait after it ends, and it also reaps the
            // child.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Starts argv[0] without waiting and answers its pid, or -1. The caller must reap it. PATH is not
// searched, so argv[0] has to be a path to the program.
pid_t spawn(const std::vector<std::string>& argv, const std::filesystem::path& outPath,
            const std::filesystem::path& errPath) {
    std::vector<char*> pointers;
    for (const auto& argument : argv)
        pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A program that reads its input, such as openssl s_client, sees the end at once instead of
    // waiting for a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // O_TRUNC matters for a service started again in the same directory: its logs begin empty.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    int failed = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

}  // namespace

// A file that cannot be opened reads as an empty string, which lets start poll for output not yet
// there.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

ProgramResult runProgram(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                         std::chrono::seconds limit) {
    unsigned number = nextOutputNumber++;
    auto outPath = dir / ("out-" + std::to_string(number));
    auto errPath = dir / ("err-" + std::to_string(number));
    ProgramResult result;
    pid_t pid = spawn(argv, outPath, errPath);
    if (pid < 0)
        return result;
    // Outputs are read only after the child has ended. At a timeout the status is -1, but what was
    // written until then is still returned.
    result.exitStatus = waitForChild(pid, limit);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

// The first header of that name wins, compared without regard to case. An absent header gives
// nullopt, one without a value an empty string. The status line has no colon and is passed over.
std::optional<std::string> HttpResult::header(const std::string& name) const {
    std::istringstream lines(headers);
    std::string line;
    auto lower = [](std::string text) {
        // tolower is undefined for negative values, which a plain char may hold, hence the cast to
        // unsigned char.
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t colon = line.find(':');
        if (colon == std::string::npos || lower(line.substr(0, colon)) != lower(name))
            continue;
        size_t start = line.find_first_not_of(' ', colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return std::nullopt;
}

// Body and headers go to files of their own, so curl's standard output holds nothing but the
// status code from --write-out.
HttpResult fetch(const std::string& url, const std::filesystem::path& dir,
                 const std::vector<std::string>& curlArguments) {
    unsigned number = nextOutputNumber++;
    auto bodyPath = dir / ("body-" + std::to_string(number));
    auto headerPath = dir / ("headers-" + std::to_string(number));
    std::vector<std::string> argv = {
        "/usr/bin/curl", "--silent",        "--globoff",     "--max-time",        "20",
        "--output",      bodyPath.string(), "--dump-header", headerPath.string(), "--write-out",
        "%{http_code}"};
    // The caller's arguments follow the defaults, so a later --max-time replaces the one above.
    argv.insert(argv.end(), curlArguments.begin(), curlArguments.end());
    argv.push_back(url);
    ProgramResult run = runProgram(argv, dir);
    HttpResult result;
    // Without an HTTP answer curl writes 000, which becomes 0, as does empty output.
    result.status = std::atoi(run.out.c_str());
    result.headers = readFile(headerPath);
    result.body = readFile(bodyPath);
    return result;
}

// Ends a service that a failed test left running; after a stop, pid_ is -1 and nothing is done.
ServiceProcess::~ServiceProcess() {
    if (pid_ > 0)
        stop(SIGKILL, std::chrono::seconds(5));
}

bool ServiceProcess::start(const std::vector<std::string>& arguments,
                           const std::filesystem::path& dir) {
    std::vector<std::string> argv = {CARDLET_BINARY_DIR "/vcard-service/cardlet-vcard-service"};
    bool listenGiven = false;
    for (const auto& argument : arguments) {
        if (argument.rfind("--listen", 0) == 0)
            listenGiven = true;
        argv.push_back(argument);
    }
    // Port 0 lets the system pick a free port, so tests running side by side do not collide.
    if (!listenGiven)
        argv.insert(argv.end(), {"--listen", "127.0.0.1:0"});
    logPath_ = dir / "access.log";
    errorPath_ = dir / "service-errors.log";
    pid_ = spawn(argv, logPath_, errorPath_);
    if (pid_ < 0)
        return false;
    // The service names its port once it is listening; a sanitizer build starts slowly.
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        std::string errors = readFile(errorPath_);
        size_t at = errors.find("listening on ");
        size_t end = at == std::string::npos ? at : errors.find("/\n", at);
        if (end != std::string::npos) {
            size_t colon = errors.rfind(':', end);
            port_ = static_cast<uint16_t>(std::atoi(errors.c_str() + colon + 1));
            return port_ != 0;
        }
        int status = 0;
        // A service that exits early, for instance over a bad option, ends the wait at once. It is
        // reaped here, so its pid is forgotten: the system may give that number to another
        // process.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // At the deadline pid_ stays set, so the destructor still kills the child.
    return false;
}

// The result is the exit status, so 0 after SIGTERM means the service handled the signal and
// exited by itself; death by the signal gives -1.
int ServiceProcess::stop(int signal, std::chrono::seconds limit) {
    sendSignal(signal);
    return waitForExit(limit);
}

void ServiceProcess::sendSignal(int signal) const {
    // The guard matters: kill with pid 0 signals the whole process group, and with -1 every
    // process it may reach.
    if (pid_ > 0)
        kill(pid_, signal);
}

int ServiceProcess::waitForExit(std::chrono::seconds limit) {
    if (pid_ <= 0)
        return -1;
    int status = waitForChild(pid_, limit);
    pid_ = -1;
    return status;
}

std::string ServiceProcess::url(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + "/";
}

std::string ServiceProcess::accessLog() const {
    return readFile(logPath_);
}
std::string ServiceProcess::errors() const {
    return readFile(errorPath_);
}

RawConnection::~RawConnection() {
    if (fd_ >= 0)
        close(fd_);
}

bool RawConnection::connectTo(uint16_t port, const char* from) {
    // SOCK_CLOEXEC keeps programs started meanwhile from inheriting the socket and holding the
    // connection open after it is closed here.
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    if (from) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        if (inet_pton(AF_INET, from, &source.sin_addr) != 1 ||
            bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0)
            return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool RawConnection::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error instead of a SIGPIPE that would end the test program.
        ssize_t sent = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        done += static_cast<size_t>(sent);
    }
    return true;
}

// Answers as soon as one response is complete, else what had come by the close or the deadline.
// Without a Content-Length only those two end it.
std::string RawConnection::receive(std::chrono::milliseconds limit) {
    std::string received;
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        size_t headEnd = received.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            size_t length = received.find("Content-Length: ");
            // 4 is the blank line's length and 16 that of "Content-Length: ". With the head ending
            // at 80 and a length of 40, 124 bytes make the response complete.
            if (length != std::string::npos && length < headEnd &&
                received.size() >= headEnd + 4 + std::stoul(received.substr(length + 16))) {
                return received;
            }
        }
        pollfd waiting{fd_, POLLIN, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // At least 1 ms, because a negative timeout would make poll wait without end.
        if (poll(&waiting, 1, static_cast<int>(std::max<long>(left.count(), 1))) <= 0)
            continue;
        char buffer[4096];
        ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0)
            return received;
        received.append(buffer, static_cast<size_t>(got));
    }
    return received;
}

bool RawConnection::closedByPeer(std::chrono::milliseconds limit) {
    pollfd waiting{fd_, POLLIN, 0};
    if (poll(&waiting, 1, static_cast<int>(limit.count())) <= 0)
        return false;
    char buffer[1];
    // poll also wakes for data, so the read decides: 0 is an orderly close and a negative result
    // an error such as a reset, while a byte received means the peer answered.
    return recv(fd_, buffer, sizeof buffer, 0) <= 0;
}

}  // namespace servicetest
