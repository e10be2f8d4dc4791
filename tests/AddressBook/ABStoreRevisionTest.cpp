// Revisions and checked writes: a save over a contact that someone else changed, deleted or
// whose name someone else took is refused whole; revisions and UIDs handed out and kept; an older
// book upgraded; and two writers on one file that retry never lose each other's changes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>
#include <thread>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABSQLiteStore.h"
#include "TestSupport.h"

namespace {

// Gives each test a temporary directory of its own and helpers that work on one file in it. Every
// call to open makes another book on that file, so two calls in one test stand for two programs
// that share a book, each with its own view of the contacts and their revisions.
class StoreRevisionTest : public ::testing::Test {
  protected:
    // Worked out afresh on each call, so a test that assigns a new name to file moves all the
    // helpers to a new book.
    std::filesystem::path path() const { return dir / file; }
    // Uses EXPECT because the ASSERT macros return without a value and cannot be used in a
    // function that returns one. After a failure the caller gets the null book.
    ABAddressBookRef open() {
        CFErrorRef error;
        ABAddressBookRef book = ABAddressBookCreateWithPath(path(), &error);
        EXPECT_TRUE(book) << CFErrorCopyDescription(error);
        return book;
    }
    std::unique_ptr<ABSQLiteStore> openStore() {
        auto store = std::make_unique<ABSQLiteStore>();
        CFErrorRef error;
        EXPECT_TRUE(store->initWithPath(path(), {}, &error)) << CFErrorCopyDescription(error);
        return store;
    }
    // Fills the file through a book of its own, so the books a test opens later start from saved
    // contacts. A failed ASSERT in here leaves only this helper, not the test that called it.
    void store(std::initializer_list<ABRecordRef> people) {
        ABAddressBookRef book = open();
        for (const ABRecordRef& p : people)
            ASSERT_TRUE(ABAddressBookAddRecord(book, p, nullptr));
        CFErrorRef error;
        ASSERT_TRUE(ABAddressBookSave(book, &error)) << CFErrorCopyDescription(error);
    }
    // Answers an empty Value when nobody has that name, so a deleted contact can be compared like
    // any other.
    static Value noteOf(const ABAddressBookRef& book, const std::string& name) {
        ABRecordRef person = ABAddressBookCopyFirstPersonWithCompositeName(book, name);
        return person ? ABRecordCopyValue(person, kABPersonNoteProperty) : Value();
    }

    TemporaryDirectory dir;
    std::string file = "AddressBook.sqlite";
};

// What another book does between this book's read and its save, and what the save must answer.
struct Interleaving {
    // Serves as the trace text and also as the name of the case's file, so it must differ from
    // case to case.
    const char* what;
    // Only makes the change; the test itself saves the other book afterwards.
    std::function<void(const ABAddressBookRef& other)> meanwhile;
    // The change of this book, given its record of Ada read before the other book wrote.
    std::function<bool(const ABAddressBookRef& book, const ABRecordRef& ada)> change;
    int64_t expectedCode;  // 0: the save succeeds
};

TEST_F(StoreRevisionTest, ASaveOverSomeoneElsesChangeIsRefusedWhole) {
    // Looks Ada up in the book it is given, so each book changes its own record of her and not one
    // shared between them.
    auto readAda = [](const ABAddressBookRef& book) {
        return ABAddressBookCopyFirstPersonWithCompositeName(book, "Ada Lovelace");
    };
    // The first three cases clash with what this book had read or expected, and must be refused.
    // The last two do not: adding a second contact of the same name is allowed when nobody asked
    // for the name to be free, and a change to Alan does not touch Ada's revision.
    const std::vector<Interleaving> cases = {
        {"the contact was changed and saved",
         [&](const ABAddressBookRef& other) {
             ASSERT_TRUE(
                 ABRecordSetValue(readAda(other), kABPersonNoteProperty, "theirs", nullptr));
         },
         [](const ABAddressBookRef&, const ABRecordRef& ada) {
             return ABRecordSetValue(ada, kABPersonNoteProperty, "mine", nullptr);
         },
         kABConflictError},
        {"the contact was deleted",
         [&](const ABAddressBookRef& other) {
             ASSERT_TRUE(ABAddressBookRemoveRecord(other, readAda(other), nullptr));
         },
         [](const ABAddressBookRef&, const ABRecordRef& ada) {
             return ABRecordSetValue(ada, kABPersonNoteProperty, "mine", nullptr);
         },
         kABConflictError},
        {"a contact of the name expected free was added",
         [](const ABAddressBookRef& other) {
             ASSERT_TRUE(ABAddressBookAddRecord(other, makePerson("Grace", "Hopper"), nullptr));
         },
         [](const ABAddressBookRef& book, const ABRecordRef&) {
             // This call carries the condition that no Grace Hopper exists when the save happens.
             // She is absent at this book's read and present by its save, which is the clash. The
             // plain add in the next case sets no such condition.
             return ABAddressBookAddRecordExpectingNameFree(book, makePerson("Grace", "Hopper"),
                                                            nullptr);
         },
         kABConflictError},
        {"a contact of a name added plainly was added (a second one was asked for)",
         [](const ABAddressBookRef& other) {
             ASSERT_TRUE(ABAddressBookAddRecord(other, makePerson("Grace", "Hopper"), nullptr));
         },
         [](const ABAddressBookRef& book, const ABRecordRef&) {
             return ABAddressBookAddRecord(book, makePerson("Grace", "Hopper"), nullptr);
         },
         0},
        {"another contact was changed",
         [](const ABAddressBookRef& other) {
             ABRecordRef alan = ABAddressBookCopyFirstPersonWithCompositeName(other, "Alan Turing");
             ASSERT_TRUE(ABRecordSetValue(alan, kABPersonNoteProperty, "theirs", nullptr));
         },
         [](const ABAddressBookRef&, const ABRecordRef& ada) {
             return ABRecordSetValue(ada, kABPersonNoteProperty, "mine", nullptr);
         },
         0},
    };
    for (const Interleaving& c : cases) {
        SCOPED_TRACE(c.what);
        // A new file for each case, so that contacts left by one case cannot take part in the
        // next.
        file = std::string(c.what) + ".sqlite";
        store({makePerson("Ada", "Lovelace"), makePerson("Alan", "Turing")});
        ABAddressBookRef book = open();
        // Must be read before the other book saves: this record then carries the old revision.
        // Read afterwards, it would carry the new one and there would be nothing to refuse.
        const ABRecordRef ada = readAda(book);
        ASSERT_TRUE(ada);
        ABAddressBookRef other = open();
        c.meanwhile(other);
        CFErrorRef error;
        ASSERT_TRUE(ABAddressBookSave(other, &error)) << CFErrorCopyDescription(error);
        // Taken after the other save and before this book's own, and through newly opened books,
        // so the comparison below is with what the file holds and not with changes kept in memory.
        const std::vector<std::string> before = namesOf(open());
        const Value noteBefore = noteOf(open(), "Ada Lovelace");

        // Nothing is checked against the file yet; the clash comes to light in the save.
        ASSERT_TRUE(c.change(book, ada));
        // Something else in the same save, which must not be written either when it is refused.
        ASSERT_TRUE(ABAddressBookAddRecord(book, makePerson("Bystander", "Also"), nullptr));
        const bool saved = ABAddressBookSave(book, &error);
        if (c.expectedCode == 0) {
            EXPECT_TRUE(saved) << CFErrorCopyDescription(error);
            continue;
        }
        ASSERT_FALSE(saved);
        EXPECT_EQ(error->code(), c.expectedCode) << CFErrorCopyDescription(error);
        // A save written in part would show here as an extra "Bystander Also".
        EXPECT_EQ(namesOf(open()), before) << "nothing of the refused save was written";
        // "theirs" in the first case. In the deletion case both sides are empty, which shows that
        // the refused save did not bring Ada back with a note.
        EXPECT_EQ(noteOf(open(), "Ada Lovelace"), noteBefore) << "the other change survives";
        // A refusal must not discard the user's edits; the caller decides whether to revert them.
        EXPECT_TRUE(ABAddressBookHasUnsavedChanges(book)) << "the changes stay held";
    }
}

// Each save gives the contacts it writes new revisions, and the book has to take them over into
// the records it holds. If it kept the old ones, its second save would be refused as a clash with
// its own first one.
TEST_F(StoreRevisionTest, ABookKeepsTheRevisionsItWroteSoItsNextSaveIsNotRefused) {
    store({makePerson("Ada", "Lovelace")});
    ABAddressBookRef book = open();
    ABRecordRef ada = ABAddressBookCopyFirstPersonWithCompositeName(book, "Ada Lovelace");
    ABRecordRef grace = makePerson("Grace", "Hopper");
    // Grace is an addition in the first round and an update in the next two. The demand for a free
    // name must end with the save that adds her, or her own stored contact would break it.
    ASSERT_TRUE(ABAddressBookAddRecordExpectingNameFree(book, grace, nullptr));
    for (const char* note : {"one", "two", "three"}) {
        ASSERT_TRUE(ABRecordSetValue(ada, kABPersonNoteProperty, note, nullptr));
        ASSERT_TRUE(ABRecordSetValue(grace, kABPersonNoteProperty, note, nullptr));
        CFErrorRef error;
        ASSERT_TRUE(ABAddressBookSave(book, &error))
            << note << ": " << CFErrorCopyDescription(error);
    }
    EXPECT_EQ(noteOf(open(), "Grace Hopper"), Value("three"));

    // A revert after someone else's save reads the new revision too.
    ABAddressBookRef other = open();
    // Moves Ada's stored revision past the one that the first book took from its third save.
    ASSERT_TRUE(
        ABRecordSetValue(ABAddressBookCopyFirstPersonWithCompositeName(other, "Ada Lovelace"),
                         kABPersonNoteProperty, "theirs", nullptr));
    ASSERT_TRUE(ABAddressBookSave(other, nullptr));
    ASSERT_TRUE(ABRecordSetValue(ada, kABPersonNoteProperty, "stale", nullptr));
    CFErrorRef error;
    ASSERT_FALSE(ABAddressBookSave(book, &error));
    // Drops "stale" and reads Ada again, name, note and revision. The reference held since the
    // start stays usable: it now shows "theirs", and the next change made through it can be saved.
    ABAddressBookRevert(book);
    EXPECT_EQ(ABRecordCopyValue(ada, kABPersonNoteProperty), Value("theirs"));
    ASSERT_TRUE(ABRecordSetValue(ada, kABPersonNoteProperty, "afresh", nullptr));
    EXPECT_TRUE(ABAddressBookSave(book, &error)) << CFErrorCopyDescription(error);
}

// Works on the store directly, without a book, to see exactly what a write reports back. The
// results are lists parallel to the request: entry i of the added UIDs, identifiers and revisions
// belongs to the i-th added contact.
TEST_F(StoreRevisionTest, TheStoreHandsOutRevisionsAndKeepsEachContactsUID) {
    auto store = openStore();
    ABStoreChanges changes;
    ABPersonData given, none;
    given.uid = "urn:uuid:given";
    changes.added = {given, none};
    ABStoreWritten written;
    CFErrorRef error;
    ASSERT_TRUE(store->write(changes, written, &error)) << CFErrorCopyDescription(error);
    ASSERT_EQ(written.addedUIDs.size(), 2u);
    EXPECT_EQ(written.addedUIDs[0], "urn:uuid:given");
    // The form of a random (version 4) UUID in lower case: the third group starts with 4 and the
    // fourth with 8, 9, a or b.
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(written.addedUIDs[1], uuid)) << written.addedUIDs[1];

    std::optional<ABStoredPerson> stored;
    ASSERT_TRUE(store->loadPerson(written.addedIDs[1], stored, &error));
    ASSERT_TRUE(stored);
    // The revision reported by the write must be the one a later read gives, since callers use it
    // for their next checked write without reading again.
    EXPECT_EQ(stored->revision, written.addedRevisions[1]);
    EXPECT_EQ(stored->data.uid, written.addedUIDs[1]);

    // An update without a UID keeps the stored one and gets a new revision.
    ABStoredPerson update = *stored;
    // An empty UID in an update means that the stored one stays, not that it is to be erased.
    update.data.uid.clear();
    ABStoreChanges second;
    second.updated = {update};
    ASSERT_TRUE(store->write(second, written, &error)) << CFErrorCopyDescription(error);
    ASSERT_EQ(written.updatedRevisions.size(), 1u);
    EXPECT_NE(written.updatedRevisions[0], stored->revision);
    std::optional<ABStoredPerson> again;
    ASSERT_TRUE(store->loadPerson(update.id, again, &error));
    EXPECT_EQ(again->data.uid, stored->data.uid);
    EXPECT_EQ(again->revision, written.updatedRevisions[0]);

    // The revision read first is stale now.
    EXPECT_FALSE(store->write(second, written, &error));
    EXPECT_EQ(error->code(), kABConflictError);
    // The same result object still held one revision from the write before. A refused write has to
    // empty it, or the caller could take that old value for a new one.
    EXPECT_TRUE(written.updatedRevisions.empty());
}

// The tables are made with plain SQL because the test needs a file in the old form. Its person
// table has no column for a UID or a revision, so the upgrade has to supply both for contacts that
// already exist.
TEST_F(StoreRevisionTest, ABookOfTheFirstSchemaIsUpgradedWhenOpened) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    const char* v1 = R"sql(
        CREATE TABLE person (id INTEGER PRIMARY KEY AUTOINCREMENT, composite_name TEXT,
            multi_values INTEGER NOT NULL DEFAULT 0, kind INTEGER, first_name TEXT,
            last_name TEXT, middle_name TEXT, prefix TEXT, suffix TEXT, nickname TEXT,
            first_name_phonetic TEXT, last_name_phonetic TEXT, middle_name_phonetic TEXT,
            organization TEXT, job_title TEXT, department TEXT, note TEXT, birthday REAL);
        CREATE INDEX person_by_composite_name ON person (composite_name);
        CREATE TABLE person_image (person_id INTEGER PRIMARY KEY REFERENCES person (id)
            ON DELETE CASCADE, data BLOB NOT NULL);
        CREATE TABLE multi_value_entry (id INTEGER PRIMARY KEY, person_id INTEGER NOT NULL
            REFERENCES person (id) ON DELETE CASCADE, property INTEGER NOT NULL,
            position INTEGER NOT NULL, label TEXT, text_value TEXT, date_value REAL,
            UNIQUE (person_id, property, position));
        CREATE TABLE multi_value_entry_key (entry_id INTEGER NOT NULL REFERENCES
            multi_value_entry (id) ON DELETE CASCADE, key TEXT NOT NULL, value TEXT NOT NULL,
            PRIMARY KEY (entry_id, key)) WITHOUT ROWID;
        INSERT INTO person (composite_name, first_name, last_name) VALUES
            ('Ada Lovelace', 'Ada', 'Lovelace'), ('Alan Turing', 'Alan', 'Turing');
        PRAGMA user_version = 1;
    )sql";
    ASSERT_EQ(sqlite3_exec(db, v1, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // Closed before the store opens the file, so that no second connection is around during the
    // upgrade.
    sqlite3_close(db);

    auto store = openStore();
    std::vector<ABStoredPerson> people;
    CFErrorRef error;
    ASSERT_TRUE(store->loadPeople(people, &error)) << CFErrorCopyDescription(error);
    ASSERT_EQ(people.size(), 2u);
    EXPECT_EQ(ABCompositeNameOf(people[0].data), "Ada Lovelace");
    EXPECT_FALSE(people[0].revision.empty());
    EXPECT_FALSE(people[0].data.uid.empty());
    // One value filled in for all rows would pass the checks above, but not this one.
    EXPECT_NE(people[0].data.uid, people[1].data.uid) << "each contact its own UID";
}

// Two books on one file, each in a thread of its own, add details to the same contact over and
// over; each save that is refused reverts and adds its detail again on the contact as stored now.
// Every detail of both must be there at the end.
TEST_F(StoreRevisionTest, TwoWritersThatRetryNeverLoseEachOthersDetails) {
    store({makePerson("Ada", "Lovelace")});
    constexpr int kRounds = 40;
    // Atomic because both threads count into it. It only explains a failure; the test does not
    // demand that a clash took place.
    std::atomic<int> conflicts{0};
    // Opens its own book inside the thread, so the two writers share the file and not a book. A
    // failed ASSERT ends only this writer, and the count at the end then comes out short.
    auto writer = [&](const std::string& tag) {
        ABAddressBookRef book = open();
        for (int round = 0; round < kRounds; ++round) {
            const std::string address = tag + std::to_string(round) + "@example.org";
            // Has no limit on attempts: it ends when the save succeeds, or when it fails with
            // anything but a conflict.
            for (;;) {
                ABRecordRef ada =
                    ABAddressBookCopyFirstPersonWithCompositeName(book, "Ada Lovelace");
                ASSERT_TRUE(ada);
                // Every attempt starts from the addresses the book holds now and adds one to a
                // copy. Setting a list built before the clash would remove what the other writer
                // has added since.
                auto emails = ABMultiValueCreateMutableCopy(
                    ABRecordCopyValue(ada, kABPersonEmailProperty).asMultiValue());
                // Ada starts without any e-mail, so there may be no list to copy yet.
                if (!emails)
                    emails = ABMultiValueCreateMutable(kABMultiStringPropertyType);
                ASSERT_TRUE(
                    ABMultiValueAddValueAndLabel(emails, Value(address), kABHomeLabel, nullptr));
                ASSERT_TRUE(ABRecordSetValue(ada, kABPersonEmailProperty,
                                             Value(ABMultiValueRef(emails)), nullptr));
                CFErrorRef error;
                if (ABAddressBookSave(book, &error))
                    break;
                ASSERT_EQ(error->code(), kABConflictError) << CFErrorCopyDescription(error);
                ++conflicts;
                // Needed before the next attempt: it drops the refused address and reads the other
                // writer's change with its revision. Without it the book would keep its stale
                // revision and be refused again.
                ABAddressBookRevert(book);
            }
        }
    };
    std::thread first(writer, "first"), second(writer, "second");
    // The lambda refers to local variables of the test, so both threads must end before those go
    // away and before the result is read.
    first.join();
    second.join();

    ABRecordRef ada = ABAddressBookCopyFirstPersonWithCompositeName(open(), "Ada Lovelace");
    ASSERT_TRUE(ada);
    const ABMultiValueRef emails = ABRecordCopyValue(ada, kABPersonEmailProperty).asMultiValue();
    // 80 addresses from 40 rounds of two writers. An overwritten change would leave fewer, a retry
    // that added its address twice would leave more.
    EXPECT_EQ(ABMultiValueGetCount(emails), 2 * kRounds) << "refused saves: " << conflicts;
}

}  // namespace
