/*
 * Checks where a line given to NSLog ends up: in captures, on standard error, in a datagram socket
 * that plays the journal, or in a log file. Descriptor 2 is pointed at a file in a temporary
 * directory, so that what would reach the terminal can be read back. The log's destination and
 * descriptor 2 both outlast a test, so guard objects put them back in their destructors. Locals go
 * in reverse order of declaration, so the guards, declared after the directory, run before it
 * goes.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/NSLog.h"
#include "TemporaryDirectory.h"

namespace {

// A nested capture takes nothing away from the one around it: both "two" lines land in inner and
// in outer, while the line logged before outer exists lands in neither.
TEST(NSLog, CapturesKeepTheLinesOfTheirOwnLifetime) {
    NSLog("before any capture");
    NSLogCapture outer;
    NSLog("one");
    std::vector<std::string> innerLines;
    {
        NSLogCapture inner;
        NSLog("two");
        NSLog("two");
        // Copied out because inner ends with this block, before the comparison below.
        innerLines = inner.lines();
        EXPECT_EQ(inner.count("two"), 2u);
        EXPECT_EQ(inner.count("one"), 0u);
    }
    NSLog("three");
    EXPECT_EQ(innerLines, (std::vector<std::string>{"two", "two"}));
    EXPECT_EQ(outer.lines(), (std::vector<std::string>{"one", "two", "two", "three"}));
    EXPECT_EQ(outer.count("tw"), 0u) << "whole lines only";
}

// Standard error sent to a file for the life of the object.
class StandardErrorToFile {
  public:
    explicit StandardErrorToFile(const std::filesystem::path& file) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        // The old descriptor has to be duplicated before dup2 replaces it, or the destructor would
        // have nothing to put back.
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StandardErrorToFile() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }

  private:
    int saved_ = -1;
};

TEST(NSLog, LinesFromManyThreadsNeverInterleaveOnStandardError) {
    TemporaryDirectory dir;
    const auto file = dir.path() / "stderr.txt";
    constexpr int kThreads = 8, kLines = 200;
    // Long enough that a line written in pieces would show it.
    const std::string padding(300, 'x');
    std::set<std::string> expected;
    {
        // Declared before redirect, so standard error is back in place before this capture ends.
        NSLogCapture loud(/*quiet=*/false);
        StandardErrorToFile redirect(file);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kLines; ++i) {
                    NSLog("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                          padding);
                }
            });
        }
        // The writers must be done before the lines are counted and before redirect puts standard
        // error back.
        for (auto& thread : threads)
            thread.join();
        // 8 threads of 200 lines make 1600: the capture, made on this thread, also holds what the
        // others log.
        EXPECT_EQ(loud.lines().size(), size_t{kThreads * kLines});
    }
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLines; ++i) {
            expected.insert("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                            padding);
        }
    }
    std::ifstream in(file);
    // Sets, since lines of different threads may come in any order. Each expected text is unique
    // through its t and i, so a lost line leaves written smaller than expected.
    std::set<std::string> written;
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(expected.count(line)) << "a broken line: " << line.substr(0, 60);
        written.insert(line);
    }
    EXPECT_EQ(written, expected);
}

TEST(NSLog, AQuietCaptureKeepsStandardErrorClean) {
    TemporaryDirectory dir;
    const auto file = dir.path() / "stderr.txt";
    {
        NSLogCapture quiet;
        StandardErrorToFile redirect(file);
        NSLog("kept, not written");
        EXPECT_EQ(quiet.count("kept, not written"), 1u);
    }
    // The redirect created the file, so it exists with size 0 even though nothing was written.
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
}

// A datagram socket bound where the journal's would be, for the length of the test.
class FakeJournal {
  public:
    // Binding creates the socket file, so path must not exist yet. It must also fit sun_path with
    // its final NUL: snprintf cuts a longer one, and the socket would be bound elsewhere.
    explicit FakeJournal(const std::filesystem::path& path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~FakeJournal() { ::close(fd_); }
    // The next datagram; the log sends before NSLog returns, so it is there already.
    std::string receive() {
        std::string datagram(65536, '\0');
        // With MSG_DONTWAIT a missing datagram gives -1, which becomes an empty string below, so
        // the test fails on a comparison rather than hanging.
        const ssize_t n = ::recv(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT);
        datagram.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return datagram;
    }

  private:
    int fd_ = -1;
};

std::string readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Back to standard error whatever the test did, for the tests after it.
struct StandardErrorLogAfterwards {
    ~StandardErrorLogAfterwards() { NSLogSetDestination(NSLogDestination::StandardError); }
};

TEST(NSLog, TheSystemLogIsTheJournalsNativeProtocolWhereOneListens) {
    TemporaryDirectory dir;
    StandardErrorLogAfterwards restore;
    FakeJournal journal(dir.path() / "journal.socket");
    NSLogSetDestination(
        NSLogDestination::SystemLog,
        {dir.path() / "journal.socket", dir.path() / "state" / "cardlet.log", "cardlet"});
    StandardErrorToFile redirect(dir.path() / "stderr.txt");
    // "two", the line break and "lines" are 3 + 1 + 5 = 9 bytes, hence 0x09 below. The zero bytes
    // after it are why that literal is built with an explicit length of 8.
    NSLog("two\nlines");
    // The message as a length-prefixed field (it holds a line break), 64-bit little-endian.
    const std::string expected = std::string("PRIORITY=6\nSYSLOG_IDENTIFIER=cardlet\nMESSAGE\n") +
                                 std::string("\x09\0\0\0\0\0\0\0", 8) + "two\nlines\n";
    EXPECT_EQ(journal.receive(), expected);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "state")) << "no file beside a journal";
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "stderr.txt"), 0u) << "not on the terminal";
}

TEST(NSLog, WithoutAJournalTheSystemLogIsAPrivateFile) {
    TemporaryDirectory dir;
    StandardErrorLogAfterwards restore;
    // Neither "state" nor "cardlet" exists yet: the log has to create both levels.
    const auto file = dir.path() / "state" / "cardlet" / "cardlet.log";
    NSLogSetDestination(NSLogDestination::SystemLog, {dir.path() / "no-journal", file, "cardlet"});
    StandardErrorToFile redirect(dir.path() / "stderr.txt");
    NSLog("first");
    NSLog("second");
    EXPECT_EQ(readWhole(file), "first\nsecond\n");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "stderr.txt"), 0u) << "not on the terminal";

    // Nowhere to write the file either: standard error is the last place left.
    NSLogSetDestination(
        NSLogDestination::SystemLog,
        {dir.path() / "no-journal", dir.path() / "stderr.txt" / "x.log", "cardlet"});
    // The log path now lies below stderr.txt, a regular file, so nothing can be created there. The
    // exact match that follows also shows that "first" and "second" never went to standard error.
    NSLog("still said");
    EXPECT_EQ(readWhole(dir.path() / "stderr.txt"), "still said\n");
}

}  // namespace
