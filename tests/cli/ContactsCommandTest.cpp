// `cardlet contacts` and the global --data-dir option, run as the user would: the built binary
// as a child process (no shell), with a home and data directories of the test's own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AddressBook/ABAddressBook.h"
#include "Foundation/CardletPaths.h"
#include "cli/CommandLine.h"

#include "CardletProcess.h"

namespace {

using clitest::ProcessResult;

// Runs the built binary against books that each test prepares in a directory of its own, and
// checks the listing, the place and mode of the data directory and the errors for bad input. A
// test stores people in-process with storePeople(), which saves and returns their identifiers,
// then starts a child through cardlet() and compares its output with them. Several tests also
// check that a path does not exist afterwards, so the fixture itself creates only the root. The
// last test stands outside the fixture and calls runCommandLine() in this process, because it
// looks at the changed argv and at the process-wide CardletPaths.
class ContactsCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "cardlet-cli-XXXXXX").string();
        // mkdtemp writes the real name over the X's in place, so it needs the string's own buffer.
        // The root is assigned only after it succeeds, so TearDown, which GoogleTest runs even
        // after a failed SetUp, never removes the unexpanded pattern.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        root = pattern;
        // Stops with the path of the binary; otherwise each run would merely give status -1 and no
        // output.
        ASSERT_TRUE(std::filesystem::exists(binary())) << binary() << " is not built";
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    static std::filesystem::path binary() { return CARDLET_BINARY_DIR "/cardlet"; }

    // Runs cardlet with the arguments; HOME and the XDG directories point into the test's root.
    ProcessResult cardlet(const std::vector<std::string>& args) {
        // HOME becomes root/home and XDG_DATA_HOME root/xdg-data. Neither is created here, so a
        // test can tell from their existence that something wrote there.
        return clitest::runCardlet(root, args);
    }

    // Stores people in the book at dir/AddressBook.sqlite; answers their identifiers.
    std::vector<ABRecordID> storePeople(const std::filesystem::path& dir,
                                        const std::vector<ABRecordRef>& people) {
        ABAddressBookRef book = ABAddressBookCreateWithPath(dir / "AddressBook.sqlite");
        EXPECT_TRUE(book);
        for (const ABRecordRef& p : people)
            EXPECT_TRUE(ABAddressBookAddRecord(book, p, nullptr));
        EXPECT_TRUE(ABAddressBookSave(book, nullptr));
        // Read after the save from the same record objects, in the order of people, so ids[i]
        // belongs to people[i].
        std::vector<ABRecordID> ids;
        for (const ABRecordRef& p : people)
            ids.push_back(ABRecordGetRecordID(p));
        return ids;
    }

    // Sets only the properties listed, each as plain text, so a test can make a contact with no
    // name at all.
    static ABRecordRef person(std::initializer_list<std::pair<ABPropertyID, const char*>> values) {
        ABRecordRef p = ABPersonCreate();
        for (const auto& [property, text] : values) {
            EXPECT_TRUE(ABRecordSetValue(p, property, Value(text), nullptr));
        }
        return p;
    }

    std::filesystem::path root;
};

}  // namespace

TEST_F(ContactsCommandTest, AnEmptyBookPrintsNothingAndIsCreatedPrivately) {
    // Neither "new" nor "data" exists yet, so the command has to create both levels.
    const std::filesystem::path data = root / "new" / "data";
    const ProcessResult run = cardlet({"--data-dir", data.string(), "contacts"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(std::filesystem::exists(data / "AddressBook.sqlite"));
    struct stat info {};
    ASSERT_EQ(::stat(data.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: 0700 gives the owner full
    // access and group and others none, where a directory of mode 0755 would fail.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(ContactsCommandTest, ListsIdentifiersAndNamesInBookOrder) {
    const std::filesystem::path data = root / "data";
    const std::vector<ABRecordID> ids = storePeople(
        data, {person({{kABPersonFirstNameProperty, "Zoe"}, {kABPersonLastNameProperty, "Adams"}}),
               person({{kABPersonNoteProperty, "nameless"}}),
               person({{kABPersonOrganizationProperty, "Engines Ltd"}}),
               person({{kABPersonFirstNameProperty, "Tab\tNew\nline\x1b[31m"}})});
    const ProcessResult run = cardlet({"--data-dir", data.string(), "contacts"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Built from the identifiers the book gave out, so no numbering is assumed. The contact with
    // only a note keeps its line, with nothing after the tab. In the last name the tab, newline
    // and escape character must come out as visible text, so that a contact stays on one line and
    // cannot send control sequences to the terminal.
    const std::string expected = std::to_string(ids[0]) + "\tZoe Adams\n" +    // order of addition
                                 std::to_string(ids[1]) + "\t\n" +             // no composite name
                                 std::to_string(ids[2]) + "\tEngines Ltd\n" +  // organization
                                 std::to_string(ids[3]) +
                                 "\tTab\\tNew\\nline\\x1b[31m\n";  // escaped
    EXPECT_EQ(run.out, expected);
}

TEST_F(ContactsCommandTest, WithoutDataDirUsesTheXdgDataDirectory) {
    storePeople(root / "xdg-data" / "cardlet", {person({{kABPersonFirstNameProperty, "Ada"}})});
    const ProcessResult run = cardlet({"contacts"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Drops the identifier before the tab, so only the name is compared.
    EXPECT_EQ(run.out.substr(run.out.find('\t')), "\tAda\n");
    EXPECT_FALSE(std::filesystem::exists(root / "home")) << "nothing written under HOME";
}

TEST_F(ContactsCommandTest, BadArgumentsAreRefusedWithoutTouchingAnything) {
    const std::string file = (root / "a-file").string();
    {
        FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_TRUE(f);
        std::fclose(f);
    }
    const std::string data = (root / "data").string();
    struct Case {
        std::vector<std::string> args;
        const char* message;
        const char* why;
    } cases[] = {
        {{"--data-dir"}, "--data-dir needs a directory", "the directory is missing"},
        {{"--data-dir", ""}, "--data-dir needs a directory", "the directory is empty"},
        {{"--data-dir", file, "contacts"}, "not a directory", "a file is not a directory"},
        {{"--data-dir", std::string(5000, 'x'), "contacts"}, "too long", "bounded length"},
        {{"--data-dir", data, "contacts", "extra"},
         "unexpected argument extra",
         "contacts takes no arguments"},
        {{"contacts", "--data-dir"},
         "--data-dir needs a directory",
         "the directory is missing after the command"},
    };
    // Status 2 marks a refused command line, as opposed to 1 for a command that failed. The
    // message is searched for as a part, so the text around it may vary.
    for (const Case& c : cases) {
        const ProcessResult run = cardlet(c.args);
        EXPECT_EQ(run.status, 2) << c.why;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.why << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.why;
    }
    // The row with "extra" names this directory, so its absence shows that the arguments are
    // checked before the book is opened. The next check covers the default place, which a row
    // without a usable directory could have fallen back to.
    EXPECT_FALSE(std::filesystem::exists(data)) << "a refused command created the book";
    EXPECT_FALSE(std::filesystem::exists(root / "xdg-data"));
}

TEST_F(ContactsCommandTest, ABookThatCannotBeOpenedIsReported) {
    const std::filesystem::path data = root / "data";
    std::filesystem::create_directories(data);
    {
        FILE* f = std::fopen((data / "AddressBook.sqlite").c_str(), "w");
        ASSERT_TRUE(f);
        // The file needs some content: SQLite takes an empty file for a new, empty database and
        // would open it.
        std::fputs("not a database, just some text that is long enough to be read as one\n", f);
        std::fclose(f);
    }
    const ProcessResult run = cardlet({"--data-dir", data.string(), "contacts"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("cardlet contacts: Could not"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find((data / "AddressBook.sqlite").string()), std::string::npos) << run.err;
}

TEST(CommandLineDataDir, IsTakenOutOfArgvForTheWindow) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> left;  // what the window would see after the program name
        std::filesystem::path directory;
        const char* why;
    } cases[] = {
        {{"--data-dir", "/tmp/cardlet-a", "cardlet://add/xyz"},
         {"cardlet://add/xyz"},
         "/tmp/cardlet-a",
         "a link after the option"},
        {{"--data-dir", "/tmp/cardlet-b"}, {}, "/tmp/cardlet-b", "the option alone"},
        {{"--data-dir", "/tmp/x", "--data-dir", "/tmp/cardlet-c/"},
         {},
         "/tmp/cardlet-c/",
         "the last one wins"},
        {{"--data-dir", "relative/dir"},
         {},
         (std::filesystem::current_path() / "relative/dir").lexically_normal(),
         "a relative directory is made absolute"},
    };
    // In the first row argc goes from 4 to 2: the option and its directory are taken out and the
    // link moves from argv[3] to argv[1]. An empty result means there is no exit status to leave
    // with, so the window may start.
    for (const Case& c : cases) {
        std::vector<std::string> storage = {"cardlet"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        // The pointers lead into storage, which must not grow after this.
        for (auto& s : storage)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(storage.size());
        EXPECT_EQ(runCommandLine(argc, argv.data()), std::nullopt) << c.why;
        // Fatal, because the loop below uses the expected count to index argv.
        ASSERT_EQ(argc, static_cast<int>(c.left.size()) + 1) << c.why;
        EXPECT_STREQ(argv[0], "cardlet") << c.why;
        for (size_t i = 0; i < c.left.size(); ++i)
            EXPECT_EQ(argv[i + 1], c.left[i]) << c.why;
        // The null pointer must move down with the arguments, since C and C++ promise main that
        // argv[argc] is null and later code may stop at it.
        EXPECT_EQ(argv[argc], nullptr) << c.why;
        EXPECT_EQ(CardletPaths::dataDirectory(), c.directory) << c.why;
        EXPECT_EQ(CardletPaths::configDirectory(), c.directory) << c.why;
    }
    // The directory is process-wide, so the last row's value would otherwise carry over to tests
    // run later in this process.
    CardletPaths::setDataDirectory(std::nullopt);
}
