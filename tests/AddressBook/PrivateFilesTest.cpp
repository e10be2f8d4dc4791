// The address book and the settings are the user's alone: whichever is touched first, whatever
// the umask, what Cardlet makes is 0700 (directories) and 0600 (files); what it finds open to
// others it closes; a directory that another user owns or could swap is not used at all; and
// without HOME the home comes from the password database, never a shared place like /tmp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AddressBook/ABAddressBook.h"
#include "Foundation/CardletPaths.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/TemporaryDirectory.h"
#include "TestSupport.h"

// POSIX headers need not declare this, so the program does it itself. run() hands it to
// posix_spawn, which gives the child this process's environment.
extern char** environ;

namespace {

// Serves as both uid and gid in the chown calls below. The kernel takes the bare number, so no
// such account has to exist; it must only differ from the user running the test.
constexpr uid_t kNobody = 65534;

// Looks at a link itself, not at its target, because of lstat. The mask drops the file type and
// keeps the permission, set-id and sticky bits. A missing file answers 0, so comparing with 0600
// or 0700 also proves that the file exists.
unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The standard settings and the default book over a data directory, touched in either order.
class PrivateFiles : public ::testing::Test {
  protected:
    // The settings and the data directory are static state that outlives the fixture.
    // HomeDirectory below runs without this fixture and expects paths derived from HOME, so an
    // override left behind here would spoil it.
    void TearDown() override {
        book.reset();
        NSUserDefaults::resetStandardUserDefaults();
        CardletPaths::setDataDirectory(std::nullopt);
    }

    // Answers whether the settings' store was opened (it is made on the first write).
    static bool touchSettings() {
        // Drops the standard settings of an earlier case, so that the write below opens a store in
        // the data directory set now.
        NSUserDefaults::resetStandardUserDefaults();
        NSUserDefaults::standardUserDefaults()->setInteger(1, "touched");
        // The write's own outcome is not looked at; the file is the evidence. A file that was
        // already there counts too, so this shows a store being made only where there was none
        // before.
        return std::filesystem::exists(CardletPaths::configDirectory() / "defaults.sqlite");
    }
    // Kept open, so that its write-ahead log is there to be looked at.
    bool touchBook(CFErrorRef* error = nullptr) {
        // The new book is created before the assignment lets the old one go. On a second call both
        // are open for a moment, so SQLite's log does not vanish in between.
        book = ABAddressBookCreate(error);
        // A null book stops the chain before it is used. Only creating and saving report through
        // error; adding passes nullptr.
        return book && ABAddressBookAddRecord(book, makePerson("Ada", "Lovelace"), nullptr) &&
               ABAddressBookSave(book, error);
    }
    TemporaryDirectory dir;
    ABAddressBookRef book;
};

TEST_F(PrivateFiles, WhatCardletMakesIsPrivateWhicheverComesFirstAndWhateverTheUmask) {
    struct Case {
        bool settingsFirst;
        // Bits withheld from whatever the process creates. With 0277, a directory asked for as
        // 0700 comes out as 0500 and a file asked for as 0600 as 0400, so the right mode at
        // creation is not enough and has to be set afterwards.
        mode_t umask;
        const char* why;
    } cases[] = {
        {true, 022, "settings first, the usual umask"},
        {false, 022, "the book first"},
        {true, 0, "settings first, an umask that lets everything through"},
        {false, 0, "the book first, umask 0"},
        {true, 0277, "an umask that would leave the owner without write access"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new number for each round, so that no case finds files of the one before. None of the
        // three levels exists yet, so all of them are created under the case's umask.
        const auto top = dir.path() / std::to_string(round++);
        const auto data = top / "share" / "cardlet";
        CardletPaths::setDataDirectory(data);
        // The umask belongs to the whole process. It is put back before ASSERT_TRUE, which returns
        // from the test on failure and would otherwise leave the odd umask to later tests; hence
        // the result waits in a variable.
        const mode_t saved = ::umask(c.umask);
        const bool touched =
            c.settingsFirst ? touchSettings() && touchBook() : touchBook() && touchSettings();
        ::umask(saved);
        ASSERT_TRUE(touched);
        for (const auto& d : {top, top / "share", data})
            EXPECT_EQ(modeOf(d), 0700u) << d;
        // SQLite keeps the -wal and -shm files while a connection is open, so both stores must
        // still be open here. The log holds copies of changed pages, so its mode matters as much
        // as the database's.
        for (const char* name :
             {"AddressBook.sqlite", "AddressBook.sqlite-wal", "AddressBook.sqlite-shm",
              "defaults.sqlite", "defaults.sqlite-wal", "defaults.sqlite-shm"}) {
            EXPECT_EQ(modeOf(data / name), 0600u) << name;
        }
    }
}

TEST_F(PrivateFiles, ABookAndDirectoryOpenToOthersAreClosed) {
    const auto data = dir.path() / "data";
    CardletPaths::setDataDirectory(data);
    ASSERT_TRUE(touchBook());
    ASSERT_TRUE(touchSettings());
    // The settings are let go so that the next touch has to open their file anew. The book stays
    // open on purpose: closing its last connection would remove the -wal file that is about to be
    // given 0644.
    NSUserDefaults::resetStandardUserDefaults();
    // As an older version, a copy or another program could have left them.
    ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
    for (const char* name : {"AddressBook.sqlite", "AddressBook.sqlite-wal", "defaults.sqlite"})
        ASSERT_EQ(::chmod((data / name).c_str(), 0644), 0);
    ASSERT_TRUE(touchBook());
    EXPECT_EQ(modeOf(data), 0700u);
    EXPECT_EQ(modeOf(data / "AddressBook.sqlite"), 0600u);
    EXPECT_EQ(modeOf(data / "AddressBook.sqlite-wal"), 0600u);
    ASSERT_TRUE(touchSettings());
    EXPECT_EQ(modeOf(data / "defaults.sqlite"), 0600u);

    // Only the others' bits go: a book its owner made read-only stays read-only.
    ASSERT_EQ(::chmod(data.c_str(), 0555), 0);
    std::string why;
    EXPECT_TRUE(CardletPaths::checkPrivateDirectory(data, &why)) << why;
    // 0555 without the group's and others' bits is 0500; the owner's missing write bit is not
    // added to make it 0700.
    EXPECT_EQ(modeOf(data), 0500u);
    // Removing entries takes write permission on their directory, so the owner gets it back before
    // cleanup.
    ASSERT_EQ(::chmod(data.c_str(), 0700), 0);
}

TEST_F(PrivateFiles, ADirectoryAnotherUserOwnsOrCouldSwapIsNotUsed) {
    const bool root = ::getuid() == 0;
    struct Case {
        const char* why;
        bool needsRoot;  // only root can give a directory to another user
        // Receives N/p and N/p/cardlet, neither of which exists yet. An ASSERT inside returns from
        // the lambda alone, and compiles because the lambda returns void.
        std::function<void(const std::filesystem::path& parent, const std::filesystem::path& data)>
            arrange;
        std::string named;  // the directory the error names, relative to the test's
    } cases[] = {
        {"the data directory made first by another user", true,
         [](const auto&, const auto& data) {
             std::filesystem::create_directories(data);
             ASSERT_EQ(::chown(data.c_str(), kNobody, kNobody), 0);
         },
         "p/cardlet is owned by another user"},
        {"a directory above it made by another user", true,
         [](const auto& parent, const auto&) {
             std::filesystem::create_directories(parent);
             ASSERT_EQ(::chown(parent.c_str(), kNobody, kNobody), 0);
         },
         "p is owned by another user"},
        {"a link to it planted by another user", true,
         [this](const auto& parent, const auto& data) {
             std::filesystem::create_directories(parent);
             std::filesystem::create_directories(dir.path() / "elsewhere");
             // The target is a plain directory of the test's own user, so the link's owner is the
             // one thing left to object to.
             ASSERT_EQ(::symlink((dir.path() / "elsewhere").c_str(), data.c_str()), 0);
             // lchown changes the link; chown would follow it and give away the target instead.
             ASSERT_EQ(::lchown(data.c_str(), kNobody, kNobody), 0);
         },
         "p/cardlet is a link owned by another user"},
        {"a directory above it that everyone may write into", false,
         [](const auto& parent, const auto&) {
             std::filesystem::create_directories(parent);
             // Without the sticky bit, write permission on p lets any user rename or remove
             // cardlet and put another in its place. chmod is used because, unlike a mode given at
             // creation, it is not cut down by the umask.
             ASSERT_EQ(::chmod(parent.c_str(), 0777), 0);
         },
         "p is writable by everyone"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Passes over the single case instead of skipping the test, so that an ordinary user still
        // runs the last case and the sticky directory below.
        if (c.needsRoot && !root)
            continue;
        const auto top = dir.path() / std::to_string(round++);
        const auto parent = top / "p", data = parent / "cardlet";
        c.arrange(parent, data);
        CardletPaths::setDataDirectory(data);
        NSLogCapture log;
        CFErrorRef error;
        EXPECT_FALSE(touchBook(&error));
        const std::string description = CFErrorCopyDescription(error);
        // The expected text is a full path followed by the reason, such as "<dir>/0/p is owned by
        // another user", so blaming the wrong level fails.
        EXPECT_NE(description.find((top / c.named).string()), std::string::npos) << description;
        EXPECT_FALSE(touchSettings()) << "the settings refuse it too";
        // exists() follows links, so for the planted link this also shows that nothing was written
        // into its target.
        EXPECT_FALSE(std::filesystem::exists(data / "AddressBook.sqlite"));
        EXPECT_FALSE(std::filesystem::exists(data / "defaults.sqlite"));
    }
    // The sticky bit, as /tmp has it, keeps each entry to its owner: such a directory is fine.
    const auto sticky = dir.path() / "sticky";
    std::filesystem::create_directories(sticky);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    CardletPaths::setDataDirectory(sticky / "cardlet");
    EXPECT_TRUE(touchBook());
}

// Runs a program without a shell; answers its exit status (-1 when it could not run).
int run(std::vector<std::string> argv) {
    // posix_spawn wants mutable, null-terminated pointers. These point into the strings of argv,
    // which was taken by value and must stay unchanged until the child has been started.
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // No PATH search is done, so the first argument must be a full path. Failure comes back as the
    // return value, not through errno.
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order matters: pid means something only after a successful spawn, and status only after
    // waitpid has filled it. A child ended by a signal has no exit status and gives -1.
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A tmpfs of its own, mounted on a directory of the test's (only root may mount).
struct Tmpfs {
    explicit Tmpfs(std::filesystem::path where) : path(std::move(where)) {
        std::filesystem::create_directories(path);
        mounted = run({"/bin/mount", "-t", "tmpfs", "-o", "size=4m,mode=0700", "tmpfs",
                       path.string()}) == 0;
    }
    // As a local of the test, this runs before the fixture's TearDown, so the mount is gone before
    // the directory beneath it is cleaned up.
    ~Tmpfs() {
        if (mounted)
            (void)run({"/bin/umount", path.string()});
    }
    bool remountReadOnly() { return run({"/bin/mount", "-o", "remount,ro", path.string()}) == 0; }
    std::filesystem::path path;
    bool mounted = false;
};

TEST_F(PrivateFiles, WhatCannotBeClosedOnAReadOnlyFileSystemIsReportedByName) {
    Tmpfs tmpfs(dir.path() / "mnt");
    if (!tmpfs.mounted)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    const auto data = tmpfs.path / "data";
    CardletPaths::setDataDirectory(data);
    ASSERT_TRUE(touchBook());
    // A file still open for writing would make the kernel refuse the read-only remount as busy.
    book.reset();
    ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((data / "AddressBook.sqlite").c_str(), 0644), 0);
    ASSERT_TRUE(tmpfs.remountReadOnly());

    NSLogCapture log;
    std::string why;
    // Success is expected although the mode stays 0755: what cannot be closed is told in the log
    // and does not stop the directory from being used.
    EXPECT_TRUE(CardletPaths::checkPrivateDirectory(data, &why)) << why;
    EXPECT_TRUE(CardletPaths::makePrivateFile(data / "AddressBook.sqlite", false, &why)) << why;
    const auto lines = log.lines();
    const auto told = [&](const std::string& what) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(what) != line.npos && line.find("cannot be made private") != line.npos;
        });
    };
    EXPECT_TRUE(told(data.string() + " is readable by others")) << "the directory, by name";
    EXPECT_TRUE(told((data / "AddressBook.sqlite").string() + " is open to others"))
        << "the book, by name";
    // Root passes over permission bits but not over a read-only mount, so chmod fails even for the
    // user who runs this test.
    EXPECT_EQ(modeOf(data), 0755u) << "nothing could change";
}

TEST(HomeDirectory, WithoutHomeItIsThePasswordDatabasesNeverTmp) {
    passwd* entry = ::getpwuid(::getuid());
    ASSERT_TRUE(entry && entry->pw_dir);
    // Copied at once, because getpwuid may reuse its static storage on a later call.
    const std::filesystem::path fromPasswd = entry->pw_dir;
    struct Case {
        const char* home;  // nullptr: unset
        std::filesystem::path expected;
        const char* why;
    } cases[] = {
        {nullptr, fromPasswd, "HOME unset"},
        {"", fromPasswd, "HOME empty"},
        {"relative/home", fromPasswd, "HOME not absolute"},
        {"/srv/someone", "/srv/someone", "HOME set"},
    };
    const char* savedHome = std::getenv("HOME");
    // setenv and unsetenv may invalidate what getenv returned, so the text is copied. The old
    // pointer then only tells whether the variable had been set.
    const std::string home = savedHome ? savedHome : "";
    // Set aside because XDG_DATA_HOME, when present, takes the place of ~/.local/share, and the
    // paths below are to follow from the home alone.
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const std::string data = savedData ? savedData : "";
    ::unsetenv("XDG_DATA_HOME");
    for (const Case& c : cases) {
        if (c.home)
            ::setenv("HOME", c.home, 1);
        else
            ::unsetenv("HOME");
        // EXPECT, not ASSERT, so that a failure still reaches the lines that restore the
        // environment.
        EXPECT_EQ(CardletPaths::homeDirectory(), c.expected) << c.why;
        EXPECT_EQ(CardletPaths::dataDirectory(), c.expected / ".local/share/cardlet") << c.why;
    }
    if (savedHome)
        ::setenv("HOME", home.c_str(), 1);
    if (savedData)
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
}

}  // namespace
