// Saves that fail: a store that refuses, a file that may only be read, a disk whose writes fail
// from the Nth on, and a process killed in the middle of saving. Each must leave the stored book
// whole, as it was before the save or as the save meant it to be, never in between.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABSQLiteStore.h"
#include "FaultyVfs.h"
#include "ForwardingStore.h"
#include "TestSupport.h"

namespace {

// A store that passes everything to a real one but refuses writes while told to.
class RefusingStore : public ForwardingStore {
  public:
    using ForwardingStore::ForwardingStore;
    bool refuse = false;

    bool write(const ABStoreChanges& c, ABStoreWritten& ids, CFErrorRef* e) override {
        if (refuse) {
            CFErrorSet(e, kABAddressBookErrorDomain, kABStoreError, "the store said no");
            return false;
        }
        return ForwardingStore::write(c, ids, e);
    }
};

ABSQLiteStore::Options readOnly() {
    ABSQLiteStore::Options options;
    options.readOnly = true;
    return options;
}
ABSQLiteStore::Options throughFaultyVfs() {
    ABSQLiteStore::Options options;
    options.vfs = FaultyVfs::name();
    return options;
}

std::unique_ptr<ABSQLiteStore> openStore(const std::filesystem::path& path,
                                         ABSQLiteStore::Options options = {}) {
    auto store = std::make_unique<ABSQLiteStore>();
    CFErrorRef error;
    if (!store->initWithPath(path, options, &error)) {
        ADD_FAILURE() << CFErrorCopyDescription(error);
        return nullptr;
    }
    return store;
}

class AddressBookFaultTest : public ::testing::Test {
  protected:
    std::filesystem::path path() const { return dir / "AddressBook.sqlite"; }

    // Stores five people, one with every property.
    void storeBase(const std::filesystem::path& at) {
        ABAddressBookRef book = ABAddressBookCreateWithPath(at);
        ASSERT_TRUE(book);
        for (ABRecordRef p :
             {makeFullPerson("Ada"), makePerson("Alan", "Turing"), makePerson("Grace", "Hopper"),
              makePerson("Edsger", "Dijkstra"), makePerson("Barbara", "Liskov")}) {
            ASSERT_TRUE(ABAddressBookAddRecord(book, p, nullptr));
        }
        ASSERT_TRUE(ABAddressBookSave(book, nullptr));
    }
    static std::vector<std::string> baseNames() {
        return {"Lady Ada King Lovelace", "Alan Turing", "Grace Hopper", "Edsger Dijkstra",
                "Barbara Liskov"};
    }
    // Renames two, gives one a picture, removes one and adds two (one with every property).
    static void change(const ABAddressBookRef& book) {
        std::vector<ABRecordRef> people = ABAddressBookCopyArrayOfAllPeople(book);
        ASSERT_EQ(people.size(), 5u);
        ASSERT_TRUE(ABRecordSetValue(people[1], kABPersonFirstNameProperty, "Alan M.", nullptr));
        ASSERT_TRUE(ABRecordSetValue(people[0], kABPersonEmailProperty,
                                     multiValue(kABMultiStringPropertyType, {}), nullptr));
        ASSERT_TRUE(ABPersonSetImageData(people[2], gifBytes(), nullptr));
        ASSERT_TRUE(ABAddressBookRemoveRecord(book, people[3], nullptr));
        ASSERT_TRUE(ABAddressBookAddRecord(book, makeFullPerson("Augusta"), nullptr));
        ASSERT_TRUE(ABAddressBookAddRecord(book, makePerson("Margaret", "Hamilton"), nullptr));
    }
    static std::vector<std::string> changedNames() {
        return {"Lady Ada King Lovelace",     "Alan M. Turing",   "Grace Hopper", "Barbara Liskov",
                "Lady Augusta King Lovelace", "Margaret Hamilton"};
    }
    // The stored book as a fresh book object reads it.
    static std::vector<std::string> storedNames(const std::filesystem::path& at) {
        return namesOf(ABAddressBookCreateWithPath(at));
    }

    TemporaryDirectory dir;
};

}  // namespace

TEST_F(AddressBookFaultTest, ARefusedSaveKeepsTheChangesPendingAndWritesNothing) {
    storeBase(path());
    auto refusing = std::make_unique<RefusingStore>(openStore(path()));
    RefusingStore* store = refusing.get();
    ABAddressBookRef book = ABAddressBookCreateWithStore(std::move(refusing));
    change(book);
    store->refuse = true;
    CFErrorRef error;
    EXPECT_FALSE(ABAddressBookSave(book, &error));
    EXPECT_EQ(CFErrorCopyDescription(error), "the store said no");
    EXPECT_TRUE(ABAddressBookHasUnsavedChanges(book));
    EXPECT_EQ(namesOf(book), changedNames()) << "the book still holds its changes";
    EXPECT_EQ(storedNames(path()), baseNames());
    EXPECT_EQ(ABRecordGetRecordID(ABAddressBookCopyArrayOfAllPeople(book).back()),
              kABRecordInvalidID)
        << "no identifier for a record that was not stored";

    store->refuse = false;
    ASSERT_TRUE(ABAddressBookSave(book, &error)) << CFErrorCopyDescription(error);
    EXPECT_FALSE(ABAddressBookHasUnsavedChanges(book));
    EXPECT_EQ(storedNames(path()), changedNames());
}

TEST_F(AddressBookFaultTest, ASaveToAReadOnlyFileFailsAndLeavesItAsItWas) {
    storeBase(path());
    // The file mode alone does not stop root, so the store is also opened for reading only,
    // which is what SQLite does by itself for a file that the process may not write.
    ASSERT_EQ(::chmod(path().c_str(), 0444), 0);
    ABAddressBookRef book = ABAddressBookCreateWithStore(openStore(path(), readOnly()));
    ASSERT_TRUE(book);
    EXPECT_EQ(namesOf(book), baseNames());
    change(book);
    CFErrorRef error;
    EXPECT_FALSE(ABAddressBookSave(book, &error));
    const std::string description = CFErrorCopyDescription(error);
    EXPECT_NE(description.find("Could not save the address book at " + path().string()),
              std::string::npos)
        << description;
    EXPECT_NE(description.find("readonly"), std::string::npos) << description;
    EXPECT_TRUE(ABAddressBookHasUnsavedChanges(book));
    book.reset();
    ASSERT_EQ(::chmod(path().c_str(), 0600), 0);
    EXPECT_EQ(storedNames(path()), baseNames());
    EXPECT_EQ(integrityCheck(path()), "ok");
}

TEST_F(AddressBookFaultTest, WriteErrorsAtAnyPointOfASaveLeaveTheOldOrTheNewBookWhole) {
    const std::filesystem::path base = dir / "base.sqlite";
    storeBase(base);
    int failures = 0;
    bool succeeded = false;
    for (int n = 1; !succeeded && n < 500; ++n) {
        SCOPED_TRACE("failing from write " + std::to_string(n));
        const std::filesystem::path at = dir / ("try" + std::to_string(n) + ".sqlite");
        std::filesystem::copy_file(base, at);
        ABAddressBookRef book = ABAddressBookCreateWithStore(openStore(at, throughFaultyVfs()));
        ASSERT_TRUE(book);
        change(book);
        FaultyVfs::failFromWrite(n);
        CFErrorRef error;
        const bool saved = ABAddressBookSave(book, &error);
        const int writes = FaultyVfs::writesSeen();
        FaultyVfs::failFromWrite(0);
        if (saved) {
            // The fault came after the commit (or never): the new book is there.
            succeeded = writes < n;
            EXPECT_EQ(storedNames(at), changedNames());
        } else {
            ++failures;
            EXPECT_NE(CFErrorCopyDescription(error).find("I/O error"), std::string::npos)
                << CFErrorCopyDescription(error);
            EXPECT_TRUE(ABAddressBookHasUnsavedChanges(book));
            EXPECT_EQ(storedNames(at), baseNames());
            // The disk is well again: the same book saves its changes.
            ASSERT_TRUE(ABAddressBookSave(book, &error)) << CFErrorCopyDescription(error);
            EXPECT_EQ(storedNames(at), changedNames());
        }
        book.reset();
        EXPECT_EQ(integrityCheck(at), "ok");
        std::filesystem::remove(at);
    }
    EXPECT_TRUE(succeeded) << "a save with no failing write never came";
    EXPECT_GT(failures, 0);
}

TEST_F(AddressBookFaultTest, AProcessKilledWhileSavingLeavesTheOldOrTheNewBookWhole) {
    // Base: 40 people. Each save of the child below is round k: every note becomes "round k"
    // (long, so that a save spans many pages) and "Added k" joins. A whole state is therefore
    // every note the same round k, with "Added 1" to "Added k" after the base people.
    constexpr int kBase = 40;
    {
        ABAddressBookRef book = ABAddressBookCreateWithPath(path());
        ASSERT_TRUE(book);
        for (int i = 0; i < kBase; ++i) {
            ABRecordRef p = makePerson("Base", std::to_string(i));
            ASSERT_TRUE(ABRecordSetValue(p, kABPersonNoteProperty, "round 0", nullptr));
            ASSERT_TRUE(ABAddressBookAddRecord(book, p, nullptr));
        }
        ASSERT_TRUE(ABAddressBookSave(book, nullptr));
    }
    const std::string padding(3000, '.');
    auto roundOf = [&](const std::string& note) {
        return std::stoi(note.substr(
            6, note.find('|') == std::string::npos ? std::string::npos : note.find('|') - 6));
    };

    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    int lastRound = 0;
    // How long one save of the child takes on this machine, as last seen; the kill lands at a
    // random point inside a save whatever the machine's speed (a sanitizer, a loaded CI).
    auto saveTime = std::chrono::microseconds(20000);
    for (int attempt = 0; attempt < 30; ++attempt) {
        int progress[2];
        ASSERT_EQ(pipe(progress), 0);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            close(progress[0]);
            ABAddressBookRef book = ABAddressBookCreateWithPath(path());
            if (!book)
                _exit(3);
            for (;;) {
                std::vector<ABRecordRef> people = ABAddressBookCopyArrayOfAllPeople(book);
                const Value note = ABRecordCopyValue(people.front(), kABPersonNoteProperty);
                const int k = roundOf(std::string(*note.asText())) + 1;
                const std::string next = "round " + std::to_string(k) + "|" + padding;
                for (const ABRecordRef& p : people) {
                    if (!ABRecordSetValue(p, kABPersonNoteProperty, next, nullptr))
                        _exit(4);
                }
                ABRecordRef added = makePerson("Added", std::to_string(k));
                if (!ABRecordSetValue(added, kABPersonNoteProperty, next, nullptr))
                    _exit(4);
                if (!ABAddressBookAddRecord(book, added, nullptr))
                    _exit(4);
                if (!ABAddressBookSave(book, nullptr))
                    _exit(5);
                if (write(progress[1], "s", 1) != 1)
                    _exit(6);  // one byte per completed save
            }
        }
        close(progress[1]);
        // Whatever assertion fails below, the child must not go on saving as an orphan.
        struct Reaper {
            pid_t pid;
            ~Reaper() {
                if (pid > 0 && ::kill(pid, SIGKILL) == 0)
                    waitpid(pid, nullptr, 0);
            }
        } reaper{child};
        // Let the child complete 0 to 2 saves, then kill it somewhere inside the next one.
        const int saves = std::uniform_int_distribution<int>(0, 2)(random);
        auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < saves; ++i) {
            pollfd wait = {progress[0], POLLIN, 0};
            char byte;
            ASSERT_EQ(poll(&wait, 1, 60000), 1) << "the child made no progress for a minute";
            ASSERT_EQ(read(progress[0], &byte, 1), 1) << "the child ended before saving";
            const auto now = std::chrono::steady_clock::now();
            saveTime = std::chrono::duration_cast<std::chrono::microseconds>(now - started);
            started = now;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(
            std::uniform_int_distribution<int64_t>(0, saveTime.count() * 5 / 4)(random)));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        close(progress[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        reaper.pid = 0;
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself, status " << status;

        ASSERT_EQ(integrityCheck(path()), "ok") << "after kill " << attempt;
        ABAddressBookRef book = ABAddressBookCreateWithPath(path());
        ASSERT_TRUE(book);
        const std::vector<ABRecordRef> people = ABAddressBookCopyArrayOfAllPeople(book);
        ASSERT_GE(people.size(), static_cast<size_t>(kBase));
        const int k = static_cast<int>(people.size()) - kBase;
        ASSERT_GE(k, lastRound) << "a saved round went missing";
        for (size_t i = 0; i < people.size(); ++i) {
            const Value note = ABRecordCopyValue(people[i], kABPersonNoteProperty);
            ASSERT_TRUE(note.asText()) << "person " << i;
            ASSERT_EQ(roundOf(std::string(*note.asText())), k)
                << "person " << i << " is from another save";
            const std::string expected =
                i < kBase ? "Base " + std::to_string(i) : "Added " + std::to_string(i - kBase + 1);
            ASSERT_EQ(ABRecordCopyCompositeName(people[i]), expected);
        }
        lastRound = k;
    }
    EXPECT_GT(lastRound, 0) << "no save ever completed before a kill";
}
