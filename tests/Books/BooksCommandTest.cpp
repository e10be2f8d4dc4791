// Choosing the book from the command line: --address-book for one run, `cardlet books --use` to
// remember, `cardlet books` to see what there is and why one is in use; and a vCard folder
// used through the commands as another program would see it.
#include <gtest/gtest.h>

#include <fstream>

#include "Books/BooksTestSupport.h"
#include "Foundation/TemporaryDirectory.h"

namespace {

using bookstest::cardlet;

// The fixture object, and with it root_, is new for each test. Every cardlet run is a process of
// its own, so what one run leaves for the next (the remembered book, the name cache, the contacts)
// passes through files under root_, where env_ points HOME and the XDG directories.
class BooksCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        env_ = bookstest::privateEnvironment(root_.path());
        // The folder has to exist before any run names it: a vdir book whose folder is missing is
        // refused, as ABookThatCannotBeOpenedIsNotRemembered checks.
        folder_ = root_ / "contacts";
        std::filesystem::create_directory(folder_);
    }
    // Takes every entry whatever its extension, so a count taken from it also catches a temporary
    // file left beside the cards. The order of directory_iterator is unspecified, which is why
    // callers use an index only while there is a single file.
    std::vector<std::string> vcfFiles() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder_))
            names.push_back(e.path().filename().string());
        return names;
    }

    TemporaryDirectory root_;
    std::filesystem::path folder_;
    std::vector<std::string> env_;
};

TEST_F(BooksCommandTest, AReceivedContactBecomesAFileOfTheFolderAndTheFolderIsListed) {
    const std::string book = "vdir:" + folder_.string();
    auto received = cardlet(
        {"--address-book", book, "receive", bookstest::importLinkFor("Ada", "Lovelace")}, env_);
    ASSERT_EQ(received.status, 0) << received.err;
    const auto files = vcfFiles();
    // An ASSERT, because files[0] is read next and would be out of bounds in an empty folder.
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(folder_ / files[0]);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("FN:Ada Lovelace"), std::string::npos) << text;
    // The last 4 characters are ".vcf", so a file X.vcf must hold the line UID:X. The name and the
    // UID have to agree for a contact written by cardlet.
    EXPECT_NE(text.find("UID:" + files[0].substr(0, files[0].size() - 4)), std::string::npos)
        << "named by its UID: " << text;

    // Another program adds one; the next run sees both.
    std::ofstream(folder_ / "bob.vcf") << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bob\r\nN:Babbage;"
                                          "Charles;;;\r\nFN:Charles Babbage\r\nEND:VCARD\r\n";
    auto listed = cardlet({"--address-book", book, "contacts"}, env_);
    ASSERT_EQ(listed.status, 0) << listed.err;
    // The tab before and the line break after pin the name as the whole last column of its line; a
    // longer name that merely contains it would not match.
    EXPECT_NE(listed.out.find("\tAda Lovelace\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\tCharles Babbage\n"), std::string::npos) << listed.out;
    // Nothing of Cardlet's own book was made meanwhile.
    EXPECT_FALSE(std::filesystem::exists(root_ / "data" / "cardlet" / "AddressBook.sqlite"));
}

// Each run finds names through the name cache of the runs before; a file another program rewrote
// since is read again, so a stale name is never matched.
TEST_F(BooksCommandTest, LaterRunsMatchNamesThroughTheNameCacheAndSeeOtherProgramsChanges) {
    const std::string book = "vdir:" + folder_.string();
    const std::string link = bookstest::importLinkFor("Ada", "Lovelace");
    ASSERT_EQ(cardlet({"--address-book", book, "receive", link}, env_).status, 0);
    ASSERT_EQ(vcfFiles().size(), 1u);
    // Follows from XDG_CACHE_HOME in env_, which is root_/cache.
    const auto caches = root_ / "cache" / "cardlet" / "vdir";
    ASSERT_TRUE(std::filesystem::exists(caches));
    EXPECT_FALSE(std::filesystem::is_empty(caches));
    // The same link a second time finds the person by name, so the count of files has to stay at
    // 1.
    ASSERT_EQ(cardlet({"--address-book", book, "receive", link}, env_).status, 0);
    EXPECT_EQ(vcfFiles().size(), 1u) << "matched through the cache, not added again";

    // Another program renames her (a new file over the old one, as editors and sync tools do).
    const auto file = folder_ / vcfFiles().at(0);
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The lengths are those of the texts searched for: "FN:Ada Lovelace" has 15 characters and
    // "N:Lovelace;" has 11. Were either text missing, find would give npos and replace would
    // throw, failing the test instead of leaving the card half renamed. The UID and the file name
    // stay as they were, so only the names differ from what the cache was built from.
    text.replace(text.find("FN:Ada Lovelace"), 15, "FN:Ada King");
    text.replace(text.find("N:Lovelace;"), 11, "N:King;");
    // The temporary stream is closed at the end of the statement, so the text is complete on disk
    // before the rename puts it in place of the old card.
    std::ofstream(file.string() + ".new") << text;
    std::filesystem::rename(file.string() + ".new", file);
    auto listed = cardlet({"--address-book", book, "contacts"}, env_);
    EXPECT_NE(listed.out.find("\tAda King\n"), std::string::npos) << listed.out;
    ASSERT_EQ(cardlet({"--address-book", book, "receive", link}, env_).status, 0);
    // One renamed card plus one newly added makes 2. A match through the stale name would have
    // left the count at 1.
    EXPECT_EQ(vcfFiles().size(), 2u) << "nobody is called Ada Lovelace any more";
}

// Goes through the ways a book comes to be used: remembered, given for one run over the remembered
// one, and the fallback once the choice is forgotten. Each time the "in use" line must name the
// reason as well as the book.
TEST_F(BooksCommandTest, ARememberedChoiceHoldsForLaterRunsUntilForgotten) {
    const std::string book = "vdir:" + folder_.string();
    auto use = cardlet({"books", "--use", book}, env_);
    ASSERT_EQ(use.status, 0) << use.err;
    auto books = cardlet({"books"}, env_);
    ASSERT_EQ(books.status, 0) << books.err;
    EXPECT_NE(books.out.find("* " + book + "\t"), std::string::npos) << books.out;
    EXPECT_NE(books.out.find("in use: " + book + ": remembered by cardlet books --use"),
              std::string::npos)
        << books.out;
    // Holds on a desktop machine too, since env_ passes on no bus address and its runtime
    // directory is a fresh one.
    EXPECT_NE(books.out.find("(Evolution Data Server: there is no session bus)"), std::string::npos)
        << books.out;
    // No --address-book here: the file appearing in folder_ shows that the remembered choice is
    // used for writing, not just printed.
    ASSERT_EQ(cardlet({"receive", bookstest::importLinkFor("Ada", "Lovelace")}, env_).status, 0);
    EXPECT_EQ(vcfFiles().size(), 1u);

    // --address-book wins for one run.
    books = cardlet({"--address-book", "sqlite", "books"}, env_);
    EXPECT_NE(books.out.find("in use: sqlite: chosen with --address-book"), std::string::npos)
        << books.out;

    // "default" is the word that forgets the choice. What follows is sqlite, with the reason why
    // Evolution Data Server was passed over.
    ASSERT_EQ(cardlet({"books", "--use", "default"}, env_).status, 0);
    books = cardlet({"books"}, env_);
    EXPECT_NE(books.out.find("in use: sqlite: Cardlet's own book: Evolution Data Server does not "
                             "answer (there is no session bus)"),
              std::string::npos)
        << books.out;
}

// The listing as JSON, read back by another JSON reader: every book with the documented members,
// exactly one current, with why.
TEST_F(BooksCommandTest, TheListingAsJsonMarksTheBookInUseWithWhy) {
    const std::string book = "vdir:" + folder_.string();
    ASSERT_EQ(cardlet({"books", "--use", book}, env_).status, 0);
    // A second folder, so that the remembered book and the one given on the command line differ
    // and the second case can tell which of them won.
    const auto other = root_ / "other";
    std::filesystem::create_directory(other);
    // sys.exit with a text ends Python with status 1, and a missing "why" on the current book
    // raises KeyError, so either shows as a nonzero status. On a book not in use "why" counts as
    // an extra member. The line print writes ends in a line break, hence the "\n" in the expected
    // texts.
    constexpr const char* kCheck = R"(
import json, sys
books = json.loads(sys.stdin.read())
members = {"name", "kind", "location", "book", "note", "current"}
for b in books:
    extra = set(b) - members - ({"why"} if b["current"] else set())
    if members - set(b) or extra or b["kind"] not in ("eds", "vdir", "sqlite"):
        sys.exit("bad entry %r" % b)
current = [b for b in books if b["current"]]
if len(current) != 1:
    sys.exit("%d current" % len(current))
print(current[0]["book"] + "|" + current[0]["why"])
)";
    struct Case {
        std::vector<std::string> args;
        std::string current;
    } cases[] = {
        {{"books", "--json"}, book + "|remembered by cardlet books --use\n"},
        {{"--address-book", "vdir:" + other.string(), "books", "--json"},
         "vdir:" + other.string() + "|chosen with --address-book\n"},
    };
    for (const Case& c : cases) {
        auto listed = cardlet(c.args, env_);
        ASSERT_EQ(listed.status, 0) << listed.err;
        // The listing goes in as standard input. The interpreter needs its full path because run()
        // uses posix_spawn, which does not search PATH.
        auto checked = bookstest::run({"/usr/bin/python3", "-c", kCheck}, env_, listed.out);
        ASSERT_EQ(checked.status, 0) << checked.out << checked.err << listed.out;
        EXPECT_EQ(checked.out, c.current);
    }
}

TEST_F(BooksCommandTest, ABookThatCannotBeOpenedIsNotRemembered) {
    auto use = cardlet({"books", "--use", "vdir:" + (root_ / "nowhere").string()}, env_);
    // Status 1 is a well-formed request that failed; a choice that is malformed gives 2, as in
    // BadChoicesAreRefusedWithWhatIsAccepted.
    EXPECT_EQ(use.status, 1);
    EXPECT_NE(use.err.find("nowhere does not exist"), std::string::npos) << use.err;
    // A separate run, since only what was stored can show up in it.
    auto books = cardlet({"books"}, env_);
    EXPECT_EQ(books.out.find("nowhere"), std::string::npos) << books.out;
}

TEST_F(BooksCommandTest, BadChoicesAreRefusedWithWhatIsAccepted) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
        const char* why;
    };
    // A bare "sqlite" is accepted elsewhere in these tests, but "sqlite:" announces a file and
    // must name one. "vdir" has no such bare form, as it always needs its folder.
    const Case cases[] = {
        {{"--address-book"}, "needs a book", "no value"},
        {{"--address-book", ""}, "needs a book", "empty value"},
        {{"--address-book", "gmail", "contacts"}, "unknown address book \"gmail\"", "no such kind"},
        {{"--address-book", "vdir", "contacts"}, "vdir needs a folder", "a folder is required"},
        {{"--address-book", "eds:", "contacts"}, "needs a source UID", "empty source"},
        {{"--address-book", "sqlite:", "contacts"}, "needs a file", "empty file"},
        {{"--address-book", "vdir:/tmp/a\nb", "contacts"}, "control characters", "line break"},
        {{"--demo", "--address-book", "sqlite", "contacts"},
         "--demo keeps its own book",
         "the demo's book is its own"},
        {{"books", "--use"}, "usage: cardlet books", "--use without a book"},
    };
    for (const Case& c : cases) {
        auto run = cardlet(c.args, env_);
        // EXPECT rather than ASSERT, so one wrong case does not hide those after it; the "why"
        // text tells which case failed.
        EXPECT_EQ(run.status, 2) << c.why;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.why << ": " << run.err;
    }
}

TEST_F(BooksCommandTest, UnreadableFilesOfTheFolderInUseAreShownAndLeftAlone) {
    // Ends in the middle of a line, with neither a line break nor END:VCARD, like a file whose
    // writing was interrupted.
    const std::string broken = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cut sh";
    std::ofstream(folder_ / "broken.vcf") << broken;
    const std::string book = "vdir:" + folder_.string();
    auto books = cardlet({"--address-book", book, "books"}, env_);
    ASSERT_EQ(books.status, 0) << books.err;
    // A file that cannot be read does not fail the command: the status is 0 and the file is listed
    // as skipped.
    EXPECT_NE(books.out.find("  skipped broken.vcf: "), std::string::npos) << books.out;
    auto received = cardlet({"--verbose", "--address-book", book, "receive",
                             bookstest::importLinkFor("Ada", "Lovelace")},
                            env_);
    ASSERT_EQ(received.status, 0) << received.err;
    EXPECT_NE(received.err.find(folder_.string() + ": skipped broken.vcf"), std::string::npos)
        << "the log names the book and the file: " << received.err;
    std::ifstream in(folder_ / "broken.vcf");
    // Compared byte for byte after a run that wrote to the same folder: receiving a contact must
    // neither repair nor remove a card that could not be read.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              broken);
}

}  // namespace
