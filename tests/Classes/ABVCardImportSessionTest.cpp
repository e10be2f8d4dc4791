// An import into the SQLite book is written batch by batch in one write session, so that a large
// file is never held whole. It must stay all or nothing (a failure in a later batch, or a kill,
// leaves the book as it was, with the batches before it unwritten too), and another writer
// meanwhile must wait or be refused, never lose a detail nor be lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <thread>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABSQLiteStore.h"
#include "Classes/ABVCardImporter.h"
#include "Foundation/TemporaryDirectory.h"
#include "VCardTestSupport.h"

using namespace vcardtest;

namespace {

// Three batches of the importer's 1,024 cards.
constexpr int kCards = 2500;
const std::string kStoredName = "Given7 Family7";

ABVCardFile fileOf(int cards) {
    const ABVCardMapper mapper;
    std::string text;
    for (int i = 0; i < cards; ++i)
        text += mapper.cardFromPerson(plainPerson(i));
    ABVCardFile file;
    std::string why;
    EXPECT_TRUE(file.initWithData(text, &why)) << why;
    return file;
}

// Every stored person, by name, as a book of its own reads it.
std::map<std::string, std::string> storedBook(const std::filesystem::path& path) {
    ABAddressBookRef book = ABAddressBookCreateWithPath(path);
    std::map<std::string, std::string> people;
    if (!book)
        return people;
    for (const ABRecordRef& person : ABAddressBookCopyArrayOfAllPeople(book, nullptr))
        people[ABRecordCopyCompositeName(person).value_or("")] += describePerson(person);
    return people;
}

// A stored contact that the file's card of its name adds details to (and so updates).
void storeOneContact(const std::filesystem::path& path) {
    ABAddressBookRef book = ABAddressBookCreateWithPath(path);
    ASSERT_TRUE(book);
    ABRecordRef person = ABPersonCreate();
    ASSERT_TRUE(ABRecordSetValue(person, kABPersonFirstNameProperty, "Given7", nullptr));
    ASSERT_TRUE(ABRecordSetValue(person, kABPersonLastNameProperty, "Family7", nullptr));
    ASSERT_TRUE(ABRecordSetValue(person, kABPersonJobTitleProperty, "Stored", nullptr));
    ASSERT_TRUE(ABAddressBookAddRecord(book, person, nullptr));
    ASSERT_TRUE(ABAddressBookSave(book, nullptr));
}

void executeSQL(const std::filesystem::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

ABAddressBookRef bookWithBusyTimeout(const std::filesystem::path& path,
                                     std::chrono::milliseconds timeout) {
    auto store = std::make_unique<ABSQLiteStore>();
    ABSQLiteStore::Options options;
    options.busyTimeout = timeout;
    if (!store->initWithPath(path, options, nullptr))
        return nullptr;
    return ABAddressBookCreateWithStore(std::move(store));
}

class ImportSession : public ::testing::Test {
  protected:
    void SetUp() override {
        storeOneContact(path);
        before = storedBook(path);
        ASSERT_EQ(before.size(), 1u);
        book = ABAddressBookCreateWithPath(path);
        ASSERT_TRUE(book);
        ASSERT_TRUE(importer.initWithAddressBook(book, ABPersonMergeMode::MissingDetailsOnly));
    }
    TemporaryDirectory directory;
    const std::filesystem::path path = directory / "AddressBook.sqlite";
    const ABVCardFile file = fileOf(kCards);
    std::map<std::string, std::string> before;
    ABAddressBookRef book;
    ABVCardImporter importer;
    ABVCardImportSummary summary;
    std::string error;
};

TEST_F(ImportSession, AFailureInALaterBatchWritesNothingOfTheEarlierOnes) {
    // The store itself refuses a card of the third batch, after two have been written.
    executeSQL(path,
               "CREATE TRIGGER refuse BEFORE INSERT ON person "
               "WHEN NEW.composite_name = 'Given2200 Family2200' "
               "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    EXPECT_FALSE(importer.importAndSave(file, summary, &error));
    EXPECT_EQ(error.rfind("the address book could not be saved: ", 0), 0u) << error;
    EXPECT_EQ(storedBook(path), before);
    // Nor does the importer's book hand out what it had merged.
    EXPECT_EQ(ABAddressBookGetPersonCount(book), 1);
    const ABRecordRef stored = ABAddressBookCopyFirstPersonWithCompositeName(book, kStoredName);
    ASSERT_TRUE(stored);
    EXPECT_EQ(describePerson(stored), before.at(kStoredName));

    // The session is over: the same importer imports the whole file once the store takes it.
    executeSQL(path, "DROP TRIGGER refuse");
    ASSERT_TRUE(importer.importAndSave(file, summary, &error)) << error;
    EXPECT_EQ(summary.description(), "2499 added, 1 updated");
    const auto after = storedBook(path);
    EXPECT_EQ(after.size(), static_cast<size_t>(kCards));
    EXPECT_NE(after.at(kStoredName).find("Stored"), std::string::npos);
    EXPECT_NE(after.at(kStoredName).find("given7@work.example"), std::string::npos);
}

TEST_F(ImportSession, AnImportKilledAfterWritingBatchesLeavesTheOldBook) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        ABAddressBookRef own = ABAddressBookCreateWithPath(path);
        ABVCardImporter importing;
        ABVCardImportSummary result;
        std::string why;
        if (!own || !importing.initWithAddressBook(own, ABPersonMergeMode::MissingDetailsOnly))
            _exit(2);
        const auto progress = [&](size_t done, size_t) {
            if (done != 2100)
                return;
            // Two batches are in the store's open transaction now.
            (void)!write(ready[1], "x", 1);
            for (;;)
                pause();
        };
        (void)importing.importAndSave(file, result, &why, progress);
        _exit(3);
    }
    close(ready[1]);
    char byte = 0;
    const ssize_t got = read(ready[0], &byte, 1);
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, 1) << "the importing process ended before writing two batches";
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(storedBook(path), before);
    // And its lock went with it.
    ASSERT_TRUE(importer.importAndSave(file, summary, &error)) << error;
    EXPECT_EQ(storedBook(path).size(), static_cast<size_t>(kCards));
}

// Another program has read the stored contact and notes something on it while the import runs.
struct OtherWriter {
    ABAddressBookRef book;
    ABRecordRef person;
    void read(const std::filesystem::path& path, std::chrono::milliseconds busyTimeout) {
        book = bookWithBusyTimeout(path, busyTimeout);
        ASSERT_TRUE(book);
        person = ABAddressBookCopyFirstPersonWithCompositeName(book, kStoredName);
        ASSERT_TRUE(person);
        ASSERT_TRUE(ABRecordSetValue(person, kABPersonNoteProperty, "Noted meanwhile", nullptr));
    }
    // After a refusal for staleness: what a careful writer does, read again and redo.
    bool redo() {
        ABAddressBookRevert(book);
        person = ABAddressBookCopyFirstPersonWithCompositeName(book, kStoredName);
        return person &&
               ABRecordSetValue(person, kABPersonNoteProperty, "Noted meanwhile", nullptr) &&
               ABAddressBookSave(book, nullptr);
    }
};

void expectBothWritersDetails(const std::filesystem::path& path) {
    const auto after = storedBook(path);
    ASSERT_EQ(after.size(), static_cast<size_t>(kCards));
    const std::string& merged = after.at(kStoredName);
    EXPECT_NE(merged.find("Stored"), std::string::npos) << merged;
    EXPECT_NE(merged.find("given7@work.example"), std::string::npos) << merged;  // the import's
    EXPECT_NE(merged.find("Noted meanwhile"), std::string::npos) << merged;      // the other's
}

TEST_F(ImportSession, AWriterMeanwhileIsRefusedCleanlyAndLosesNothing) {
    OtherWriter other;
    other.read(path, std::chrono::milliseconds(50));
    bool savedMeanwhile = true;
    CFIndex refusedWith = 0;
    const auto progress = [&](size_t done, size_t) {
        if (done != 1500)
            return;
        CFErrorRef failure;
        savedMeanwhile = ABAddressBookSave(other.book, &failure);
        if (failure)
            refusedWith = failure->code();
    };
    ASSERT_TRUE(importer.importAndSave(file, summary, &error, progress)) << error;
    EXPECT_FALSE(savedMeanwhile);
    EXPECT_EQ(refusedWith, kABStoreError);  // the book is busy, not changed under it
    // Now the import has changed the contact since the other read it: refused again, as stale.
    CFErrorRef failure;
    EXPECT_FALSE(ABAddressBookSave(other.book, &failure));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), kABConflictError);
    ASSERT_TRUE(other.redo());
    expectBothWritersDetails(path);
}

TEST_F(ImportSession, AWriterMeanwhileWaitsForTheCommitAndIsToldItsReadIsStale) {
    OtherWriter other;
    other.read(path, std::chrono::milliseconds(120000));
    std::thread writer;
    bool saved = true;
    CFIndex refusedWith = 0;
    const auto progress = [&](size_t done, size_t) {
        if (done != 1500)
            return;
        // It waits for the lock the import holds, however long, and then checks what it read.
        writer = std::thread([&] {
            CFErrorRef failure;
            saved = ABAddressBookSave(other.book, &failure);
            if (failure)
                refusedWith = failure->code();
        });
    };
    const bool imported = importer.importAndSave(file, summary, &error, progress);
    ASSERT_TRUE(writer.joinable());
    writer.join();
    ASSERT_TRUE(imported) << error;
    EXPECT_FALSE(saved);
    EXPECT_EQ(refusedWith, kABConflictError);
    ASSERT_TRUE(other.redo());
    expectBothWritersDetails(path);
}

TEST(ABAddressBookWriteSession, IsRefusedOverUnsavedChangesAndWhereTheStoreHasNone) {
    TemporaryDirectory directory;
    ABAddressBookRef book = ABAddressBookCreateWithPath(directory / "AddressBook.sqlite");
    ASSERT_TRUE(book);
    ASSERT_TRUE(ABAddressBookAddRecord(book, plainPerson(1), nullptr));
    CFErrorRef failure;
    EXPECT_FALSE(ABAddressBookBeginWriteSession(book, &failure));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), kABStoreError);
    ASSERT_TRUE(ABAddressBookSave(book, nullptr));

    // A session ends with its commit; a save in no session is refused, not written apart.
    ASSERT_TRUE(ABAddressBookBeginWriteSession(book, &failure));
    ASSERT_TRUE(ABAddressBookAddRecord(book, plainPerson(2), nullptr));
    ABAddressBookAddedIDs added;
    ASSERT_TRUE(ABAddressBookSaveInSession(book, &added, &failure));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_NE(added[0].second, kABRecordInvalidID);
    ASSERT_TRUE(ABAddressBookCommitWriteSession(book, &failure));
    EXPECT_FALSE(ABAddressBookSaveInSession(book, nullptr, &failure));
    EXPECT_EQ(ABAddressBookGetPersonCount(book), 2);
    EXPECT_EQ(storedBook(directory / "AddressBook.sqlite").size(), 2u);
}

}  // namespace
