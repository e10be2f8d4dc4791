// cardlet receive, run as its own process (no shell) on a data directory of its own: the import
// in each mode, the preview, and what it says and answers when it cannot import.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AddressBook/ABAddressBook.h"
#include "Classes/ABPersonSerializer.h"
#include "Classes/ImportLink.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/TemporaryDirectory.h"
#include "tests/cli/CardletWithInput.h"

namespace {

using clitest::Outcome;

// Runs "cardlet --data-dir DIR ARGS..." with the input on standard input.
Outcome cardlet(const std::filesystem::path& dataDir, const std::vector<std::string>& args,
                const std::string& input = "") {
    // The directory goes in front of the command word, so args starts with the command itself, as
    // in {"receive", link}.
    std::vector<std::string> all = {"--data-dir", dataDir.string()};
    all.insert(all.end(), args.begin(), args.end());
    return clitest::runCardletWithInput(all, input, "C.UTF-8");
}

// Jane Appleseed with the phone numbers, each "label:number" with label mobile or work.
ABRecordRef jane(const std::vector<std::string>& phones, const char* first = "Jane") {
    ABRecordRef person = ABPersonCreate();
    CFErrorRef error;
    EXPECT_TRUE(ABRecordSetValue(person, kABPersonFirstNameProperty, Value(first), &error));
    EXPECT_TRUE(ABRecordSetValue(person, kABPersonLastNameProperty, Value("Appleseed"), &error));
    auto list = ABMultiValueCreateMutable(kABMultiStringPropertyType);
    for (const std::string& phone : phones) {
        // The split is at the first colon: "mobile:B" gives the label mobile and the value B. An
        // entry without a colon would be stored whole as a work number, because npos + 1 wraps to
        // 0.
        const auto colon = phone.find(':');
        // Whatever is not mobile becomes a work number, so a misspelt label in a case goes
        // unreported.
        const std::string_view label = phone.substr(0, colon) == "mobile"
                                           ? kABPersonPhoneMobileLabel
                                           : std::string_view(kABWorkLabel);
        EXPECT_TRUE(
            ABMultiValueAddValueAndLabel(list, Value(phone.substr(colon + 1)), label, nullptr));
    }
    EXPECT_TRUE(
        ABRecordSetValue(person, kABPersonPhoneProperty, Value(ABMultiValueRef(list)), &error));
    return person;
}

// When the serializer gives nothing, the link gets an empty payload instead of stopping the test
// here; the run that uses the link then shows the failure.
std::string linkTo(const ABRecordRef& person) {
    auto writer = alloc<ABPersonSerializer>();
    EXPECT_TRUE(writer->initWithPerson(person));
    return importLinkWithPayload(writer->serialized().value_or(""));
}

// The summary stands in for the contact in comparisons, so records made in the test can be
// compared with records read back from a book. It is also the exact text that a preview is
// expected to print.
std::string summaryOf(const ABRecordRef& person) {
    auto writer = alloc<ABPersonSerializer>();
    EXPECT_TRUE(writer->initWithPerson(person));
    return writer->description();
}

// ASSERT_ macros return from the function they are in, which therefore has to return void. A
// failure here is recorded and ends this helper, while the calling test carries on.
void store(const std::filesystem::path& dataDir, const std::vector<ABRecordRef>& people) {
    CFErrorRef error;
    auto book = ABAddressBookCreateWithPath(dataDir / "AddressBook.sqlite", &error);
    ASSERT_TRUE(book) << CFErrorCopyDescription(error);
    for (const auto& person : people)
        ASSERT_TRUE(ABAddressBookAddRecord(book, person, &error));
    ASSERT_TRUE(ABAddressBookSave(book, &error));
}

// Each stored contact as its summary, in the book's order.
std::vector<std::string> stored(const std::filesystem::path& dataDir) {
    // The book is opened afresh on each call, so the result shows what the finished command left
    // on disk. The checks are EXPECT_ because this function returns a value.
    CFErrorRef error;
    auto book = ABAddressBookCreateWithPath(dataDir / "AddressBook.sqlite", &error);
    EXPECT_TRUE(book) << CFErrorCopyDescription(error);
    std::vector<std::string> people;
    for (const auto& person : ABAddressBookCopyArrayOfAllPeople(book, &error))
        people.push_back(summaryOf(person));
    return people;
}

// The counter is kept in defaults.sqlite and not in the book, so it can change even when the book
// cannot be opened. A key that was never set reads as 0.
int64_t receivedCount(const std::filesystem::path& dataDir) {
    return NSUserDefaults::defaultsAtPath(dataDir / "defaults.sqlite")
        ->integerForKey("cardlet_receivedCount");
}

const char kSorry[] = "I'm sorry, I couldn't read the contact details from that URL.\n";

}  // namespace

// Each case receives the same link (mobile B, work C) into a book of one contact. Against a stored
// mobile A, missing keeps A and adds C, update replaces A with B and adds C, and new leaves the
// stored contact alone and adds a second one.
TEST(ReceiveCommand, ImportsInTheModeAsTheScreenDoes) {
    const std::string link = linkTo(jane({"mobile:B", "work:C"}));
    struct Case {
        const char* why;
        bool match;  // the book holds Jane Appleseed (mobile A); else John Appleseed
        std::vector<std::string> options;
        bool onStandardInput;
        // The whole book in its order, not just the contact concerned, so a lost, doubled or
        // reordered contact fails the case too.
        std::vector<ABRecordRef> after;
        std::string out;
    } cases[] = {
        {"no match: added",
         false,
         {},
         false,
         {jane({"mobile:X"}, "John"), jane({"mobile:B", "work:C"})},
         "Jane Appleseed has been added to your contacts.\n"},
        {"a match: missing details only by default",
         true,
         {},
         false,
         {jane({"mobile:A", "work:C"})},
         "Jane Appleseed has been updated: the contact keeps its own TEL.\n"},
        {"missing details only asked for",
         true,
         {"--mode", "missing"},
         false,
         {jane({"mobile:A", "work:C"})},
         "Jane Appleseed has been updated: the contact keeps its own TEL.\n"},
        {"update existing",
         true,
         {"--mode", "update"},
         false,
         {jane({"mobile:B", "work:C"})},
         "Jane Appleseed has been updated in your contacts.\n"},
        {"a new contact beside the match",
         true,
         {"--mode", "new"},
         false,
         {jane({"mobile:A"}), jane({"mobile:B", "work:C"})},
         "Jane Appleseed has been added to your contacts.\n"},
        {"no match: a new contact whatever the mode",
         false,
         {"--mode", "update"},
         false,
         {jane({"mobile:X"}, "John"), jane({"mobile:B", "work:C"})},
         "Jane Appleseed has been added to your contacts.\n"},
        {"the link on standard input, options first",
         true,
         {"--mode", "update"},
         true,
         {jane({"mobile:B", "work:C"})},
         "Jane Appleseed has been updated in your contacts.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new directory for each case keeps the contacts and the counter of one case out of the
        // next, which is why the count below is exactly 1.
        TemporaryDirectory dir;
        // John shares the last name with the received Jane, so the cases without a match also show
        // that an equal last name alone does not make one.
        store(dir.path(), {c.match ? jane({"mobile:A"}) : jane({"mobile:X"}, "John")});
        std::vector<std::string> args = {"receive"};
        // The two branches also differ in argument order: options before the "-" here, options
        // after the link below. Both orders have to be accepted.
        if (c.onStandardInput) {
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.push_back("-");
        } else {
            args.push_back(link);
            args.insert(args.end(), c.options.begin(), c.options.end());
        }
        // The link is sent with a line break after it, as a pipe from another command would
        // usually deliver it, and must still be read.
        const Outcome run = cardlet(dir.path(), args, c.onStandardInput ? link + "\n" : "");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        std::vector<std::string> expected;
        for (const auto& person : c.after)
            expected.push_back(summaryOf(person));
        EXPECT_EQ(stored(dir.path()), expected);
        // One receive counts once, whether it added a contact or updated one.
        EXPECT_EQ(receivedCount(dir.path()), 1);
    }
}

// The preview shows the contact as it would stand after the import, not the list of changes: a
// stored mobile A with mobile B and work C received prints A and C by default, B and C with
// update.
TEST(ReceiveCommand, PreviewPrintsTheResultAndWritesNothing) {
    const ABRecordRef received = jane({"mobile:B", "work:C"});
    const std::string link = linkTo(received);
    struct Case {
        const char* why;
        bool match;
        std::vector<std::string> options;
        ABRecordRef shown;
    } cases[] = {
        {"missing details only", true, {}, jane({"mobile:A", "work:C"})},
        {"update existing", true, {"--mode", "update"}, jane({"mobile:B", "work:C"})},
        {"a new contact: as received", true, {"--mode", "new"}, received},
        {"no match: as received", false, {"--mode", "update"}, received},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TemporaryDirectory dir;
        store(dir.path(), {c.match ? jane({"mobile:A"}) : jane({"mobile:X"}, "John")});
        // Taken after the book is filled and before the run, so that the comparison at the end
        // covers only what the preview did.
        const auto before = stored(dir.path());
        std::vector<std::string> args = {"receive", link, "--preview"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome run = cardlet(dir.path(), args);
        EXPECT_EQ(run.status, 0) << run.err;
        // The summary must be the whole output; a heading or a further line break would fail here.
        EXPECT_EQ(run.out, summaryOf(c.shown));
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(stored(dir.path()), before);
        // A preview is not a receipt: the counter stays at 0 even though the link was read.
        EXPECT_EQ(receivedCount(dir.path()), 0);
    }
}

TEST(ReceiveCommand, WhatCannotBeImportedIsToldOnStandardError) {
    const std::string link = linkTo(jane({"mobile:B"}));
    struct Case {
        const char* why;
        std::vector<std::string> args;
        bool brokenBook;  // the data directory's book is no database
        int status;
        // Compared with the whole of standard error, line break included. It is left empty for the
        // broken book, whose message is worked out during the run.
        std::string err;
        // The counter follows the reading of the link, not the success of the import: a payload
        // that does not read leaves 0, while a good link counts 1 even though its book then fails
        // to open.
        int64_t counted;
    } cases[] = {
        {"a payload that does not read", {"receive", "cardlet://add/QUJD"}, false, 1, kSorry, 0},
        {"an empty payload", {"receive", "cardlet://add/"}, false, 1, kSorry, 0},
        {"a link of another host",
         {"receive", "cardlet://show/QUJD"},
         false,
         1,
         "cardlet receive: not an import link (cardlet://add/...)\n",
         0},
        {"a book that cannot be opened: the import fails with its reason",
         {"receive", link},
         true,
         1,
         "",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TemporaryDirectory dir;
        const auto book = dir.path() / "AddressBook.sqlite";
        if (c.brokenBook) {
            // The file needs content that is not a SQLite header, since SQLite takes an empty file
            // for a new, empty database.
            std::ofstream(book) << std::string(4096, 'x');
        }
        const Outcome run = cardlet(dir.path(), c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        if (c.brokenBook) {
            CFErrorRef error;
            // Opening the same file in this process yields the reason the command should print, so
            // the test does not depend on the wording.
            ASSERT_FALSE(ABAddressBookCreateWithPath(book, &error));
            EXPECT_EQ(run.err, CFErrorCopyDescription(error) + "\n");
        } else {
            EXPECT_EQ(run.err, c.err);
            // A bad link has to be refused before the book is touched; otherwise a run that
            // imports nothing would leave a new book behind.
            EXPECT_FALSE(std::filesystem::exists(book)) << "no book was opened";
        }
        EXPECT_EQ(receivedCount(dir.path()), c.counted);
    }
}

// Wrong arguments exit with 2, apart from the 1 of an import that fails, so a caller can tell a
// mistyped command from a link or book that did not work.
TEST(ReceiveCommand, RefusesArgumentsItDoesNotKnow) {
    const std::string link = linkTo(jane({"mobile:B"}));
    const std::string usage =
        "usage: cardlet receive LINK|PAYLOAD|- [--mode missing|update|new] [--preview [--json]]\n";
    struct Case {
        std::vector<std::string> args;
        const char* why;
        // The default lets a case leave the message out; only the unknown option, which has a
        // message of its own, fills it in.
        std::string err = "";  // the usage when empty
    } cases[] = {
        {{"receive"}, "no link"},
        {{"receive", link, "--mode"}, "a mode without its name"},
        {{"receive", link, "--mode", "merge"}, "a mode of no such name"},
        {{"receive", link, "--mode", "new", "--mode", "update"}, "two modes"},
        {{"receive", link, link}, "two links"},
        {{"receive", link, "--preview", "--preview"}, "preview twice"},
        {{"receive", link, "--json"}, "JSON describes a preview, not an import"},
        {{"receive", "--force", link},
         "an unknown option",
         "cardlet receive: unknown option --force (see cardlet help receive)\n"},
    };
    for (const auto& c : cases) {
        TemporaryDirectory dir;
        const Outcome run = cardlet(dir.path(), c.args);
        EXPECT_EQ(run.status, 2) << c.why;
        EXPECT_EQ(run.out, "") << c.why;
        EXPECT_EQ(run.err, c.err.empty() ? usage : c.err) << c.why;
        // The directory must hold no defaults file either, not only no book, so the arguments have
        // to be checked before any store is created there.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.why << ": nothing written";
    }
}
