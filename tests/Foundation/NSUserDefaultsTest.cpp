/*
 * Checks a key-value settings store kept in an SQLite file. The fixture points the shared store at
 * a fresh temporary directory, and tests reset that store whenever they need values read from the
 * file rather than from memory. Other tests open the same file by path, which gives them a second
 * connection to check that cached values do not go stale. The later tests add threads, forked
 * processes, a held write lock and unusable files, where the store is expected to log the failure
 * and report what is really stored.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <latch>
#include <limits>
#include <thread>
#include <vector>

#include "Foundation/CardletPaths.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSUserDefaults.h"
#include "TemporaryDirectory.h"

using namespace std::chrono_literals;

namespace {

// The ends of the stored integer range, used for exact storage, for clamping reals and for
// saturating increments.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The standard store of a fresh data directory.
class UserDefaults : public ::testing::Test {
  protected:
    void SetUp() override {
        // The directory is set first, then the old store dropped, so that the next call to
        // standard() opens its file in the new place.
        CardletPaths::setDataDirectory(dir.path());
        NSUserDefaults::resetStandardUserDefaults();
    }
    void TearDown() override {
        // The shared store is let go before the temporary directory is removed, which happens when
        // the fixture itself is destroyed.
        NSUserDefaults::resetStandardUserDefaults();
        CardletPaths::setDataDirectory(std::nullopt);
    }
    // Fetched anew on each call, so after a reset it returns the newly opened store and not a
    // stale pointer.
    static std::shared_ptr<NSUserDefaults> standard() {
        return NSUserDefaults::standardUserDefaults();
    }
    std::filesystem::path file() const { return dir.path() / "defaults.sqlite"; }

    TemporaryDirectory dir;
};

TEST_F(UserDefaults, MissingKeysReadAsNothing) {
    auto defaults = standard();
    EXPECT_FALSE(defaults->boolForKey("cardlet_warnedSend"));
    EXPECT_EQ(defaults->integerForKey("cardlet_sentCount"), 0);
    // objectForKey tells a missing key from a stored NO or 0, which boolForKey and integerForKey
    // cannot.
    EXPECT_TRUE(defaults->objectForKey("cardlet_includeWorkDetails").isNull());
    EXPECT_TRUE(std::filesystem::exists(file())) << "created with its directory on first use";
}

TEST_F(UserDefaults, EveryStorableKindComesBackAsStoredAfterReopening) {
    // Zeros at both ends and in front of other bytes: treating the data as a C string would cut it
    // short.
    const uint8_t bytes[] = {0, 1, 0xFF, 0};
    struct Case {
        const char* key;
        Value value;
        const char* why;
    } cases[] = {
        {"yes", Value::fromBool(true), "a boolean stays a boolean, not the integer 1"},
        {"no", Value::fromBool(false), "a stored NO is a value, not a missing key"},
        {"zero", Value(0), "integer zero"},
        {"max", Value(kMax), "integer limits"},
        {"min", Value(kMin), "integer limits"},
        {"real", Value(2.5), "a real stays a real"},
        {"infinite", Value(std::numeric_limits<double>::infinity()), "SQLite keeps infinity"},
        {"text", Value("Grüße, \"quoted\" 'and' ; DROP TABLE defaults; --"), "bound, not spliced"},
        {"empty text", Value(""), "empty text is a value"},
        {"nul", Value(std::string("a\0b", 3)), "text with a NUL byte keeps its length"},
        {"date", Value(NSDate{-31.5}), "dates keep their fraction and sign"},
        {"data", Value(NSData(bytes, sizeof bytes)), "bytes with zeros"},
        {"empty data", Value(NSData()), "empty data stays data"},
    };
    // All rows are written before the first is read, so a key overwriting another would show up.
    for (const auto& c : cases)
        standard()->setObject(c.value, c.key);
    for (const auto& c : cases)
        EXPECT_EQ(standard()->objectForKey(c.key), c.value) << c.why;

    // Dropping the store forces the second round of reads to come from the file, not from cached
    // values.
    NSUserDefaults::resetStandardUserDefaults();
    auto reopened = standard();
    for (const auto& c : cases) {
        const Value read = reopened->objectForKey(c.key);
        // The kind is compared on its own, so YES coming back as the integer 1 is reported as
        // such, whatever == makes of the two.
        EXPECT_EQ(read.kind(), c.value.kind()) << c.key << ": " << c.why;
        EXPECT_EQ(read, c.value) << c.key << ": " << c.why;
    }
}

TEST_F(UserDefaults, BooleanAndIntegerReadingsOfStoredValues) {
    // The two readings are independent. The text "YES" is true yet reads as integer 0, and 1e30 is
    // far above the largest 64-bit integer, about 9.2e18, so it is clamped to kMax.
    struct Case {
        Value stored;
        bool asBool;
        int64_t asInteger;
        const char* why;
    } cases[] = {
        {Value(), false, 0, "missing key"},
        {Value::fromBool(true), true, 1, "YES as a number is 1"},
        {Value(2), true, 2, "an integer other than 0 reads YES"},
        {Value(-1), true, -1, "negative integers too"},
        {Value(0), false, 0, "integer 0 reads NO"},
        {Value(2.9), true, 2, "a real reads its whole part"},
        {Value(-2.9), true, -2, "towards zero"},
        {Value(1e30), true, kMax, "clamped to the integer range"},
        {Value("YES"), true, 0, "the text YES"},
        {Value("true"), true, 0, "the text true"},
        {Value("12"), true, 12, "a whole decimal number in text"},
        {Value("12 apples"), false, 0, "not a whole number"},
        {Value("no"), false, 0, "other text reads NO"},
        {Value(NSData::fromString("1")), false, 0, "data is neither"},
    };
    auto defaults = standard();
    for (const auto& c : cases) {
        // One key serves all rows, each replacing the value before it. Storing the null Value
        // removes the key, which makes the first row a missing key.
        defaults->setObject(c.stored, "key");
        EXPECT_EQ(defaults->boolForKey("key"), c.asBool) << c.why;
        EXPECT_EQ(defaults->integerForKey("key"), c.asInteger) << c.why;
    }
}

TEST_F(UserDefaults, SettersRemovalAndRefusedKinds) {
    NSLogCapture log;
    auto defaults = standard();
    defaults->setBool(true, "cardlet_warnedSend");
    defaults->setInteger(7, "cardlet_sentCount");
    EXPECT_TRUE(defaults->boolForKey("cardlet_warnedSend"));
    EXPECT_EQ(defaults->objectForKey("cardlet_sentCount"), Value(7));

    defaults->removeObjectForKey("cardlet_sentCount");
    EXPECT_TRUE(defaults->objectForKey("cardlet_sentCount").isNull());
    defaults->setObject(Value(), "cardlet_warnedSend");
    EXPECT_TRUE(defaults->objectForKey("cardlet_warnedSend").isNull()) << "null removes";

    // A known value is stored first, so the refused array can be seen to leave it in place rather
    // than remove it.
    defaults->setInteger(1, "list");
    defaults->setObject(Value(Value::Array{1, 2}), "list");
    EXPECT_EQ(defaults->objectForKey("list"), Value(1)) << "a refused value changes nothing";
    // The message names both the kind and the key, and is logged once per refused call.
    EXPECT_EQ(log.count("user defaults: cannot store array under list"), 1u);

    // Reopening shows that the removal reached the file and not just the cache.
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_TRUE(standard()->objectForKey("cardlet_sentCount").isNull()) << "removal persisted";
}

TEST_F(UserDefaults, IncrementAddsToWhatIsStored) {
    struct Case {
        Value stored;
        int64_t delta, expected;
        const char* why;
    } cases[] = {
        {Value(), 1, 1, "a missing counter starts from 0"},
        {Value(41), 1, 42, "plain increment"},
        {Value(-5), 3, -2, "any delta"},
        {Value("7"), 1, 8, "read as integerForKey reads it"},
        {Value(kMax), 1, kMax, "saturates instead of wrapping"},
        {Value(kMin), -1, kMin, "at both ends"},
    };
    auto defaults = standard();
    for (const auto& c : cases) {
        // Null clears the counter for the first row. The other rows overwrite what the previous
        // increment left.
        defaults->setObject(c.stored, "counter");
        // The sum is cut off at the ends of the range: kMax + 1 stays kMax, where plain signed
        // addition would overflow.
        EXPECT_EQ(defaults->incrementIntegerForKey("counter", c.delta), c.expected) << c.why;
        // The result is stored as an integer even if a text was there before: "7" plus 1 leaves
        // the integer 8, not the text "8".
        EXPECT_EQ(defaults->objectForKey("counter"), Value(c.expected)) << c.why;
    }
}

TEST_F(UserDefaults, ResetOpensTheStoreOfTheCurrentDataDirectory) {
    standard()->setInteger(3, "cardlet_receivedCount");
    // This reference keeps the first store and its connection alive through the reset, which gives
    // up just the shared one.
    auto held = standard();

    TemporaryDirectory other;
    CardletPaths::setDataDirectory(other.path());
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(standard()->integerForKey("cardlet_receivedCount"), 0) << "another directory";
    EXPECT_TRUE(std::filesystem::exists(other.path() / "defaults.sqlite"));
    EXPECT_EQ(held->integerForKey("cardlet_receivedCount"), 3) << "the old holder still works";
    // Lets go of the store in the other directory before that directory is removed at the end of
    // the test, then points back to the fixture's own.
    NSUserDefaults::resetStandardUserDefaults();
    CardletPaths::setDataDirectory(dir.path());
}

TEST_F(UserDefaults, ReadsSeeWhatAnotherConnectionCommitted) {
    // Two stores on one file, each with its own cache, stand for two independent users of the
    // settings.
    auto mine = NSUserDefaults::defaultsAtPath(file());
    auto theirs = NSUserDefaults::defaultsAtPath(file());
    EXPECT_EQ(mine->integerForKey("cardlet_sentCount"), 0);  // now cached as missing
    theirs->setInteger(5, "cardlet_sentCount");
    // The cached "missing" must not be returned here: the read has to notice that the file changed
    // since.
    EXPECT_EQ(mine->integerForKey("cardlet_sentCount"), 5);
    // The delta defaults to 1, so 5 becomes 6.
    theirs->incrementIntegerForKey("cardlet_sentCount");
    EXPECT_EQ(mine->integerForKey("cardlet_sentCount"), 6);
    theirs->removeObjectForKey("cardlet_sentCount");
    EXPECT_TRUE(mine->objectForKey("cardlet_sentCount").isNull());
}

// Opens the process's own children on the store: each waits for the start signal, counts and
// exits 0 when every answer it got was larger than the one before.
pid_t startCountingProcess(const std::filesystem::path& file, const int (&startPipe)[2],
                           int times) {
    // The parent returns at once, also with -1 when the fork failed, which the caller checks.
    // Everything below runs in the child.
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::close(startPipe[1]);  // so that the parent's close alone ends the pipe
    // No byte is ever sent. read returns 0 when the last write end is closed, which is the start
    // signal, and the loop repeats only on an error such as an interrupted call.
    char go;
    while (::read(startPipe[0], &go, 1) < 0) {
    }
    // Opened after the fork, so the connection belongs to this child alone.
    auto defaults = NSUserDefaults::defaultsAtPath(file);
    int64_t last = 0;
    // Other writers can only push the counter up, so each answer must exceed the last. A lost
    // update would show as a repeated or smaller number. The result becomes the exit status
    // through _exit, which skips the exit handlers inherited from the test program.
    bool increasing = true;
    for (int i = 0; i < times; ++i) {
        const int64_t now = defaults->incrementIntegerForKey("cardlet_sentCount");
        increasing = increasing && now > last;
        last = now;
    }
    ::_exit(increasing ? 0 : 1);
}

TEST_F(UserDefaults, ConcurrentIncrementsFromThreadsAndProcessesAllCount) {
    constexpr int kThreads = 8, kProcesses = 2, kTimes = 500;

    // The children are forked while this process has neither a thread of its own nor a
    // connection to the file: SQLite's bookkeeping of open files must not be carried into them.
    NSUserDefaults::resetStandardUserDefaults();
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        children.push_back(startCountingProcess(file(), pipeEnds, kTimes));
        ASSERT_GT(children.back(), 0);
    }
    ::close(pipeEnds[0]);
    // Opens the parent's connection only after the forks, and caches 0, so the final read also
    // proves that the cache follows the writes of other processes.
    EXPECT_EQ(standard()->integerForKey("cardlet_sentCount"), 0);  // opened and cached first

    // Counts the eight threads and the test thread, so none begins before all nine have arrived
    // and the increments really overlap.
    std::latch start(kThreads + 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            // All threads get the same shared store, so they compete inside one object, while the
            // children compete through the file.
            auto defaults = standard();
            for (int i = 0; i < kTimes; ++i)
                defaults->incrementIntegerForKey("cardlet_sentCount");
        });
    }
    ::close(pipeEnds[1]);  // end of file: the children start
    start.arrive_and_wait();
    for (auto& thread : threads)
        thread.join();
    // Children are collected before the total is read; until they exit, counts may still be
    // missing.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child saw a lost count";
    }

    // (8 + 2) * 500 = 5000 increments of 1 each, starting from 0.
    const int64_t total = (kThreads + kProcesses) * kTimes;
    EXPECT_EQ(standard()->integerForKey("cardlet_sentCount"), total) << "the cached store";
    // A new connection has nothing cached, so this reads what the file holds.
    EXPECT_EQ(NSUserDefaults::defaultsAtPath(file())->integerForKey("cardlet_sentCount"), total);
}

TEST_F(UserDefaults, AWriteThatCannotBeCommittedIsLoggedAndNotBelieved) {
    // A short busy timeout keeps the test quick, since each blocked write waits that long before
    // giving up.
    auto defaults = NSUserDefaults::defaultsAtPath(file(), 50ms);
    defaults->setInteger(1, "cardlet_sentCount");

    // Another connection holds the write lock for longer than the busy timeout.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock now instead of at the first write. Reading stays possible,
    // which the checks below depend on.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        NSLogCapture log;
        defaults->setInteger(2, "cardlet_sentCount");
        EXPECT_EQ(defaults->integerForKey("cardlet_sentCount"), 1) << "still the stored value";
        // The failed increment returns the stored 1, not the 2 it could not commit.
        EXPECT_EQ(defaults->incrementIntegerForKey("cardlet_sentCount"), 1);
        // One line for each failed write, the set and the increment. The read in between logs
        // nothing.
        EXPECT_EQ(log.lines().size(), 2u);
        for (const auto& line : log.lines()) {
            EXPECT_EQ(line.rfind("user defaults: cannot", 0), 0u) << line;
        }
    }
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    // 1 + 1 = 2 shows that neither failed write left a trace and that the store recovers without
    // being reopened.
    EXPECT_EQ(defaults->incrementIntegerForKey("cardlet_sentCount"), 2) << "works again";
}

TEST_F(UserDefaults, AnUnusableStoreIsLoggedAndReadsAsMissing) {
    // The unnamed stream closes at the end of the statement, so the content is on disk before a
    // store looks at it.
    std::ofstream(dir.path() / "plain file") << "x";
    std::filesystem::create_directories(dir.path() / "a directory");
    const std::string garbage(4096, 'G');
    std::ofstream(dir.path() / "garbage.sqlite") << garbage;
    {
        sqlite3* later = nullptr;
        ASSERT_EQ(sqlite3_open((dir.path() / "later.sqlite").c_str(), &later), SQLITE_OK);
        // user_version is a number SQLite keeps in the file for the application's use. The store
        // must refuse a file whose number is higher than it knows.
        sqlite3_exec(later, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
        sqlite3_close(later);
    }
    struct Case {
        std::filesystem::path file;
        const char* why;
    } cases[] = {
        {dir.path() / "plain file" / "defaults.sqlite", "its directory is a file"},
        {dir.path() / "a directory", "the store is a directory"},
        {dir.path() / "garbage.sqlite", "not a database"},
        {dir.path() / "later.sqlite", "written by a later version"},
    };
    for (const auto& c : cases) {
        NSLogCapture log;
        // Opening still returns a usable object. The failure shows in the log and in the readings,
        // so callers need no null check.
        auto defaults = NSUserDefaults::defaultsAtPath(c.file, 50ms);
        defaults->setBool(true, "cardlet_warnedSend");
        EXPECT_FALSE(defaults->boolForKey("cardlet_warnedSend")) << c.why;
        // Returns 0 rather than 1, because the new count could not be stored.
        EXPECT_EQ(defaults->incrementIntegerForKey("cardlet_sentCount"), 0) << c.why;
        EXPECT_TRUE(defaults->objectForKey("cardlet_sentCount").isNull()) << c.why;
        // A lower bound, as the number of messages may differ with the way the file fails.
        EXPECT_GE(log.lines().size(), 2u) << c.why;
    }
    // Reads the whole file back: a file that is not a database must be neither replaced nor
    // overwritten, since it may be somebody's data.
    std::ifstream in(dir.path() / "garbage.sqlite");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage) << "left untouched";
}

}  // namespace
