/*
 * Checks what NSLog writes to standard error and what NSLogCapture records. A capture collects
 * lines while it exists, and a quiet one also keeps them off standard error. To see the real
 * output, StandardErrorToFile points the process's standard error at a file inside an inner block,
 * and the file is read after that block has ended.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/NSLog.h"
#include "TemporaryDirectory.h"

namespace {

TEST(NSLog, CapturesKeepTheLinesOfTheirOwnLifetime) {
    NSLog("before any capture");
    NSLogCapture outer;
    NSLog("one");
    std::vector<std::string> innerLines;
    {
        NSLogCapture inner;
        NSLog("two");
        NSLog("two");
        // Copied out because inner is gone when the lines are compared below.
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
        // The original descriptor has to be duplicated before dup2 replaces it, or there would be
        // nothing to restore. fd can be closed afterwards, since standard error then refers to the
        // same open file.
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
        for (auto& thread : threads)
            thread.join();
        // 8 threads times 200 lines make 1600. This count would catch a line captured twice, which
        // the sets compared below cannot show.
        EXPECT_EQ(loud.lines().size(), size_t{kThreads * kLines});
    }
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLines; ++i) {
            expected.insert("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                            padding);
        }
    }
    // The order of lines from different threads is not fixed, so sets are compared and not
    // sequences.
    std::ifstream in(file);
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
    // The redirection created the file, so a size of 0 means that nothing was written, not that
    // the file is missing.
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
}

}  // namespace
