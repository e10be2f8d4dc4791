#include "Foundation/NSLog.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>

struct NSLogCapture::State {
    bool quiet = false;
    std::vector<std::string> lines;  // guarded by the log's mutex
};

namespace {

// An opened descriptor, one not tried yet, or one that could not be opened (not tried again).
constexpr int kNotOpened = -1;
constexpr int kUnavailable = -2;

struct Log {
    std::mutex mutex;
    std::vector<NSLogCapture::State*> captures;
    // All guarded by the mutex.
    NSLogDestination destination = NSLogDestination::StandardError;
    NSLogSystemLog systemLog;
    int journal = kNotOpened;
    int file = kNotOpened;
};

// Never destroyed: workers may still log while the process runs its exit handlers.
Log& theLog() {
    static Log* log = new Log;
    return *log;
}

bool writeAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

void closeSystemLog(Log& log) {
    for (int* fd : {&log.journal, &log.file}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = kNotOpened;
    }
}

// One journal entry: the message in the protocol's length-prefixed form, which carries any byte
// (a line break in a message included) without escaping.
std::string journalEntry(const std::string& identifier, std::string_view line) {
    std::string entry = "PRIORITY=6\nSYSLOG_IDENTIFIER=" + identifier + "\nMESSAGE\n";
    uint64_t length = line.size();
    for (int i = 0; i < 8; ++i)
        entry.push_back(static_cast<char>((length >> (8 * i)) & 0xff));
    entry.append(line);
    entry.push_back('\n');
    return entry;
}

bool sendToJournal(Log& log, std::string_view line) {
    const std::string& path = log.systemLog.journalSocket.native();
    sockaddr_un address{};
    if (log.journal == kUnavailable || path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    if (log.journal == kNotOpened) {
        log.journal = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (log.journal < 0) {
            log.journal = kUnavailable;
            return false;
        }
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const std::string entry = journalEntry(log.systemLog.identifier, line);
    ssize_t sent;
    do {
        sent = ::sendto(log.journal, entry.data(), entry.size(), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (sent < 0 && errno == EINTR);
    if (sent == static_cast<ssize_t>(entry.size()))
        return true;
    // No journal listens there: the file from now on. A line too long for one datagram goes
    // to the file alone.
    if (errno != EMSGSIZE && errno != ENOBUFS && errno != EAGAIN) {
        ::close(log.journal);
        log.journal = kUnavailable;
    }
    return false;
}

bool appendToFile(Log& log, const std::string& text) {
    if (log.file == kUnavailable || log.systemLog.logFile.empty())
        return false;
    if (log.file == kNotOpened) {
        // The log names contacts: like the address book it is the user's alone.
        const std::filesystem::path directory = log.systemLog.logFile.parent_path();
        std::error_code error;
        std::filesystem::create_directories(directory, error);
        ::chmod(directory.c_str(), 0700);
        log.file = ::open(log.systemLog.logFile.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (log.file < 0) {
            log.file = kUnavailable;
            return false;
        }
    }
    return writeAll(log.file, text.data(), text.size());
}

}  // namespace

void NSLogSetDestination(NSLogDestination destination, const NSLogSystemLog& systemLog) {
    Log& log = theLog();
    std::lock_guard lock(log.mutex);
    closeSystemLog(log);
    log.destination = destination;
    log.systemLog = systemLog;
}

void NSLog(std::string_view line) {
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text.push_back('\n');

    Log& log = theLog();
    std::lock_guard lock(log.mutex);
    bool quiet = false;
    for (NSLogCapture::State* capture : log.captures) {
        capture->lines.emplace_back(line);
        quiet = quiet || capture->quiet;
    }
    if (quiet)
        return;
    if (log.destination == NSLogDestination::SystemLog &&
        (sendToJournal(log, line) || appendToFile(log, text)))
        return;
    // Standard error as asked, or as the last place left to report it.
    (void)writeAll(STDERR_FILENO, text.data(), text.size());
}

NSLogCapture::NSLogCapture(bool quiet) : state_(std::make_unique<State>()) {
    state_->quiet = quiet;
    Log& log = theLog();
    std::lock_guard lock(log.mutex);
    // The log holds a bare pointer, so the destructor must take it out before state_ is freed.
    log.captures.push_back(state_.get());
}

NSLogCapture::~NSLogCapture() {
    Log& log = theLog();
    std::lock_guard lock(log.mutex);
    std::erase(log.captures, state_.get());
}

std::vector<std::string> NSLogCapture::lines() const {
    // The lines are copied under the lock, because other threads may be appending to them.
    std::lock_guard lock(theLog().mutex);
    return state_->lines;
}

size_t NSLogCapture::count(std::string_view line) const {
    std::lock_guard lock(theLog().mutex);
    return static_cast<size_t>(std::count(state_->lines.begin(), state_->lines.end(), line));
}
