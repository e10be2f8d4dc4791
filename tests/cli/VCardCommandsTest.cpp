// cardlet export and cardlet import, run as the user runs them: export then import into an empty
// book gives equal contacts (and vobject reads the file), contacts chosen by ID or name, the
// import's modes, summary, dry run and refusals, progress on a large file, and a kill in the
// middle of an import that leaves the book as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABPersonUID.h"
#include "CardletProcess.h"
#include "Classes/ABVCardMapper.h"
#include "Classes/VCardTestSupport.h"
#include "Foundation/Subprocess.h"

using namespace vcardtest;
using clitest::runCardlet;

namespace {

// Each test plays out in one temporary directory, where a short name such as "a" stands for a data
// directory with its own book. Contacts go in through the address book library, the built cardlet
// binary then runs as a child process on the same directory, and the book is read back through the
// library as text. What the command says and what it did are therefore checked apart from each
// other. A round trip uses two names, so the import starts with no book at all.
class VCardCommandsTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so a binary that was not built
    // gives this one message instead of a failure at every command.
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(clitest::cardletBinary()))
            << clitest::cardletBinary() << " is not built";
    }

    // Only composes the path and creates nothing. The dry run test relies on this when it checks
    // that the directory "fresh" never came into being.
    std::filesystem::path dataDir(const std::string& name) const { return root.path() / name; }
    std::filesystem::path bookPath(const std::string& name) const {
        return dataDir(name) / "AddressBook.sqlite";
    }

    // Returns void because the ASSERT macros need it. A failed ASSERT here leaves only this
    // helper, and the calling test goes on with whatever was stored.
    void store(const std::string& name, const std::vector<ABRecordRef>& people) {
        CFErrorRef error;
        ABAddressBookRef book = ABAddressBookCreateWithPath(bookPath(name), &error);
        ASSERT_TRUE(book) << CFErrorCopyDescription(error);
        // The order of adding matters: tests that name contacts by ID count on the first one added
        // having ID 1, the second ID 2, and so on.
        for (const ABRecordRef& p : people)
            ASSERT_TRUE(ABAddressBookAddRecord(book, p, &error));
        ASSERT_TRUE(ABAddressBookSave(book, &error)) << CFErrorCopyDescription(error);
    }

    // Every person of the stored book, field by field, in book order.
    std::vector<std::string> stored(const std::string& name) const {
        // A book that does not exist gives an empty list, the same as a book without people. A
        // test that must tell the two apart has to look at the file system itself.
        std::vector<std::string> people;
        if (!std::filesystem::exists(bookPath(name)))
            return people;
        for (const ABRecordRef& p :
             ABAddressBookCopyArrayOfAllPeople(ABAddressBookCreateWithPath(bookPath(name))))
            people.push_back(describePerson(p));
        return people;
    }

    // The arguments are taken by value, so the insertion leaves the caller's list alone. The data
    // directory goes before the command name: {"export"} for "a" becomes --data-dir, the path of
    // a, export.
    clitest::ProcessResult cardlet(const std::string& data, std::vector<std::string> args) {
        args.insert(args.begin(), {"--data-dir", dataDir(data).string()});
        return runCardlet(root.path(), args);
    }

    // The counterpart of stored() for contacts still in memory. Both go through describePerson, so
    // the two lists can be compared directly, order included.
    static std::vector<std::string> described(const std::vector<ABRecordRef>& people) {
        std::vector<std::string> out;
        for (const ABRecordRef& p : people)
            out.push_back(describePerson(p));
        return out;
    }

    // The UIDs of an export's cards, in file order.
    static std::vector<std::string> uidsOf(const std::string& vcf) {
        // The search includes the preceding line end, so that only a property at the start of a
        // line counts. "\r\nUID:" is 6 characters long: for "\r\nUID:x1\r\n" found at 0, the value
        // starts at 6, the next line end is at 8, and 8 - 0 - 6 gives the length 2. A value folded
        // over two lines would be cut at the fold.
        std::vector<std::string> found;
        for (size_t at = vcf.find("\r\nUID:"); at != std::string::npos;
             at = vcf.find("\r\nUID:", at + 1))
            found.push_back(vcf.substr(at + 6, vcf.find("\r\n", at + 6) - at - 6));
        return found;
    }

    // GoogleTest builds a new fixture object for each test, so each test has its own directory and
    // books of the same name in two tests never meet.
    TemporaryDirectory root;
};

// Four different shapes of name: a rich person, an organization, a first name alone, and a record
// of the person kind that has only an organization to be called by. The last must still get a name
// in the export, "Royal Society".
std::vector<ABRecordRef> someContacts() {
    return {richPerson(), organizationRecord(), firstNameOnly(),
            PersonBuilder()
                .set(kABPersonKindProperty, kABPersonKindPerson)
                .set(kABPersonOrganizationProperty, "Royal Society")
                .build()};
}

TEST_F(VCardCommandsTest, ExportThenImportIntoAnEmptyBookGivesEqualContacts) {
    const std::vector<ABRecordRef> contacts = someContacts();
    store("a", contacts);
    const auto file = root / "all.vcf";
    const auto exported = cardlet("a", {"export", "-o", file.string()});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // With -o the cards go to the file and the count to standard error, so standard output stays
    // empty. Without -o the cards themselves are the output, as the later export tests use it.
    EXPECT_EQ(exported.out, "");
    EXPECT_EQ(exported.err, "cardlet export: 4 contacts written to " + file.string() + "\n");
    const auto imported = cardlet("b", {"import", file.string()});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "4 added, 0 updated\n");
    EXPECT_EQ(imported.err, "");
    // Compared with the contacts as built in memory, not with book "a", so a detail lost on the
    // way into the first book would show as well.
    EXPECT_EQ(stored("b"), described(contacts));

    // An independent reader takes the file too.
    std::string output;
    // newline='' stops Python from turning CRLF into LF, so vobject sees the line ends as written.
    // validate=True makes it raise on an invalid card, and the uncaught exception ends Python with
    // a status other than 0.
    const int status = testsupport::runProcess(
        {"/usr/bin/python3", "-c",
         "import sys, vobject\n"
         "cards = list(vobject.readComponents(open(sys.argv[1], encoding='utf-8', newline='')"
         ".read(), validate=True))\n"
         "print(len(cards), [c.fn.value for c in cards])\n",
         file.string()},
        "", &output);
    ASSERT_EQ(status, 0) << "python3 with python3-vobject is needed: " << output;
    EXPECT_EQ(output,
              "4 ['Lady Ada King Lovelace Countess, of Lovelace', 'Babbage & Co', 'Charles', "
              "'Royal Society']\n");
}

TEST_F(VCardCommandsTest, ExportChoosesContactsByIdOrExactNameInTheOrderNamed) {
    // Two contacts share a name, and one has a number for its name. That gives a name with two
    // matches and an argument that could be read either as an ID or as a name.
    store("a",
          {firstNameOnly("Ada"), firstNameOnly("Bob"), firstNameOnly("Ada"), firstNameOnly("12")});
    // Ends each name with a semicolon, so one string shows how many cards were written and in
    // which order. The 5 is the length of "\r\nFN:".
    const auto names = [](const std::string& vcf) {
        std::string found;
        for (size_t at = vcf.find("\r\nFN:"); at != std::string::npos;
             at = vcf.find("\r\nFN:", at + 1))
            found += vcf.substr(at + 5, vcf.find("\r\n", at + 5) - at - 5) + ";";
        return found;
    };
    struct Case {
        std::vector<std::string> args;
        const char* names;  // FN of each card written, in order
    };
    // In the fourth case "Bob" picks contact 2, "1" picks the first Ada by ID and leaves the
    // second Ada out, and the repeated "Bob" adds nothing: "Bob;Ada;".
    const Case cases[] = {
        {{}, "Ada;Bob;Ada;12;"},            // everyone, in book order
        {{"2"}, "Bob;"},                    // an ID as `cardlet contacts` lists it
        {{"Ada"}, "Ada;Ada;"},              // every contact of that exact name
        {{"Bob", "1", "Bob"}, "Bob;Ada;"},  // each once, in the order first named
        {{"12"}, "12;"},                    // no contact 12: the contact of that name
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"export"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = cardlet("a", args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(names(run.out), c.names) << testing::PrintToString(c.args);
    }
}

TEST_F(VCardCommandsTest, ExportRefusesWhatItCannotDoAndWritesNothing) {
    store("a", {firstNameOnly("Ada")});
    std::filesystem::create_directory(root / "dir");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // Status 1 means that a well-formed command could not be carried out, status 2 that the
    // command line itself was wrong. "-o" appears in both roles: as an option without its file it
    // is a usage error, after "--" it is the name of a contact.
    const Case cases[] = {
        {{"export", "Nobody", "-o", (root / "x.vcf").string()},
         1,
         "cardlet export: no contact has the ID or name \"Nobody\" (see cardlet search)\n"},
        {{"export", "-o", (root / "dir").string()},
         1,
         "cardlet export: " + (root / "dir").string() + ": it is a directory\n"},
        {{"export", "-o", (root / "missing" / "x.vcf").string()},
         1,
         "cardlet export: " + (root / "missing" / "x.vcf").string() +
             ": No such file or directory\n"},
        // after "--" every argument is a contact, even one that looks like an option
        {{"export", "--", "-o"},
         1,
         "cardlet export: no contact has the ID or name \"-o\" (see cardlet search)\n"},
        {{"export", "-o"}, 2, "usage: cardlet export [CONTACT ...] [-o FILE]\n"},
        {{"export", "--bogus"},
         2,
         "cardlet export: unknown option --bogus (see cardlet help export)\n"},
    };
    for (const Case& c : cases) {
        const auto run = cardlet("a", c.args);
        EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.args);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    // The first case names this file together with an unknown contact, so the contact has to be
    // refused without the output file being left behind.
    EXPECT_FALSE(std::filesystem::exists(root / "x.vcf"));
    EXPECT_TRUE(std::filesystem::is_empty(root / "dir")) << "no file left half-written";
}

TEST_F(VCardCommandsTest, ImportMergesInTheModeGivenAndSaysWhatItDid) {
    const std::string file = (root / "in.vcf").string();
    writeFile(file,
              "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane\r\nTEL;TYPE=CELL:B\r\nTEL;TYPE=WORK:C\r\n"
              "GEO:1;2\r\nEND:VCARD\r\nBEGIN:VCARD\r\nNOTE:nobody\r\nEND:VCARD\r\n");
    // Builds the expected phones as a real property value and describes it with the test library,
    // so the expectation follows the text format that stored() produces.
    const auto phones = [](const Entries& entries) {
        return describeValue(
            ABRecordCopyValue(PersonBuilder().multi(kABPersonPhoneProperty, entries).build(),
                              kABPersonPhoneProperty));
    };
    struct Case {
        std::vector<std::string> mode;
        const char* out;
        size_t contacts;
        std::string janesPhones;
    };
    // Jane starts with mobile number A. Without a mode, A stays, B is refused because that label
    // is taken, and C is added. With update, B replaces A and C is added. With new, the stored
    // Jane keeps just A and the card becomes a second contact.
    const Case cases[] = {
        {{},
         "0 added, 1 updated, 1 skipped: no name\n1 field left out: GEO\n"
         "line 1 (Jane Doe): updated; not taken, as the contact has its own: TEL\n"
         "line 8: skipped: no name\n",
         1,
         phones({{label(kABPersonPhoneMobileLabel), "A"}, {label(kABWorkLabel), "C"}})},
        {{"--mode", "update"},
         "0 added, 1 updated, 1 skipped: no name\n1 field left out: GEO\n"
         "line 8: skipped: no name\n",
         1,
         phones({{label(kABPersonPhoneMobileLabel), "B"}, {label(kABWorkLabel), "C"}})},
        {{"--mode", "new"},
         "1 added, 0 updated, 1 skipped: no name\n1 field left out: GEO\n"
         "line 8: skipped: no name\n",
         2,
         phones({{label(kABPersonPhoneMobileLabel), "A"}})},
    };
    int round = 0;
    for (const Case& c : cases) {
        // Each mode needs an untouched book, since an import changes it. The first round, without
        // a mode, uses "m0", which the repeated import below takes up again.
        const std::string data = "m" + std::to_string(round++);
        store(data, {PersonBuilder()
                         .set(kABPersonFirstNameProperty, "Jane")
                         .set(kABPersonLastNameProperty, "Doe")
                         .multi(kABPersonPhoneProperty, {{label(kABPersonPhoneMobileLabel), "A"}})
                         .build()});
        std::vector<std::string> args = {"import", file};
        args.insert(args.end(), c.mode.begin(), c.mode.end());
        const auto run = cardlet(data, args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        const std::vector<std::string> people = stored(data);
        // Fatal, because the next check indexes the list. The stored Jane is expected first in
        // every mode, also where the import adds a second one.
        ASSERT_EQ(people.size(), c.contacts);
        EXPECT_NE(people[0].find("kABPersonPhoneProperty: " + c.janesPhones), std::string::npos)
            << people[0];
    }

    // The same file again, missing details only: nothing left to add.
    const auto again = cardlet("m0", {"import", file});
    // The book now holds A and C. C is already there and B is refused once more, so Jane counts as
    // unchanged, yet the refused TEL is still reported.
    EXPECT_EQ(again.out,
              "0 added, 0 updated, 1 unchanged, 1 skipped: no name\n"
              "1 field left out: GEO\n"
              "line 1 (Jane Doe): unchanged; not taken, as the contact has its own: TEL\n"
              "line 8: skipped: no name\n");
}

TEST_F(VCardCommandsTest, ADryRunSaysWhatWouldHappenAndWritesNothing) {
    store("a", {firstNameOnly("Ada")});
    const std::string file = (root / "in.vcf").string();
    writeFile(file,
              "BEGIN:VCARD\r\nN:;Ada\r\nEMAIL:ada@example.org\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nN:;Bob\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nN:;Ada\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nNOTE:x\r\nEND:VCARD\r\n");
    const std::vector<std::string> before = stored("a");
    // The raw bytes are kept as well as the described people, because a write that left every
    // contact equal would not show in the descriptions.
    const auto bytesBefore = readFile(bookPath("a"));
    const auto run = cardlet("a", {"import", file, "--dry-run"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "update\tAda\nadd\tBob\nunchanged\tAda\nskip\t(the card on line 11 has no name)\n"
              "dry run, nothing written; would be 1 added, 1 updated, 1 unchanged, "
              "1 skipped: no name\n"
              "line 8 (Ada): unchanged with the contact of the card on line 1, which has the same "
              "name\nline 11: skipped: no name\n");
    EXPECT_EQ(stored("a"), before);
    EXPECT_EQ(readFile(bookPath("a")), bytesBefore);

    // With no book yet, a dry run does not make one.
    const auto fresh = cardlet("fresh", {"import", "--dry-run", file});
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    // Ada is now an addition, and the second Ada card still counts as unchanged. The plan thus
    // matches a card against contacts that earlier cards of the same file would make, not just
    // against stored ones.
    EXPECT_EQ(fresh.out,
              "add\tAda\nadd\tBob\nunchanged\tAda\nskip\t(the card on line 11 has no name)\n"
              "dry run, nothing written; would be 2 added, 0 updated, 1 unchanged, "
              "1 skipped: no name\n"
              "line 8 (Ada): unchanged with the contact of the card on line 1, which has the same "
              "name\nline 11: skipped: no name\n");
    // Checks the whole data directory, which is stricter than checking for the book file inside
    // it.
    EXPECT_FALSE(std::filesystem::exists(dataDir("fresh")));
}

TEST_F(VCardCommandsTest, ImportRefusesWhatIsNoVCardFileAndWritesNothing) {
    store("a", {firstNameOnly("Ada")});
    const std::vector<std::string> before = stored("a");
    writeFile(root / "letter.txt", "Dear Ada,\nhere is my card.\n");
    writeFile(root / "broken.vcf",
              "BEGIN:VCARD\r\nN:;Bob\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:;Eve\r\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string usage =
        "usage: cardlet import FILE.vcf|- [--mode missing|update|new] [--dry-run] "
        "[--allow-local-pictures]\n";
    // No a.vcf or b.vcf is created here, and the answer is still the usage text or the unknown
    // option with status 2: the command line is judged before a missing file is reported.
    const Case cases[] = {
        {{"import", (root / "letter.txt").string()},
         1,
         "cardlet import: " + (root / "letter.txt").string() +
             ": not a vCard file: line 1 is not BEGIN:VCARD; nothing imported\n"},
        // a file damaged half-way: not even its first, whole card is imported
        {{"import", (root / "broken.vcf").string()},
         1,
         "cardlet import: " + (root / "broken.vcf").string() +
             ": the card on line 4 has no END:VCARD; nothing imported\n"},
        {{"import", (root / "missing.vcf").string()},
         1,
         "cardlet import: " + (root / "missing.vcf").string() +
             ": No such file or directory; nothing imported\n"},
        {{"import", root.path().string()},
         1,
         "cardlet import: " + root.path().string() + ": it is a directory; nothing imported\n"},
        {{"import"}, 2, usage},
        {{"import", "a.vcf", "b.vcf"}, 2, usage},
        {{"import", "a.vcf", "--mode", "all"}, 2, usage},
        {{"import", "a.vcf", "--mode"}, 2, usage},
        {{"import", "a.vcf", "--force"},
         2,
         "cardlet import: unknown option --force (see cardlet help import)\n"},
    };
    for (const Case& c : cases) {
        const auto run = cardlet("a", c.args);
        EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.args);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    // One comparison after the loop is enough, since all the cases run on the same book and any
    // write would remain visible.
    EXPECT_EQ(stored("a"), before);
}

// The index makes the people differ, so that they import as separate contacts. The kill test also
// relies on card 0 carrying the name Given0 Family0.
std::string manyCards(int count) {
    const ABVCardMapper mapper;
    std::string text;
    for (int i = 0; i < count; ++i)
        text += mapper.cardFromPerson(plainPerson(i));
    return text;
}

// Progress comes every 1,000 cards; the whole file in one transaction is the importer's test.
TEST_F(VCardCommandsTest, ALargeFileReportsProgressAndImportsWhole) {
    // 2,500 is not a multiple of 1,000, so the test covers both the regular progress lines, at
    // 1,000 and 2,000, and the closing one at 2,500.
    writeFile(root / "many.vcf", manyCards(2500));
    const auto run = cardlet("a", {"import", (root / "many.vcf").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "2500 added, 0 updated\n");
    // Progress goes to standard error, which leaves the summary alone on standard output.
    EXPECT_EQ(run.err,
              "cardlet import: 1000 of 2500 cards read\ncardlet import: 2000 of 2500 cards read\n"
              "cardlet import: 2500 of 2500 cards read\ncardlet import: saving\n");
    EXPECT_EQ(ABAddressBookGetPersonCount(ABAddressBookCreateWithPath(bookPath("a"))), 2500);
}

// Gives "ok" for a sound database and otherwise the first problem SQLite reports. If opening,
// preparing or stepping fails, the text remains "cannot open". Opening read-only also means that
// an absent file is an error and is not created.
std::string integrityCheck(const std::filesystem::path& database) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // The text was copied into the string above, because SQLite's pointer is no longer valid
        // after this call. Finalizing a null statement does nothing, so a failed prepare may come
        // here too.
        sqlite3_finalize(statement);
    }
    // A failed open can still leave a handle that must be closed. The statement has to be
    // finalized first, or sqlite3_close refuses with SQLITE_BUSY.
    sqlite3_close(db);
    return result;
}

// SIGKILL at any moment of an import leaves the book whole: as it was, or with the whole file
// in it. Killed while the cards are read (before the save), it is as it was.
TEST_F(VCardCommandsTest, AKillDuringAnImportLeavesTheBookAsItWas) {
    // The first progress line comes at card 1,000, so half the file is still unread when a reading
    // round kills the import.
    constexpr int kCards = 2000;
    writeFile(root / "many.vcf", manyCards(kCards));
    // The fixed seed repeats the same waits in every run. Where a kill lands within the save still
    // depends on the speed of the machine.
    std::mt19937 random(20240601);
    int asItWas = 0, whole = 0;
    for (int round = 0; round < 8; ++round) {
        const std::string data = "k" + std::to_string(round);
        // The first card merges into a stored contact, the others are new.
        store(data, {PersonBuilder()
                         .set(kABPersonFirstNameProperty, "Given0")
                         .set(kABPersonLastNameProperty, "Family0")
                         .build(),
                     firstNameOnly("Someone")});
        const std::vector<std::string> before = stored(data);
        clitest::CardletProcess child(root.path(), {"--data-dir", dataDir(data).string(), "import",
                                                    (root / "many.vcf").string()});
        ASSERT_TRUE(child.started());
        // Half the rounds stop it while it reads the cards (after its first progress line);
        // the others once it says it saves, after a random wait that may end in the save or
        // after it.
        const bool duringReading = round % 2 == 0;
        const char* mark = duringReading ? "1000 of 2000" : "saving";
        // The condition does all the work: it pumps until the mark is in the error output or pump
        // returns false, and the checks after the kill decide what that meant.
        while (child.err().find(mark) == std::string::npos && child.pump(5000)) {
        }
        if (!duringReading) {
            // Both bounds are included, so the kill may come at once or up to half a second after
            // the save is announced. The wait ends early when pump returns false.
            const auto wait =
                std::chrono::milliseconds(std::uniform_int_distribution<>(0, 500)(random));
            const auto until = std::chrono::steady_clock::now() + wait;
            while (std::chrono::steady_clock::now() < until && child.pump(1)) {
            }
        }
        // Only the reading rounds require that the child was still running. In the others the
        // import may have finished before the kill, which is a permitted result.
        const bool killedRunning = child.killNow();
        EXPECT_EQ(integrityCheck(bookPath(data)), "ok") << "round " << round;
        const std::vector<std::string> after = stored(data);
        if (duringReading) {
            EXPECT_TRUE(killedRunning) << "round " << round;
            EXPECT_EQ(child.err().find("saving"), std::string::npos) << "killed too late";
            EXPECT_EQ(after, before) << "round " << round;
        }
        // The outcome is judged by the book and not by the kind of round, since a kill after
        // "saving" may still come before the data is committed. Anything other than the old book
        // must then be the complete import.
        if (after == before) {
            ++asItWas;
        } else {
            // The whole file: the first card merged, every other one a new contact.
            EXPECT_EQ(after.size(), before.size() + kCards - 1) << "round " << round;
            EXPECT_NE(after[0].find("given0@work.example"), std::string::npos) << after[0];
            ++whole;
        }
    }
    // Rounds 0, 2, 4 and 6 stop during reading and must leave the book alone, which makes 4 the
    // minimum. The other four may fall either way, so "whole" has no required count and is only
    // recorded in the test report.
    EXPECT_GE(asItWas, 4);
    RecordProperty("as_it_was", asItWas);
    RecordProperty("whole", whole);
}

// A picture that a card names as a file on this computer is read only when the user says so;
// without it the summary says which pictures were not read and how to read them.
TEST_F(VCardCommandsTest, ImportReadsLocalPicturesOnlyWhenAllowed) {
    // The size of 400 bytes is what the last check looks for, to show that the picture itself was
    // stored.
    writeFile(root / "photo.jpg", jpegPicture(400).stringView());
    const std::string uri = "file://" + (root / "photo.jpg").string();
    const std::string file = (root / "in.vcf").string();
    writeFile(file, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane\r\nPHOTO;VALUE=uri:" + uri +
                        "\r\nEND:VCARD\r\n");
    // Leaving the picture out is not an error: the status is 0 and the contact is added without an
    // image.
    const auto refused = cardlet("a", {"import", file});
    EXPECT_EQ(refused.status, 0) << refused.err;
    EXPECT_EQ(refused.out,
              "1 added, 0 updated\n1 field left out: PHOTO\nline 1 (Jane Doe): the "
              "picture " +
                  uri +
                  " on this computer was not read\n"
                  "pictures on this computer are read only with --allow-local-pictures\n");
    ASSERT_EQ(stored("a").size(), 1u);
    EXPECT_NE(stored("a")[0].find("image: (none)"), std::string::npos);

    // Uses a second book, so that Jane is added afresh and not merged with the contact from the
    // first import.
    const auto allowed = cardlet("b", {"import", "--allow-local-pictures", file});
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    EXPECT_EQ(allowed.out, "1 added, 0 updated\n");
    ASSERT_EQ(stored("b").size(), 1u);
    EXPECT_NE(stored("b")[0].find("image: 400 bytes"), std::string::npos) << stored("b")[0];
}

// Every stored contact has a UID (the store made one on its first write): the export writes that
// one, the same in every export.
TEST_F(VCardCommandsTest, ExportGivesEveryContactTheSameUidEachTime) {
    store("a", {firstNameOnly("Ada"), firstNameOnly("Bob")});
    std::vector<std::string> storedUIDs;
    for (const ABRecordRef& p :
         ABAddressBookCopyArrayOfAllPeople(ABAddressBookCreateWithPath(bookPath("a"))))
        storedUIDs.push_back(ABPersonCopyUID(p));
    const auto first = cardlet("a", {"export"});
    const auto second = cardlet("a", {"export"});
    ASSERT_EQ(first.status, 0) << first.err;
    // The complete outputs are compared, so nothing else in the cards may vary between two exports
    // either.
    EXPECT_EQ(first.out, second.out);
    // Both lists are in book order, since an export without arguments writes everyone in that
    // order.
    EXPECT_EQ(uidsOf(first.out), storedUIDs);
    ASSERT_EQ(storedUIDs.size(), 2u);
    EXPECT_NE(storedUIDs[0], storedUIDs[1]);
    for (const std::string& uid : storedUIDs)
        EXPECT_FALSE(uid.empty());
}

// A card's UID is stored with the contact it makes and comes out of the export again; exported
// and imported into another book, every contact keeps its UID there too.
TEST_F(VCardCommandsTest, AnImportedUidComesBackOutOfTheExport) {
    const auto file = root / "in.vcf";
    // The first card brings its own UID and the second has none, so one must be kept exactly,
    // "urn:uuid:" included, and the other made by the store.
    writeFile(file,
              "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:urn:uuid:6f1c2a3e-1111-4abc-8def-0123456789ab\r\n"
              "N:Lovelace;Ada;;;\r\nFN:Ada Lovelace\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Babbage;Charles;;;\r\nFN:Charles Babbage\r\n"
              "END:VCARD\r\n");
    const auto imported = cardlet("a", {"import", file.string()});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "2 added, 0 updated\n");

    const auto out = root / "out.vcf";
    const auto exported = cardlet("a", {"export", "-o", out.string()});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const std::vector<std::string> uids = uidsOf(readFile(out));
    ASSERT_EQ(uids.size(), 2u);
    EXPECT_EQ(uids[0], "urn:uuid:6f1c2a3e-1111-4abc-8def-0123456789ab");
    EXPECT_FALSE(uids[1].empty()) << "the store made one for the card without";

    // Into another book and out again: the same UIDs, the same text.
    ASSERT_EQ(cardlet("b", {"import", out.string()}).status, 0);
    const auto again = cardlet("b", {"export"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(uidsOf(again.out), uids);
    // Stricter than equal UIDs: the second book must export the same bytes, so order and every
    // written property survive the second trip.
    EXPECT_EQ(again.out, readFile(out));
}

}  // namespace
