// The desktop's address book through Evolution Data Server, on a private session: what only this
// store does (live changes, pictures the server keeps as files, the default book, a server that
// does not answer).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "AddressBook/ABDefaultStore.h"
#include "AddressBook/ABRecordInternal.h"
#include "Books/BooksTestSupport.h"
#include "Books/EDSSession.h"
#include "Books/StoreBackends.h"
#include "Classes/ABStoredCard.h"
#include "Classes/CardletEDS.h"
#include "Classes/ContactFixtures.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/TemporaryDirectory.h"

namespace {

// Each test gets a new, empty book under its own UID, while the session behind it is started once
// and shared by the whole process. A fatal failure or skip in SetUp keeps the test body from
// running, so the bodies can rely on uid_ naming a listed book.
class EDSStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!edstest::startPrivateSession(&why))
            GTEST_SKIP() << why;
        uid_ = edstest::newLocalSource("Friends");
        ASSERT_FALSE(uid_.empty());
    }
    // Opens a further store on the same book at each call, so a test can read back through a store
    // that did not do the writing. A failure is recorded here, but null is still returned, hence
    // the ASSERT_TRUE(store) in callers that go on to use it.
    std::unique_ptr<ABStore> open() {
        CFErrorRef error;
        auto store = CardletEDSOpenStore(uid_, &error);
        EXPECT_TRUE(store) << CFErrorCopyDescription(error);
        return store;
    }

    std::string uid_;
};

TEST_F(EDSStoreTest, AContactAnotherProgramAddsIsAnnouncedAndFound) {
    auto store = open();
    ASSERT_TRUE(store);
    // The book was made in SetUp, so it must start empty; the person found at the end can then
    // only have come from the other program.
    ASSERT_TRUE(loadAll(*store).empty());
    struct Observer : NSObject {};
    auto observer = std::make_shared<Observer>();
    int announced = 0;
    NSNotificationCenter::defaultCenter()->addObserver(
        observer, [&](const NSNotificationRef&) { ++announced; },
        kABAddressBookExternalChangeNotification, nullptr);
    // The receiving program is a separate process that names the same book by UID, so this store
    // can learn of the contact only through the server.
    auto received = bookstest::cardlet(
        {"--address-book", "eds:" + uid_, "receive", bookstest::importLinkFor("Ada", "Lovelace")},
        bookstest::inheritedEnvironment());
    ASSERT_EQ(received.status, 0) << received.err;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Each turn lets the main run loop deliver what is pending, then sleeps 20 ms. The loop ends
    // at the first announcement; the 60 seconds are used up only when none comes.
    while (announced == 0 && std::chrono::steady_clock::now() < deadline) {
        NSRunLoop::mainRunLoop().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The callback holds a reference to the local counter, so it has to be gone before the test
    // returns.
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    EXPECT_GT(announced, 0) << "no change notification from the book view";
    std::optional<ABStoredPerson> found;
    // The predicate accepts every identifier, so the name alone decides the match.
    ASSERT_TRUE(store->findFirstWithCompositeName(
        "Ada Lovelace", [](ABRecordID) { return true; }, found, nullptr));
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->data.uid.empty());
}

TEST_F(EDSStoreTest, APictureTheServerKeepsAsAFileComesBackInline) {
    auto store = open();
    ASSERT_TRUE(store);
    ABPersonData person;
    person.values[kABPersonFirstNameProperty] = Value("Grace");
    person.image = fixtures::tinyPng();
    ABStoreChanges changes;
    changes.added = {person};
    ABStoreWritten written;
    CFErrorRef error;
    ASSERT_TRUE(store->write(changes, written, &error)) << CFErrorCopyDescription(error);
    // The local backend wrote the picture into its own folder and keeps a file: URI.
    const auto photos =
        edstest::sessionRoot() / "data" / "evolution" / "addressbook" / uid_ / "photos";
    ASSERT_TRUE(std::filesystem::exists(photos)) << photos;
    EXPECT_FALSE(std::filesystem::is_empty(photos));
    // A second store reads the book afresh, so the picture has to come back from the server and
    // not from anything the writing store still holds.
    const auto all = loadAll(*open());
    ASSERT_EQ(all.size(), 1u);
    ASSERT_TRUE(all[0].data.image);
    // Compares the bytes, not just the presence: the file the server made must be turned back into
    // the same inline data.
    EXPECT_EQ(*all[0].data.image, *person.image);
}

TEST_F(EDSStoreTest, APictureFileOutsideTheServersFoldersIsNotRead) {
    TemporaryDirectory elsewhere;
    {
        // The file holds a real PNG, so a missing image later cannot be put down to unreadable
        // picture data. The inner scope closes the stream, which puts the bytes on disk before the
        // card is read.
        std::ofstream out(elsewhere / "secret.png", std::ios::binary);
        const NSData png = fixtures::tinyPng();
        out.write(reinterpret_cast<const char*>(png.bytes()), png.length());
    }
    std::string why;
    // A card as a server could hand it over, pointing at a file of this machine.
    ABPersonData person;
    person.values[kABPersonFirstNameProperty] = Value("Mallory");
    std::string card = ABStoredCardWrite(person, {});
    // The line goes in just before the last END:VCARD and brings its own CRLF, so the card stays
    // well formed and reading it must succeed; only the picture is to be left out.
    card.insert(card.rfind("END:VCARD"),
                "PHOTO;VALUE=uri:file://" + (elsewhere / "secret.png").string() + "\r\n");
    ABPersonData fromCard;
    ASSERT_TRUE(ABStoredCardRead(card, fromCard, &why)) << why;
    EXPECT_FALSE(fromCard.image) << "a card's file: picture is not read";
}

TEST_F(EDSStoreTest, TheDesktopsDefaultBookIsTheDefaultChoice) {
    std::vector<std::string> env = bookstest::inheritedEnvironment();
    auto books = bookstest::cardlet({"books"}, env);
    ASSERT_EQ(books.status, 0) << books.err;
    // The star marks the book in use when none is chosen; the test's own book, checked next, is
    // listed with two spaces instead.
    EXPECT_NE(books.out.find("* eds:system-address-book\tPersonal\tlocal, desktop default"),
              std::string::npos)
        << books.out;
    EXPECT_NE(books.out.find("  eds:" + uid_ + "\tFriends\tlocal"), std::string::npos) << books.out;
    EXPECT_NE(books.out.find("in use: eds: the desktop's default address book, \"Personal\""),
              std::string::npos)
        << books.out;
    // A contact received without choosing goes there, not into Cardlet's own book.
    auto received =
        bookstest::cardlet({"receive", bookstest::importLinkFor("Alan", "Turing")}, env);
    ASSERT_EQ(received.status, 0) << received.err;
    // Looks for one whole line, so other contacts in this book, which the session's tests share,
    // do not disturb the check.
    auto listed =
        bookstest::cardlet({"--address-book", "eds:system-address-book", "contacts"}, env);
    EXPECT_NE(listed.out.find("\tAlan Turing\n"), std::string::npos) << listed.out;
    // The session root's data folder is XDG_DATA_HOME, so this is where a fallback to Cardlet's
    // own book would have left its database.
    EXPECT_FALSE(std::filesystem::exists(edstest::sessionRoot() / "data" / "cardlet" /
                                         "AddressBook.sqlite"));
}

TEST_F(EDSStoreTest, AnUnknownSourceIsRefusedWithItsName) {
    // The private session is running here, so the refusal must be about the unknown UID and not
    // about a server that does not answer.
    auto run = bookstest::cardlet({"--address-book", "eds:no-such-book", "contacts"},
                                  bookstest::inheritedEnvironment());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("The address book eds:no-such-book cannot be opened: there is no "
                           "address book no-such-book"),
              std::string::npos)
        << run.err;
}

// Without a private session of its own: a bus address where nothing listens.
TEST(EDSNotAnswering, AChosenDesktopBookFailsClearlyAndTheDefaultFallsBack) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "Evolution Data Server is left out of ThreadSanitizer runs (see EDSSession)";
#endif
    TemporaryDirectory root;
    // The socket path lies in a fresh temporary folder where nothing creates it, so connecting to
    // the bus fails whatever session the machine has.
    const auto env = bookstest::privateEnvironment(
        root.path(), {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (root / "no-bus").string()});
    const std::string link = bookstest::importLinkFor("Ada", "Lovelace");
    // A book asked for by name must not be swapped for another: the command ends with status 1 and
    // the contact is stored nowhere.
    auto chosen = bookstest::cardlet({"--address-book", "eds", "receive", link}, env);
    EXPECT_EQ(chosen.status, 1);
    EXPECT_NE(chosen.err.find("The address book eds cannot be opened: Evolution Data Server does "
                              "not answer on the session bus"),
              std::string::npos)
        << chosen.err;
    EXPECT_FALSE(std::filesystem::exists(root / "data" / "cardlet" / "AddressBook.sqlite"))
        << "nothing went into another book instead";
    // With no book named, the same dead bus is no error: the status is 0 and the output gives the
    // reason for using the SQLite book.
    auto books = bookstest::cardlet({"books"}, env);
    EXPECT_EQ(books.status, 0) << books.err;
    EXPECT_NE(books.out.find("in use: sqlite: Cardlet's own book: Evolution Data Server does not "
                             "answer"),
              std::string::npos)
        << books.out;
}

}  // namespace
