/*
 * Sends each line to standard error and copies it into each live capture. One mutex guards the
 * list of captures, their kept lines and the write itself, so captures and output see the lines in
 * the same order. A capture registers its state when made and takes it out when destroyed.
 */
#include "Foundation/NSLog.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

struct NSLogCapture::State {
    bool quiet = false;
    std::vector<std::string> lines;  // guarded by the log's mutex
};

namespace {

struct Log {
    std::mutex mutex;
    std::vector<NSLogCapture::State*> captures;
};

// Never destroyed: workers may still log while the process runs its exit handlers.
Log& theLog() {
    static Log* log = new Log;
    return *log;
}

void writeAll(const char* bytes, size_t length) {
    while (length > 0) {
        // A write may take only part: after 60 of 100 bytes, the next round starts at byte 60 with
        // 40 left.
        const ssize_t written = ::write(STDERR_FILENO, bytes, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;  // nowhere left to report it
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
}

}  // namespace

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
    if (!quiet)
        writeAll(text.data(), text.size());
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
