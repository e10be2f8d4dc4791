// Beyond one machine: a contact received in Cardlet reaches a CardDAV server (Radicale), and one
// another device puts on the server reaches Cardlet, through Evolution Data Server's CardDAV
// backend and, separately, through a vCard folder that vdirsyncer keeps in sync. Each test has
// its own server, folder and address book, so tests never see each other's contacts.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABDefaultStore.h"
#include "AddressBookUI/ABPeoplePickerNavigationController.h"
#include "Books/BooksTestSupport.h"
#include "Books/EDSSession.h"
#include "Books/RadicaleServer.h"
#include "Classes/CardletBooks.h"
#include "Foundation/TemporaryDirectory.h"
#include "UIKit/UIKitTestSupport.h"

namespace {

// The UID is the same text the tests pass to server.put() as the card's name, and the vdirsyncer
// test looks for it again after an update.
const char* const kServerCard =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:from-another-device-1\r\nN:Hopper;Grace;;;\r\n"
    "FN:Grace Hopper\r\nTEL;TYPE=CELL:+1 555 0100\r\nEND:VCARD\r\n";

// A plain substring search over whole cards, so the text may be any part of a line. With no cards
// the answer is false, which lets callers poll a server that is still empty.
bool anyHolds(const std::vector<std::string>& cards, const std::string& text) {
    for (const std::string& card : cards) {
        if (card.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// Checks the condition until it holds or a generous deadline passes.
template <class Condition>
bool eventually(Condition condition) {
    // The steady clock keeps the deadline right even if the system time is changed while the test
    // waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // One last look after the deadline, so a condition that came true during the final sleep, or a
    // check that itself took long, still counts.
    return condition();
}

// A Radicale server of the test's own and an EDS CardDAV source on it.
class CardDAVThroughEDS : public ::testing::Test {
  protected:
    // The skip and failure macros return from this method only, not from the test that called it.
    // Each test therefore has to check IsSkipped() || HasFatalFailure() right after start() and
    // return, or it would go on without a server or a source.
    void start(bool readOnly) {
        std::string why;
        if (!edstest::startPrivateSession(&why))
            GTEST_SKIP() << why;
        // Tells a server that is not installed, which skips the test, from one that is there but
        // does not start, which fails it.
        bool notInstalled = false;
        if (!server.start(directory.path(), &why, &notInstalled, readOnly)) {
            if (notInstalled)
                GTEST_SKIP() << why;
            FAIL() << why;
        }
        uid = edstest::addSource("Radicale",
                                 "Parent=\n\n[Address Book]\nBackendName=carddav\n\n"
                                 "[Authentication]\nHost=127.0.0.1\nMethod=none\nPort=" +
                                     std::to_string(server.port()) +
                                     "\nUser=\n\n[Security]\nMethod=none\n\n"
                                     "[WebDAV Backend]\nResourcePath=/test/contacts/\n\n"
                                     "[Offline]\nStaySynchronized=true\n");
        ASSERT_FALSE(uid.empty()) << "the CardDAV address book did not appear";
    }

    // Members are destroyed in reverse order, so the server goes before the directory it was
    // started in.
    TemporaryDirectory directory;
    RadicaleServer server;
    std::string uid;
};

TEST_F(CardDAVThroughEDS, AReceivedContactReachesTheServerAndTheServersReachCardlet) {
    start(false);
    if (IsSkipped() || HasFatalFailure())
        return;
    // The child has to find the private session that start() set up in this process, so it gets
    // this process's environment; one from privateEnvironment() would leave it without a session
    // bus.
    const std::vector<std::string> env = bookstest::inheritedEnvironment();
    const std::string book = "eds:" + uid;

    auto received = bookstest::cardlet(
        {"--address-book", book, "receive", bookstest::importLinkFor("Ada", "Lovelace")}, env);
    ASSERT_EQ(received.status, 0) << received.err;
    // The note about an unreachable server must not appear while the server answers; the next test
    // expects it once the server is stopped.
    EXPECT_EQ(received.err.find("cannot be reached"), std::string::npos) << received.err;
    // Polled, because the upload happens in Evolution Data Server's own time and may come after
    // cardlet has ended.
    EXPECT_TRUE(eventually([&] { return anyHolds(server.storedCards(), "FN:Ada Lovelace"); }))
        << "the received contact is not on the server";

    ASSERT_TRUE(server.put("from-another-device-1", kServerCard));
    std::string listed;
    // Each try is a new cardlet run, as the contact arrives in the local copy whenever the
    // server's changes are fetched. The output is kept outside the lambda so that the last try is
    // there for the failure message and for the check after it.
    EXPECT_TRUE(eventually([&] {
        auto run = bookstest::cardlet({"--address-book", book, "contacts"}, env);
        listed = run.out + run.err;
        return run.out.find("\tGrace Hopper\n") != std::string::npos;
    })) << "the server's contact did not reach cardlet contacts: "
        << listed;
    // Taken from the last listing: fetching the server's contact must not have pushed out the one
    // received here.
    EXPECT_NE(listed.find("\tAda Lovelace\n"), std::string::npos) << listed;
}

// Evolution Data Server takes the save into its copy and uploads it later without a word: the
// save succeeds, and the user learns that the contact has not reached the server yet.
TEST_F(CardDAVThroughEDS, AContactReceivedWhileTheServerIsAwayIsKeptAndTheUserIsTold) {
    start(false);
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::vector<std::string> env = bookstest::inheritedEnvironment();
    const std::string book = "eds:" + uid;
    // Synced once while the server answered, as a book the user has had for a while.
    auto synced = bookstest::cardlet(
        {"--address-book", book, "receive", bookstest::importLinkFor("Ada", "Lovelace")}, env);
    ASSERT_EQ(synced.status, 0) << synced.err;
    // The first contact has to be on the server before it is stopped; otherwise the book would not
    // count as synced and Ada's upload would still be pending.
    ASSERT_TRUE(eventually([&] { return anyHolds(server.storedCards(), "FN:Ada Lovelace"); }));
    server.stop();

    auto received = bookstest::cardlet(
        {"--address-book", book, "receive", bookstest::importLinkFor("Alan", "Turing")}, env);
    // The save succeeds although the server is away: the confirmation goes to standard output and
    // the note about the server to standard error, so a script that reads the output is not
    // disturbed.
    ASSERT_EQ(received.status, 0) << received.err;
    EXPECT_NE(received.out.find("Alan Turing has been added to your contacts."), std::string::npos)
        << received.out;
    EXPECT_NE(received.err.find("Saved in the address book \"Radicale\" on this computer, but "
                                "its server 127.0.0.1 cannot be reached now: the contact goes to "
                                "your other devices once it can."),
              std::string::npos)
        << received.err;

    // Importing a file must give the same note as receiving a link, here with the command's name
    // in front.
    const std::filesystem::path file = directory.path() / "grace.vcf";
    std::ofstream(file, std::ios::binary) << kServerCard;
    auto imported = bookstest::cardlet({"--address-book", book, "import", file.string()}, env);
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.err.find("cardlet import: Saved in the address book \"Radicale\" on this "
                                "computer, but its server 127.0.0.1 cannot be reached now"),
              std::string::npos)
        << imported.err;

    // A deletion is held back as well, and its note speaks of "the change" where the other two
    // speak of the contact.
    auto deleted =
        bookstest::cardlet({"--address-book", book, "delete", "Ada Lovelace", "--yes"}, env);
    ASSERT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_NE(deleted.err.find("cannot be reached now: the change goes to your other devices"),
              std::string::npos)
        << deleted.err;

    // All three changes made without the server must show in the local copy: Alan received, Grace
    // imported and Ada gone.
    auto listed = bookstest::cardlet({"--address-book", book, "contacts"}, env);
    EXPECT_NE(listed.out.find("\tAlan Turing\n"), std::string::npos)
        << "kept in the local copy: " << listed.out << listed.err;
    EXPECT_NE(listed.out.find("\tGrace Hopper\n"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("\tAda Lovelace\n"), std::string::npos) << listed.out;
}

TEST_F(CardDAVThroughEDS, AReadOnlyServerBookRefusesTheContactWithItsNameAndKeepsNothing) {
    start(true);
    if (IsSkipped() || HasFatalFailure())
        return;
    // Makes sure the collection starts out empty, so that finding it empty after the refusal means
    // that nothing was uploaded.
    ASSERT_TRUE(server.storedCards().empty());
    const std::vector<std::string> env = bookstest::inheritedEnvironment();
    auto received = bookstest::cardlet(
        {"--address-book", "eds:" + uid, "receive", bookstest::importLinkFor("Ada", "Lovelace")},
        env);
    EXPECT_NE(received.status, 0);
    EXPECT_NE(received.err.find("The address book \"Radicale\" (Evolution Data Server) takes no "
                                "changes"),
              std::string::npos)
        << received.err;
    EXPECT_TRUE(server.storedCards().empty());
    auto listed = bookstest::cardlet({"--address-book", "eds:" + uid, "contacts"}, env);
    // Searched without the tab and line break used elsewhere, so the name may not appear anywhere
    // in the output.
    EXPECT_EQ(listed.out.find("Ada Lovelace"), std::string::npos)
        << "not kept in the local copy either: " << listed.out;
}

// The people picker over the book the application chose, as the window shows it.
class CardDAVThroughVdirsyncer : public UIKitTest {
  protected:
    // The store opener and the given book are set for the whole process, so they are cleared here;
    // a later test would otherwise open a folder that was deleted with this test's directory.
    void TearDown() override {
        ABAddressBookSetDefaultStoreOpener({});
        CardletBooksSetGiven(std::nullopt);
        UIKitTest::TearDown();
    }
    // Opens the default address book in this process and reads the names off the picker's cells.
    // The caller must have chosen and installed the book before, since ABAddressBookCreate takes
    // no book of its own. The names come in the order shown, section by section, so comparing the
    // whole list checks the order and that nobody else is there.
    std::vector<std::string> pickerNames() {
        auto main = std::make_shared<UIViewController>();
        auto stack = std::make_shared<UINavigationController>();
        EXPECT_TRUE(stack->initWithRootViewController(main));
        show(stack);
        auto picker = make<ABPeoplePickerNavigationController>(
            [](ABPeoplePickerNavigationController& p) { return p.init(); });
        CFErrorRef error;
        ABAddressBookRef book = ABAddressBookCreate(&error);
        EXPECT_TRUE(book) << CFErrorCopyDescription(error);
        picker->setAddressBook(book);
        main->presentModalViewController(picker, false);
        auto table = picker->peopleTable();
        std::vector<std::string> names;
        // The picker files people under their initials, a section each.
        for (NSInteger section = 0; section < table->numberOfSections(); ++section) {
            for (NSInteger row = 0; row < table->numberOfRowsInSection(section); ++row)
                names.push_back(table->cellForRowAtIndexPath({section, row})->text());
        }
        return names;
    }
};

TEST_F(CardDAVThroughVdirsyncer, AReceivedContactReachesTheServerAndTheServersReachCardlet) {
    // Checks the same full path that is run below. In the test body itself the skip ends the test,
    // so no check of IsSkipped() is needed after it.
    if (::access("/usr/bin/vdirsyncer", X_OK) != 0)
        GTEST_SKIP() << "vdirsyncer is not installed";
    TemporaryDirectory directory;
    RadicaleServer server;
    std::string why;
    bool notInstalled = false;
    if (!server.start(directory.path(), &why, &notInstalled)) {
        if (notInstalled)
            GTEST_SKIP() << why;
        FAIL() << why;
    }
    const auto folder = directory / "contacts";
    std::filesystem::create_directories(folder);
    const auto config = directory / "vdirsyncer.conf";
    // Pairs the folder with the server's collection. "collections = null" syncs the two places
    // directly instead of looking for collections below them, so the cards lie straight in the
    // folder that cardlet opens. The stream is closed at the end of the statement, so the file is
    // complete before vdirsyncer reads it.
    std::ofstream(config) << "[general]\nstatus_path = \"" << (directory / "status").string()
                          << "/\"\n\n[pair contacts]\na = \"local\"\nb = \"remote\"\n"
                             "collections = null\n\n[storage local]\ntype = \"filesystem\"\n"
                             "path = \""
                          << folder.string()
                          << "/\"\nfileext = \".vcf\"\n\n[storage remote]\ntype = \"carddav\"\n"
                             "url = \""
                          << server.collectionURL() << "\"\n";
    // No session bus is needed on this route, so cardlet and vdirsyncer both run in an environment
    // of the test's own.
    const auto env = bookstest::privateEnvironment(directory / "session");
    // Reports a failure with the program's output and also returns it, so that the caller can stop
    // the test with ASSERT_TRUE; an ASSERT cannot stand in a lambda that returns a value.
    auto vdirsyncer = [&](const char* command) {
        auto run = bookstest::run({"/usr/bin/vdirsyncer", "-c", config.string(), command}, env);
        EXPECT_EQ(run.status, 0) << command << ": " << run.out << run.err;
        return run.status == 0;
    };
    auto sync = [&] { return vdirsyncer("sync"); };
    // vdirsyncer wants a pair discovered before its first sync.
    ASSERT_TRUE(vdirsyncer("discover"));
    const std::string book = "vdir:" + folder.string();

    auto received = bookstest::cardlet(
        {"--address-book", book, "receive", bookstest::importLinkFor("Ada", "Lovelace")}, env);
    ASSERT_EQ(received.status, 0) << received.err;
    ASSERT_TRUE(sync());
    // No polling here: the sync has run to its end, so the card must already be on the server.
    EXPECT_TRUE(anyHolds(server.storedCards(), "FN:Ada Lovelace"))
        << "the received contact is not on the server";

    ASSERT_TRUE(server.put("from-another-device-1", kServerCard));
    ASSERT_TRUE(sync());
    auto listed = bookstest::cardlet({"--address-book", book, "contacts"}, env);
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("\tGrace Hopper\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\tAda Lovelace\n"), std::string::npos) << listed.out;
    // The same folder chosen from within the process, as the command line would choose it. The
    // choice is given first and then installed, so that the picker's address book opens it.
    CardletBooksSetGiven(CardletBookChoice{CardletBookKind::Vdir, folder.string()});
    CardletBooksInstall();
    // Ada comes before Grace because the picker goes by first names here; by last names Hopper
    // would stand before Lovelace.
    EXPECT_EQ(pickerNames(), (std::vector<std::string>{"Ada Lovelace", "Grace Hopper"}));

    // A change made in Cardlet to the server's contact goes back the same way, whole.
    auto again = bookstest::cardlet({"--address-book", book, "receive", "--mode", "update",
                                     bookstest::importLinkFor("Grace", "Hopper")},
                                    env);
    ASSERT_EQ(again.status, 0) << again.err;
    ASSERT_TRUE(sync());
    // The UID is still the one the other device gave, so the server's card was updated and not
    // replaced by a new one.
    EXPECT_TRUE(anyHolds(server.storedCards(), "UID:from-another-device-1"));
    EXPECT_TRUE(anyHolds(server.storedCards(), "+44 7700 900123"))
        << "the merged phone number reached the server";
}

}  // namespace
