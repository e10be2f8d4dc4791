// The address book over its SQLite store: what survives closing, what a save writes, platform
// order, matching by composite name, and two books side by side.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <random>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABSQLiteStore.h"
#include "Foundation/CardletPaths.h"
#include "TestSupport.h"

namespace {

// Runs address books over a SQLite file in the test's own temporary directory and compares what a
// book reports with what the file holds. A typical test fills the file through store(), opens it
// again through open(), changes it, and then reads the outcome through yet another open(), so that
// the answer comes from the file and not from records still in memory. scalar() goes around the
// book and asks SQLite directly, while firstByWalk() gives the plain answer that the lookup by
// name is measured against. The books made within one test share nothing but the file behind
// path(), so a change passes between them by a save.
class AddressBookTest : public ::testing::Test {
  protected:
    // Makes a separate book over the same file at each call. A failure is recorded with EXPECT and
    // a null book is returned, so a test that cannot go on without the book has to assert on it
    // itself.
    ABAddressBookRef open() {
        CFErrorRef error;
        ABAddressBookRef book = ABAddressBookCreateWithPath(path(), &error);
        EXPECT_TRUE(book) << CFErrorCopyDescription(error);
        return book;
    }
    std::filesystem::path path() const { return dir / "AddressBook.sqlite"; }
    // Adds the people to a new book and saves it.
    void store(std::initializer_list<ABRecordRef> people) {
        // The book is local, so it is released on return and the test starts from what was saved,
        // in the order of the list.
        ABAddressBookRef book = open();
        // ASSERT_TRUE leaves just this helper when it fails. The calling test is marked as failed
        // but runs on.
        for (const ABRecordRef& p : people)
            ASSERT_TRUE(ABAddressBookAddRecord(book, p, nullptr));
        CFErrorRef error;
        ASSERT_TRUE(ABAddressBookSave(book, &error)) << CFErrorCopyDescription(error);
    }
    // A query run straight on the file, for what the book API does not show.
    int64_t scalar(const char* sql) {
        sqlite3* db = nullptr;
        // Read-only, so a missing file is reported and not created. The temporary path lives until
        // the end of the whole expression, which keeps c_str() valid during the call.
        EXPECT_EQ(sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        // Stays -1 when the statement does not compile or gives no row, so a broken query cannot
        // pass for a count of 0.
        int64_t result = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            result = sqlite3_column_int64(s, 0);
        }
        // SQLite accepts a null statement here, so the same cleanup serves when the prepare above
        // failed.
        sqlite3_finalize(s);
        sqlite3_close_v2(db);
        return result;
    }

    // GoogleTest builds a new fixture object for each test, so no test meets the file of another.
    TemporaryDirectory dir;
};

// The first of the people, in the order the book lists them, with this composite name: what a
// lookup by name must find.
ABRecordRef firstByWalk(const std::vector<ABRecordRef>& people, const std::string& name) {
    // The composite name is an optional. An absent one compares unequal to any string, even the
    // empty one, so records without a name are passed over.
    for (const ABRecordRef& p : people) {
        if (ABRecordCopyCompositeName(p) == name)
            return p;
    }
    // Null is also what the lookup returns for a miss, so the two results can be compared
    // directly.
    return nullptr;
}

}  // namespace

// Saves a filled record, an empty one and one with a picture, then compares them with what two new
// books load: one lists everybody, the other starts with a lookup by name.
TEST_F(AddressBookTest, EveryPropertyLabelAndPictureSurvivesReopening) {
    ABRecordRef full = makeFullPerson();
    ABRecordRef bare = ABPersonCreate();  // no values at all
    ABRecordRef jpeg = makePerson("Grace", "Hopper");
    ASSERT_TRUE(ABPersonSetImageData(jpeg, jpegBytes(), nullptr));
    // The order here gives the indexes 0, 1 and 2 used below.
    store({full, bare, jpeg});

    ABAddressBookRef book = open();
    const std::vector<ABRecordRef> people = ABAddressBookCopyArrayOfAllPeople(book);
    // Must stop the test on a mismatch, since the indexing below would run past the end of a
    // shorter list.
    ASSERT_EQ(people.size(), 3u);
    EXPECT_TRUE(samePerson(people[0], full));
    EXPECT_TRUE(samePerson(people[1], bare));
    EXPECT_TRUE(samePerson(people[2], jpeg));
    // The person found by name is loaded the same way as the whole list.
    ABAddressBookRef other = open();
    // This book has not listed its people yet, so the lookup has to fetch the record from the
    // store by itself.
    ABRecordRef found =
        ABAddressBookCopyFirstPersonWithCompositeName(other, "Lady Ada King Lovelace");
    ASSERT_TRUE(found);
    EXPECT_TRUE(samePerson(found, full));
    // The two records come from different books and are different objects. The identifier from the
    // store is what they have in common.
    EXPECT_EQ(ABRecordGetRecordID(found), ABRecordGetRecordID(people[0]));
}

// Makes the same change twice, first dropping the book without a save and then saving it, and
// looks at the file through a new book each time.
TEST_F(AddressBookTest, ChangesReachTheStoreOnlyWhenSaved) {
    store({makePerson("Ada", "Lovelace")});
    {
        // The inner scope matters: the book is released at its closing brace with its changes
        // still unsaved.
        ABAddressBookRef book = open();
        // at() throws on an empty list, where operator[] would read outside it.
        ABRecordRef ada = ABAddressBookCopyArrayOfAllPeople(book).at(0);
        ASSERT_TRUE(ABRecordSetValue(ada, kABPersonJobTitleProperty, "Countess", nullptr));
        ASSERT_TRUE(ABAddressBookAddRecord(book, makePerson("Alan", "Turing"), nullptr));
        EXPECT_TRUE(ABAddressBookHasUnsavedChanges(book));
        // The book's own list already includes the addition that the file does not have.
        EXPECT_EQ(namesOf(book), (std::vector<std::string>{"Ada Lovelace", "Alan Turing"}));
        // Given up without a save.
    }
    ABAddressBookRef book = open();
    EXPECT_EQ(namesOf(book), (std::vector<std::string>{"Ada Lovelace"}));
    EXPECT_TRUE(
        ABRecordCopyValue(ABAddressBookCopyArrayOfAllPeople(book).at(0), kABPersonJobTitleProperty)
            .isNull());
    EXPECT_FALSE(ABAddressBookHasUnsavedChanges(book));

    ABRecordRef ada = ABAddressBookCopyArrayOfAllPeople(book).at(0);
    ASSERT_TRUE(ABRecordSetValue(ada, kABPersonJobTitleProperty, "Countess", nullptr));
    ASSERT_TRUE(ABAddressBookSave(book, nullptr));
    EXPECT_FALSE(ABAddressBookHasUnsavedChanges(book));
    // A new book is opened for the comparison, so the title must have come from the file and not
    // from the record changed above.
    EXPECT_EQ(ABRecordCopyValue(ABAddressBookCopyArrayOfAllPeople(open()).at(0),
                                kABPersonJobTitleProperty),
              Value("Countess"));
}

// Mixes one accepted change with three refused ones before a single save, then checks that the
// stored record carries the accepted one alone.
TEST_F(AddressBookTest, ARefusedChangeIsNotWrittenByTheNextSave) {
    store({makePerson("Ada", "Lovelace")});
    ABAddressBookRef book = open();
    ABRecordRef ada = ABAddressBookCopyArrayOfAllPeople(book).at(0);
    // Gives the save something to write, and gives the refused birthday below a value that it
    // could wrongly replace.
    ASSERT_TRUE(ABRecordSetValue(ada, kABPersonBirthdayProperty, NSDate{10.0}, nullptr));
    CFErrorRef error;
    EXPECT_FALSE(ABRecordSetValue(ada, kABPersonBirthdayProperty, "tomorrow", &error));
    EXPECT_FALSE(ABRecordSetValue(ada, kABPersonFirstNameProperty, 12, &error));
    EXPECT_FALSE(ABPersonSetImageData(ada, NSData::fromString("not a picture"), &error));
    ASSERT_TRUE(ABAddressBookSave(book, &error)) << CFErrorCopyDescription(error);

    ABRecordRef stored = ABAddressBookCopyArrayOfAllPeople(open()).at(0);
    // Expects the date set before the refusal: the wrong value must neither replace it nor clear
    // it.
    EXPECT_EQ(ABRecordCopyValue(stored, kABPersonBirthdayProperty), Value(NSDate{10.0}));
    EXPECT_EQ(ABRecordCopyValue(stored, kABPersonFirstNameProperty), Value("Ada"));
    EXPECT_FALSE(ABPersonHasImageData(stored));
}

// The names run against the alphabet, with Zed stored before Amy, so a list sorted by name would
// fail here.
TEST_F(AddressBookTest, PlatformOrderIsTheOrderOfAddition) {
    store({makePerson("Zed", "Last"), makePerson("Amy", "First")});
    ABAddressBookRef book = open();
    ASSERT_TRUE(ABAddressBookAddRecord(book, makePerson("Mid", "Dle"), nullptr));
    EXPECT_EQ(namesOf(book), (std::vector<std::string>{"Zed Last", "Amy First", "Mid Dle"}))
        << "an unsaved addition comes last";
    ASSERT_TRUE(ABAddressBookSave(book, nullptr));
    // Removing one and adding another keeps the others where they were.
    ABRecordRef zed = ABAddressBookCopyArrayOfAllPeople(book).at(0);
    // The removal and the addition go into one save. The new record must still land at the end and
    // not in the place that became free.
    ASSERT_TRUE(ABAddressBookRemoveRecord(book, zed, nullptr));
    ASSERT_TRUE(ABAddressBookAddRecord(book, makePerson("New", "Comer"), nullptr));
    ASSERT_TRUE(ABAddressBookSave(book, nullptr));
    EXPECT_EQ(namesOf(open()), (std::vector<std::string>{"Amy First", "Mid Dle", "New Comer"}));
    EXPECT_EQ(ABAddressBookGetPersonCount(open()), 3);
}

// Follows one record object through two saves. It gets its identifier at the first save, stays the
// object that the book returns, and is still watched for changes afterwards.
TEST_F(AddressBookTest, RecordsGetIdentifiersWhenSavedAndTheBookKeepsHandingOutTheSameOnes) {
    ABAddressBookRef book = open();
    ABRecordRef ada = makePerson("Ada", "Lovelace");
    ASSERT_TRUE(ABAddressBookAddRecord(book, ada, nullptr));
    // Adding to the book gives no identifier yet, so code that needs one has to save first.
    EXPECT_EQ(ABRecordGetRecordID(ada), kABRecordInvalidID);
    ASSERT_TRUE(ABAddressBookSave(book, nullptr));
    const ABRecordID id = ABRecordGetRecordID(ada);
    EXPECT_NE(id, kABRecordInvalidID);
    // These compare references and not contents: the list, the lookup by identifier and the lookup
    // by name must all return the very object that was added.
    EXPECT_EQ(ABAddressBookCopyArrayOfAllPeople(book).at(0), ada);
    EXPECT_EQ(ABAddressBookGetPersonWithRecordID(book, id), ada);
    EXPECT_EQ(ABAddressBookCopyFirstPersonWithCompositeName(book, "Ada Lovelace"), ada);
    // A change after the save is one more change to save.
    ASSERT_TRUE(ABRecordSetValue(ada, kABPersonNoteProperty, "later", nullptr));
    EXPECT_TRUE(ABAddressBookHasUnsavedChanges(book));
    ASSERT_TRUE(ABAddressBookSave(book, nullptr));
    // The identifier is looked up in another book, which shows that it belongs to the stored
    // contact and not to the book that assigned it.
    EXPECT_EQ(
        ABRecordCopyValue(ABAddressBookGetPersonWithRecordID(open(), id), kABPersonNoteProperty),
        Value("later"));
}

// Opens two books on one file, changes the first and looks at the second before and after the
// save.
TEST_F(AddressBookTest, TwoBooksDoNotSeeEachOthersUnsavedChanges) {
    store({makePerson("Ada", "Lovelace")});
    ABAddressBookRef first = open();
    ABAddressBookRef second = open();
    // Both books load their copy of Ada before anything changes. That is why the second one goes
    // on showing "Ada Lovelace" after the first has saved "Ada Byron".
    ABRecordRef adaInFirst = ABAddressBookCopyArrayOfAllPeople(first).at(0);
    ABRecordRef adaInSecond = ABAddressBookCopyArrayOfAllPeople(second).at(0);
    ASSERT_NE(adaInFirst, adaInSecond) << "each book hands out its own copies";

    ASSERT_TRUE(ABRecordSetValue(adaInFirst, kABPersonLastNameProperty, "Byron", nullptr));
    ASSERT_TRUE(ABAddressBookAddRecord(first, makePerson("Alan", "Turing"), nullptr));
    EXPECT_EQ(namesOf(second), (std::vector<std::string>{"Ada Lovelace"}));
    // Lookup by name must be as blind to the other book's unsaved work as the list is, for a
    // renamed record and for an added one.
    EXPECT_EQ(ABAddressBookCopyFirstPersonWithCompositeName(second, "Ada Byron"), nullptr);
    EXPECT_EQ(ABAddressBookCopyFirstPersonWithCompositeName(second, "Alan Turing"), nullptr);

    ASSERT_TRUE(ABAddressBookSave(first, nullptr));
    // Once saved, the other book sees the addition; its own copy of Ada stays its own.
    EXPECT_EQ(namesOf(second), (std::vector<std::string>{"Ada Lovelace", "Alan Turing"}));
    // A book opened after the save has no older copy of Ada, so it reads the new last name.
    EXPECT_EQ(namesOf(open()), (std::vector<std::string>{"Ada Byron", "Alan Turing"}));

    ABRecordRef inOther = ABAddressBookCopyArrayOfAllPeople(second).at(1);
    CFErrorRef error;
    // Listing the record through the second book made it that book's own, so the first refuses it.
    EXPECT_FALSE(ABAddressBookAddRecord(first, inOther, &error))
        << "a record that another book holds";
    EXPECT_EQ(CFErrorCopyDescription(error), "The record belongs to another address book");
}

// One book deletes a contact that another book has loaded and then changes. The late save has to
// fail as a whole.
TEST_F(AddressBookTest, SavingAChangeToAContactDeletedElsewhereFails) {
    store({makePerson("Ada", "Lovelace"), makePerson("Alan", "Turing")});
    ABAddressBookRef first = open();
    ABAddressBookRef second = open();
    // Loads Ada before the deletion. Without this the first book would have no record left to
    // change.
    ABRecordRef ada = ABAddressBookCopyArrayOfAllPeople(first).at(0);
    ASSERT_TRUE(ABAddressBookRemoveRecord(second, ABAddressBookCopyArrayOfAllPeople(second).at(0),
                                          nullptr));
    ASSERT_TRUE(ABAddressBookSave(second, nullptr));

    ASSERT_TRUE(ABRecordSetValue(ada, kABPersonNoteProperty, "lost?", nullptr));
    // The addition alone could be saved without trouble. It is here to show that the failure of
    // one change holds back the others too.
    ASSERT_TRUE(ABAddressBookAddRecord(first, makePerson("Grace", "Hopper"), nullptr));
    CFErrorRef error;
    EXPECT_FALSE(ABAddressBookSave(first, &error)) << "the change would be lost in silence";
    EXPECT_NE(CFErrorCopyDescription(error).find("deleted by another program"), std::string::npos)
        << CFErrorCopyDescription(error);
    // Grace is missing from the file as well, so the failed save left no part of its work behind.
    EXPECT_EQ(namesOf(open()), (std::vector<std::string>{"Alan Turing"})) << "nothing was written";
}

// Puts renames, a removal and an addition into one book, then checks that a revert undoes them
// together.
TEST_F(AddressBookTest, RevertDropsEveryUnsavedChange) {
    store({makePerson("Ada", "Lovelace"), makePerson("Alan", "Turing")});
    ABAddressBookRef book = open();
    std::vector<ABRecordRef> people = ABAddressBookCopyArrayOfAllPeople(book);
    ASSERT_TRUE(ABRecordSetValue(people[0], kABPersonFirstNameProperty, "Augusta", nullptr));
    ASSERT_TRUE(ABRecordSetValue(people[1], kABPersonFirstNameProperty, "A.", nullptr));
    // This record was also renamed above, so the revert has to bring it back to the list and
    // restore its first name.
    ASSERT_TRUE(ABAddressBookRemoveRecord(book, people[1], nullptr));
    ABRecordRef grace = makePerson("Grace", "Hopper");
    ASSERT_TRUE(ABAddressBookAddRecord(book, grace, nullptr));
    ABAddressBookRevert(book);
    EXPECT_FALSE(ABAddressBookHasUnsavedChanges(book));
    EXPECT_EQ(namesOf(book), (std::vector<std::string>{"Ada Lovelace", "Alan Turing"}));
    // The revert puts the old values back into the existing object, so references taken before it
    // still point to the book's record.
    EXPECT_EQ(ABAddressBookCopyArrayOfAllPeople(book).at(0), people[0]) << "the same record";
    // A record held by another book would be refused, so this success shows that the revert
    // released it.
    EXPECT_TRUE(ABAddressBookAddRecord(open(), grace, nullptr)) << "no longer in the first book";
}

// Runs a table of names and changes, and compares each lookup with a plain walk over the list and
// with a fixed index.
TEST_F(AddressBookTest, FirstPersonWithCompositeNameMatchesAWalkInPlatformOrder) {
    // Stored: 1 "Ada Lovelace", 2 "ada lovelace", 3 "Ada Lovelace", 4 (no name), 5 "Alan Turing".
    ABRecordRef noName = ABPersonCreate();
    // The note gives the record content without giving it a composite name.
    ASSERT_TRUE(ABRecordSetValue(noName, kABPersonNoteProperty, "only a note", nullptr));
    store({makePerson("Ada", "Lovelace"), makePerson("ada", "lovelace"),
           makePerson("Ada", "Lovelace"), noName, makePerson("Alan", "Turing")});

    // One row of the table. A null change means that the stored people are searched as they are,
    // and the expected index counts in the list as it stands after the change.
    struct Case {
        const char* name;
        std::function<void(const ABAddressBookRef&, const std::vector<ABRecordRef>&)> change;
        int expected;  // index in platform order, -1 for none
        const char* why;
    } cases[] = {
        {"Ada Lovelace", nullptr, 0, "two stored matches: the first"},
        {"ada lovelace", nullptr, 1, "letter case counts"},
        {"Ada  Lovelace", nullptr, -1, "spaces count"},
        {"", nullptr, -1, "a record without a name matches nothing"},
        {"Ada Lovelace",
         [](auto&, auto& people) {
             // Index 0 becomes "Ada Byron". Index 1 differs in letter case, so the next match is
             // index 2.
             ASSERT_TRUE(ABRecordSetValue(people[0], kABPersonLastNameProperty, "Byron", nullptr));
         },
         2, "an unsaved rename moves the first one away"},
        {"Alan Turing",
         [](auto&, auto& people) {
             // Index 1 ends as "Alan Turing", the name already stored at index 4. The lower place
             // wins, although its name exists only in memory.
             ASSERT_TRUE(ABRecordSetValue(people[1], kABPersonFirstNameProperty, "Alan", nullptr));
             ASSERT_TRUE(ABRecordSetValue(people[1], kABPersonLastNameProperty, "Turing", nullptr));
         },
         1, "an unsaved rename to the name comes first by its place"},
        {"Ada Lovelace",
         [](auto& book, auto& people) {
             // The list moves up by one: "ada lovelace" is now index 0 and the second "Ada
             // Lovelace" goes from 2 to 1.
             ASSERT_TRUE(ABAddressBookRemoveRecord(book, people[0], nullptr));
         },
         1, "a removed record is not found (index 1 once the first is gone)"},
        {"Grace Hopper",
         [](auto& book, auto&) {
             // Five people are stored at indexes 0 to 4, so the addition is index 5.
             ASSERT_TRUE(ABAddressBookAddRecord(book, makePerson("Grace", "Hopper"), nullptr));
         },
         5, "an unsaved addition is found at the end"},
        {"Ada Lovelace",
         [](auto& book, auto&) {
             // The addition becomes index 5 with the same name as the stored index 0, and the
             // stored one must be found.
             ASSERT_TRUE(ABAddressBookAddRecord(book, makePerson("Ada", "Lovelace"), nullptr));
         },
         0, "a stored match comes before an unsaved addition"},
        {"only org",
         [](auto&, auto& people) {
             // Index 3 is the record with just a note. Without name parts it takes its composite
             // name from the organization.
             ASSERT_TRUE(
                 ABRecordSetValue(people[3], kABPersonOrganizationProperty, "only org", nullptr));
         },
         3, "a record that gains a name by its organization"},
    };
    for (const Case& c : cases) {
        // Runs each row on a book that has not listed its people and on one that has. The
        // difference matters for rows without a change, because a change needs the records and so
        // loads them in both passes.
        for (bool loadFirst : {false, true}) {
            // A new book for each pass, not saved at the end, keeps the change of one row away
            // from the next.
            ABAddressBookRef book = open();
            std::vector<ABRecordRef> people;
            if (c.change || loadFirst) {
                people = ABAddressBookCopyArrayOfAllPeople(book);
                if (c.change)
                    c.change(book, people);
            }
            // Has to come before the list is copied below, or the pass without loading would no
            // longer test a lookup on a book that has not listed anybody.
            const ABRecordRef found = ABAddressBookCopyFirstPersonWithCompositeName(book, c.name);
            // The walk the receive screen would make.
            ABRecordRef walked;
            const std::vector<ABRecordRef> all = ABAddressBookCopyArrayOfAllPeople(book);
            for (const ABRecordRef& p : all) {
                // The wrapping in std::string compares text with the optional name. A record
                // without a name stays unequal to "", as the row with the empty name expects.
                if (ABRecordCopyCompositeName(p) == std::string(c.name)) {
                    walked = p;
                    break;
                }
            }
            // walked is still null when the loop found nobody, so this also checks the misses.
            EXPECT_EQ(found, walked) << c.why;
            if (c.expected < 0) {
                EXPECT_EQ(found, nullptr) << c.why;
            } else {
                // The negative case is handled above because -1 cast to size_t would be a huge
                // number. This check keeps the index below within the list.
                ASSERT_LT(static_cast<size_t>(c.expected), all.size()) << c.why;
                EXPECT_EQ(found, all[c.expected]) << c.why << (loadFirst ? " (loaded)" : "");
            }
        }
    }
}

// Applies random changes to a series of books over one file, and after each batch compares the
// lookup of every possible name with the walk.
TEST_F(AddressBookTest, FirstPersonWithCompositeNameAgreesWithTheWalkUnderRandomChanges) {
    // Few distinct names so that duplicates and renames collide often.
    const std::vector<std::string> first = {"Ada", "Alan", "Grace"}, last = {"A", "B"};
    // A fixed seed makes a failure repeatable. The engine's numbers are set by the standard, but
    // the distribution may map them differently in another standard library.
    std::mt19937 random(20240611);
    auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
    };
    {
        ABAddressBookRef book = open();
        // Three first and two last names make 6 full names for 30 people, so at least one name is
        // carried by 5 or more of them.
        for (int i = 0; i < 30; ++i) {
            ASSERT_TRUE(ABAddressBookAddRecord(book, makePerson(pick(first), pick(last)), nullptr));
        }
        ASSERT_TRUE(ABAddressBookSave(book, nullptr));
    }
    for (int round = 0; round < 40; ++round) {
        ABAddressBookRef book = open();
        std::vector<ABRecordRef> people;
        // In every fourth round the list stays empty, so the change loop is skipped and the first
        // lookup meets a book that has not listed its people.
        if (round % 4 != 0)
            people = ABAddressBookCopyArrayOfAllPeople(book);
        for (int step = 0; step < 5 && !people.empty(); ++step) {
            // The list is not refreshed between steps, so a record removed earlier in the round
            // can be drawn again. Changing it or removing it once more must still report success.
            const ABRecordRef& p = people[random() % people.size()];
            switch (random() % 4) {
                case 0:
                    ASSERT_TRUE(
                        ABRecordSetValue(p, kABPersonFirstNameProperty, pick(first), nullptr));
                    break;
                case 1:
                    ASSERT_TRUE(ABAddressBookRemoveRecord(book, p, nullptr));
                    break;
                case 2:
                    ASSERT_TRUE(
                        ABAddressBookAddRecord(book, makePerson(pick(first), pick(last)), nullptr));
                    break;
                default:
                    // A null value takes the last name away, leaving a first name alone as the
                    // composite name. This is why the bare first names are looked up as well.
                    ASSERT_TRUE(ABRecordSetValue(p, kABPersonLastNameProperty, Value(), nullptr));
                    break;
            }
        }
        for (const std::string& f : first) {
            for (const std::string& l : last) {
                for (const std::string& name : {f + " " + l, f}) {
                    const ABRecordRef found =
                        ABAddressBookCopyFirstPersonWithCompositeName(book, name);
                    ASSERT_EQ(found, firstByWalk(ABAddressBookCopyArrayOfAllPeople(book), name))
                        << "round " << round << ", " << name;
                }
            }
        }
        // The saved rounds pass their changes on to the later ones through the file. In the others
        // the changes end with the book.
        if (round % 3 == 0) {
            ASSERT_TRUE(ABAddressBookSave(book, nullptr));
        }
    }
}

// The same check with lookups between the changes, so that what the book remembers of names
// must follow every rename, removal, addition, save and revert as it happens, added records
// included.
TEST_F(AddressBookTest, FirstPersonWithCompositeNameFollowsEachChangeAsItHappens) {
    const std::vector<std::string> first = {"Ada", "Alan", "Grace"}, last = {"A", "B"};
    std::mt19937 random(20261218);
    auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
    };
    {
        ABAddressBookRef book = open();
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE(ABAddressBookAddRecord(book, makePerson(pick(first), pick(last)), nullptr));
        ASSERT_TRUE(ABAddressBookSave(book, nullptr));
    }
    ABAddressBookRef book = open();
    // Returns an AssertionResult because the ASSERT macros need a function that returns void. The
    // message carries the step and the name that disagreed.
    auto agree = [&](int step) {
        // One copy of the list serves all the lookups of a check, since nothing changes the book
        // in between.
        const std::vector<ABRecordRef> all = ABAddressBookCopyArrayOfAllPeople(book);
        for (const std::string& f : first) {
            for (const std::string& l : last) {
                for (const std::string& name : {f + " " + l, f}) {
                    if (ABAddressBookCopyFirstPersonWithCompositeName(book, name) !=
                        firstByWalk(all, name))
                        return ::testing::AssertionFailure() << "step " << step << ", " << name;
                }
            }
        }
        return ::testing::AssertionSuccess();
    };
    // Looked up once before any change, so that every change below meets a book that already
    // knows its names.
    ASSERT_TRUE(agree(-1));
    // Holds the records added since the last save or revert, for the case below that renames one
    // of them.
    std::vector<ABRecordRef> added;
    for (int step = 0; step < 300; ++step) {
        std::vector<ABRecordRef> people = ABAddressBookCopyArrayOfAllPeople(book);
        // Null when the book has run empty. The cases that need a person then do nothing, and a
        // later addition can fill the book again.
        const ABRecordRef p = people.empty() ? nullptr : people[random() % people.size()];
        switch (random() % 8) {
            case 0:
            case 1:
                if (p) {
                    ASSERT_TRUE(
                        ABRecordSetValue(p, kABPersonFirstNameProperty, pick(first), nullptr));
                }
                break;
            case 2:
                if (p) {
                    ASSERT_TRUE(ABRecordSetValue(p, kABPersonLastNameProperty, Value(), nullptr));
                }
                break;
            case 3:
                if (p) {
                    // The record may be an unsaved addition that stays in added. A later step can
                    // then rename a record that has left the book, and the lookup must not find it
                    // again.
                    ASSERT_TRUE(ABAddressBookRemoveRecord(book, p, nullptr));
                }
                break;
            case 4: {
                ABRecordRef fresh = makePerson(pick(first), pick(last));
                ASSERT_TRUE(ABAddressBookAddRecord(book, fresh, nullptr));
                added.push_back(fresh);
                break;
            }
            case 5:
                // A record added and not yet saved, renamed: it keeps its place among the added.
                if (!added.empty()) {
                    ASSERT_TRUE(ABRecordSetValue(added[random() % added.size()],
                                                 kABPersonLastNameProperty, pick(last), nullptr));
                }
                break;
            case 6:
                ASSERT_TRUE(ABAddressBookSave(book, nullptr));
                // After the save these are stored records, so they no longer serve the case that
                // is about unsaved ones.
                added.clear();
                break;
            default:
                // A further draw makes reverts rare, about one step in 32 (1/8 times 1/4), so that
                // changes can pile up between them.
                if (random() % 4 == 0) {
                    ABAddressBookRevert(book);
                    // The revert has taken these records out of the book.
                    added.clear();
                }
                break;
        }
        ASSERT_TRUE(agree(step));
    }
}

// Lets the book choose its own path below a data directory that does not exist yet, then checks
// the file and the mode of both directories created for it.
TEST_F(AddressBookTest, DefaultStoreIsCreatedInThePrivateDataDirectory) {
    const std::filesystem::path data = dir / "nested/data";
    CardletPaths::setDataDirectory(data);
    CFErrorRef error;
    ABAddressBookRef book = ABAddressBookCreate(&error);
    // The override is global to the process. It is taken back before the first ASSERT, which could
    // otherwise leave the test early with the override still set for later tests.
    CardletPaths::setDataDirectory(std::nullopt);
    ASSERT_TRUE(book) << CFErrorCopyDescription(error);
    EXPECT_TRUE(std::filesystem::exists(data / "AddressBook.sqlite"));
    // Both levels are checked, since the parent could have been created with a wider mode than the
    // directory inside it.
    for (const auto& d : {dir / "nested", data}) {
        struct stat info {};
        ASSERT_EQ(::stat(d.c_str(), &info), 0) << d;
        // The mask drops the file type bits that st_mode also holds. 0700 gives the owner full
        // access and nobody else any.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << d;
    }
    EXPECT_TRUE(ABAddressBookCopyArrayOfAllPeople(book).empty());
}

// Looks at the file itself: the schema version, the journal mode, the number of rows and the index
// on the name.
TEST_F(AddressBookTest, StoreUsesWriteAheadLoggingAndItsSchemaVersion) {
    store({makeFullPerson()});
    EXPECT_EQ(scalar("PRAGMA user_version"), ABSQLiteStore::kSchemaVersion);
    sqlite3* db = nullptr;
    // scalar() reads integers and this answer is a text, so it needs a connection of its own.
    // Write-ahead logging is recorded in the file, so a new connection reports it too.
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    // The text belongs to the statement and has to be compared before the statement is finalized.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "wal");
    sqlite3_finalize(s);
    sqlite3_close(db);
    // Normalised: a row per multi-value entry and per key of a dictionary entry; the name is
    // stored and the match uses the index on it.
    EXPECT_EQ(scalar("SELECT count(*) FROM multi_value_entry"), 3 + 2 + 2 + 1 + 1 + 2);
    // The file holds just the person from makeFullPerson(), so the 11 entries above and the 7 keys
    // here must change together with that helper.
    EXPECT_EQ(scalar("SELECT count(*) FROM multi_value_entry_key"), 5 + 2);
    EXPECT_EQ(scalar("SELECT count(*) FROM person WHERE composite_name = 'Lady Ada King Lovelace'"),
              1);
    // Searches the SQL text of the indexes on the table, so the index may have any name as long as
    // it covers the column.
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND "
                     "tbl_name = 'person' AND sql LIKE '%composite_name%'"),
              1);
}

// Takes a valid store and raises just its version number, so the version is the one reason left
// for refusing it.
TEST_F(AddressBookTest, AStoreFromANewerVersionIsRefused) {
    store({makePerson("Ada", "Lovelace")});
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    CFErrorRef error;
    // Calls the create function directly because open() would record the expected refusal as a
    // failure.
    EXPECT_EQ(ABAddressBookCreateWithPath(path(), &error), nullptr);
    EXPECT_NE(CFErrorCopyDescription(error).find("newer version"), std::string::npos)
        << CFErrorCopyDescription(error);
}

// Tries two bad paths: a text file in place of the database, and a path that runs through a file
// as if it were a directory.
TEST_F(AddressBookTest, AFileThatIsNotADatabaseIsRefused) {
    {
        // SQLite does not read the header until the first real access, so opening such a file can
        // succeed and the refusal has to come from a later step.
        FILE* f = std::fopen(path().c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs("these are not the contacts you are looking for\n", f);
        std::fclose(f);
    }
    CFErrorRef error;
    EXPECT_EQ(ABAddressBookCreateWithPath(path(), &error), nullptr);
    EXPECT_NE(CFErrorCopyDescription(error).find(path().string()), std::string::npos)
        << CFErrorCopyDescription(error);
    // A separate error object, so that the first message cannot satisfy the second check.
    CFErrorRef dirError;
    EXPECT_EQ(ABAddressBookCreateWithPath(path() / "AddressBook.sqlite", &dirError), nullptr)
        << "a file where a directory should be";
    EXPECT_NE(CFErrorCopyDescription(dirError).find("is not a directory"), std::string::npos)
        << CFErrorCopyDescription(dirError);
}

// Prepares a database without any of the book's tables, then checks that opening it brings the
// schema up to date and that the result can be used.
TEST_F(AddressBookTest, AnOlderFileIsUpgradedWhenOpened) {
    // A database of schema 0: what SQLite makes of an empty file, in its default journal mode.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    // Opening alone writes nothing. Creating a table and dropping it leaves a real database file
    // that has no tables and whose version is still 0.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE unrelated (x); DROP TABLE unrelated;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ASSERT_EQ(scalar("PRAGMA user_version"), 0);

    ABAddressBookRef book = open();
    // open() merely records a failure, and the calls below need a book.
    ASSERT_TRUE(book);
    // Asked over a second connection before any save, so opening the book must already have
    // committed the upgrade.
    EXPECT_EQ(scalar("PRAGMA user_version"), ABSQLiteStore::kSchemaVersion);
    ASSERT_TRUE(ABAddressBookAddRecord(book, makePerson("Ada", "Lovelace"), nullptr));
    ASSERT_TRUE(ABAddressBookSave(book, nullptr));
    EXPECT_EQ(namesOf(open()), (std::vector<std::string>{"Ada Lovelace"}));
}
