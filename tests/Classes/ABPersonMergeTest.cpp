// The import of one received contact when another program writes the same book between the
// lookup and the save: the save is refused, and the import looks up and merges afresh, so that
// no detail of either side is lost and a name that had no contact gets exactly one. First with
// the other program's write placed exactly in that gap, then with real second processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "AddressBook/ABSQLiteStore.h"
#include "Classes/ABPersonMerge.h"
#include "Classes/ABVCardImporter.h"
#include "Foundation/TemporaryDirectory.h"
#include "tests/AddressBook/ForwardingStore.h"

namespace {

// A store that runs `beforeWrite` before each of its first `times` writes reach the file: what
// another program does between the lookup and the save.
class InterleavingStore final : public ForwardingStore {
  public:
    InterleavingStore(std::unique_ptr<ABStore> inner, std::function<void()> beforeWrite, int times,
                      int* writes)
        : ForwardingStore(std::move(inner)),
          beforeWrite_(std::move(beforeWrite)),
          times_(times),
          writes_(writes) {}
    // The hook runs after the importer has merged and before the inner store sees the changes, so
    // whatever it saves makes those changes stale. The inner store's own answer is returned as it
    // is.
    bool write(const ABStoreChanges& changes, ABStoreWritten& written, CFErrorRef* e) override {
        // Counted before the inner store answers, so refused writes count too; the tests read the
        // number of attempts from this.
        ++*writes_;
        // The decrement comes after the comparison: with `times` 1 the first write sees 1 and runs
        // the hook, the second sees 0 and goes straight through.
        if (times_-- > 0 && beforeWrite_)
            beforeWrite_();
        return ForwardingStore::write(changes, written, e);
    }

  private:
    std::function<void()> beforeWrite_;
    int times_;
    // Points at the fixture's counter, since the book takes ownership of this store and the test
    // can't reach it afterwards. The counter must outlive the book.
    int* writes_;
};

// Builds a record that belongs to no book yet. The phones keep the order given, which matters
// because `describe` prints them by index and the tests compare whole lines.
ABRecordRef person(const std::string& first, const std::string& last,
                   std::initializer_list<std::pair<std::string_view, std::string>> phones) {
    ABRecordRef p = ABPersonCreate();
    EXPECT_TRUE(ABRecordSetValue(p, kABPersonFirstNameProperty, Value(first), nullptr));
    EXPECT_TRUE(ABRecordSetValue(p, kABPersonLastNameProperty, Value(last), nullptr));
    auto list = ABMultiValueCreateMutable(kABMultiStringPropertyType);
    for (const auto& [label, number] : phones)
        EXPECT_TRUE(ABMultiValueAddValueAndLabel(list, Value(number), label, nullptr));
    // The list is set only once it is filled, so the record gets all numbers in one property
    // value.
    EXPECT_TRUE(ABRecordSetValue(p, kABPersonPhoneProperty, Value(ABMultiValueRef(list)), nullptr));
    return p;
}

// Each stored contact of the book as "First Last: number number ...".
std::vector<std::string> describe(const ABAddressBookRef& book) {
    std::vector<std::string> out;
    for (const ABRecordRef& p : ABAddressBookCopyArrayOfAllPeople(book)) {
        std::string line = ABRecordCopyCompositeName(p).value_or("") + ":";
        const ABMultiValueRef phones = ABRecordCopyValue(p, kABPersonPhoneProperty).asMultiValue();
        for (CFIndex i = 0; i < ABMultiValueGetCount(phones); ++i)
            line += " " + std::string(*ABMultiValueCopyValueAtIndex(phones, i).asText());
        out.push_back(line);
    }
    return out;
}

// Each test gets a fixture of its own, so it starts with an empty directory and `writes` at 0; a
// test that loops over several cases has to reset both itself.
class PersonMergeTest : public ::testing::Test {
  protected:
    std::filesystem::path path() const { return dir / bookName; }
    // Opens a separate book on the same file at every call, which is how a test plays the other
    // program. It returns a value, so it can only use EXPECT: gtest's ASSERT needs a function
    // returning void.
    ABAddressBookRef open() {
        CFErrorRef error;
        ABAddressBookRef book = ABAddressBookCreateWithPath(path(), &error);
        EXPECT_TRUE(book) << CFErrorCopyDescription(error);
        return book;
    }
    // Builds the SQLite store by hand in order to wrap it before the book takes it. Only writes
    // through this book are counted and preceded by the hook; books from `open` bypass both.
    ABAddressBookRef openInterleaved(std::function<void()> beforeWrite, int times) {
        auto store = std::make_unique<ABSQLiteStore>();
        CFErrorRef error;
        EXPECT_TRUE(store->initWithPath(path(), {}, &error)) << CFErrorCopyDescription(error);
        return ABAddressBookCreateWithStore(std::make_unique<InterleavingStore>(
            std::move(store), std::move(beforeWrite), times, &writes));
    }
    // Adds to whatever the file already holds; it does not replace it. An empty list just opens
    // the book and saves it.
    void store(std::initializer_list<ABRecordRef> people) {
        ABAddressBookRef book = open();
        for (const ABRecordRef& p : people)
            ASSERT_TRUE(ABAddressBookAddRecord(book, p, nullptr));
        ASSERT_TRUE(ABAddressBookSave(book, nullptr));
    }
    // Reads through a newly opened book, so the result is what reached the file and not what the
    // importing book holds in memory.
    std::vector<std::string> stored() { return describe(open()); }

    TemporaryDirectory dir;
    // `path()` reads this at each call, so changing it moves all helpers, and hooks that call
    // `open`, to another file.
    std::string bookName = "AddressBook.sqlite";
    int writes = 0;
};

struct Race {
    const char* what;
    std::vector<ABRecordRef> before;                         // stored at the start
    // Only edits the open book it is handed; the test loop saves that book afterwards.
    std::function<void(const ABAddressBookRef&)> meanwhile;  // the other program's saved change
    ABPersonMergeMode mode;
    std::vector<std::string> expected;  // stored at the end
    ABPersonMergeOutcome outcome;
};

TEST_F(PersonMergeTest, AnImportRefusedAsStaleMergesAfreshAndLosesNothing) {
    // The inner lambda copies `number`: it runs long after this call has returned, when a
    // reference to the argument would dangle.
    auto addPhone = [](const std::string& number) {
        return [number](const ABAddressBookRef& other) {
            ABRecordRef jane = ABAddressBookCopyFirstPersonWithCompositeName(other, "Jane Doe");
            ASSERT_TRUE(jane);
            // Setting the property replaces the whole list, so the new number goes into a copy of
            // the stored one; otherwise number 1 would be lost by the hook itself.
            auto phones = ABMultiValueCreateMutableCopy(
                ABRecordCopyValue(jane, kABPersonPhoneProperty).asMultiValue());
            ASSERT_TRUE(
                ABMultiValueAddValueAndLabel(phones, Value(number), kABOtherLabel, nullptr));
            ASSERT_TRUE(ABRecordSetValue(jane, kABPersonPhoneProperty,
                                         Value(ABMultiValueRef(phones)), nullptr));
        };
    };
    // The received card always carries number 3. In the first race the first attempt merges 1 and
    // 3, is refused because 2 was saved meanwhile, and the second attempt merges 3 into 1 and 2.
    // With `UpdateExisting` the same steps end with 3 ahead of 2.
    const std::vector<Race> races = {
        {"the contact got a detail meanwhile",
         {person("Jane", "Doe", {{kABHomeLabel, "1"}})},
         addPhone("2"),
         ABPersonMergeMode::MissingDetailsOnly,
         {"Jane Doe: 1 2 3"},
         ABPersonMergeOutcome::Updated},
        {"the contact got a detail meanwhile, received details win",
         {person("Jane", "Doe", {{kABHomeLabel, "1"}})},
         addPhone("2"),
         ABPersonMergeMode::UpdateExisting,
         {"Jane Doe: 1 3 2"},
         ABPersonMergeOutcome::Updated},
        {"a contact of the name was added meanwhile",
         {},
         [](const ABAddressBookRef& other) {
             ASSERT_TRUE(ABAddressBookAddRecord(other, person("Jane", "Doe", {{kABHomeLabel, "1"}}),
                                                nullptr));
         },
         ABPersonMergeMode::MissingDetailsOnly,
         {"Jane Doe: 1 3"},
         ABPersonMergeOutcome::Updated},
        {"the contact was deleted meanwhile",
         {person("Jane", "Doe", {{kABHomeLabel, "1"}})},
         [](const ABAddressBookRef& other) {
             ASSERT_TRUE(ABAddressBookRemoveRecord(
                 other, ABAddressBookCopyFirstPersonWithCompositeName(other, "Jane Doe"), nullptr));
         },
         ABPersonMergeMode::UpdateExisting,
         {"Jane Doe: 3"},
         ABPersonMergeOutcome::Added},
    };
    for (const Race& race : races) {
        SCOPED_TRACE(race.what);
        // All races share one path. SQLite keeps committed pages in the -wal file until a
        // checkpoint, so it and its -shm index must go together with the main file for a race to
        // start from nothing.
        std::filesystem::remove(path());
        std::filesystem::remove(path().string() + "-wal");
        std::filesystem::remove(path().string() + "-shm");
        store({});
        if (!race.before.empty()) {
            ABAddressBookRef book = open();
            for (const ABRecordRef& p : race.before)
                ASSERT_TRUE(ABAddressBookAddRecord(book, p, nullptr));
            ASSERT_TRUE(ABAddressBookSave(book, nullptr));
        }
        // The previous race left its 2 here.
        writes = 0;
        ABAddressBookRef book = openInterleaved(
            [&] {
                // Opened inside the hook, so it sees the file as it is after the importer's
                // lookup, and its save lands just before the importer's write.
                ABAddressBookRef other = open();
                race.meanwhile(other);
                ASSERT_TRUE(ABAddressBookSave(other, nullptr));
            },
            1);
        ABPersonMergeOutcome outcome{};
        ABPersonMergeFailure failure;
        ASSERT_TRUE(ABPersonImport(book, person("Jane", "Doe", {{kABOtherLabel, "3"}}), race.mode,
                                   &outcome, &failure))
            << CFErrorCopyDescription(failure.error);
        EXPECT_EQ(stored(), race.expected);
        // The outcome has to come from the second attempt. For the contact added meanwhile the
        // first attempt found no one, yet the result is `Updated`; for the deleted one it found
        // Jane, yet the result is `Added`.
        EXPECT_EQ(outcome, race.outcome);
        EXPECT_EQ(writes, 2) << "refused once, then saved";
    }
}

TEST_F(PersonMergeTest, AConflictThatKeepsComingBackIsReportedAfterTheLastAttempt) {
    store({person("Jane", "Doe", {{kABHomeLabel, "1"}})});
    // Makes each note differ from the last ("round 1", "round 2"), so every hook call saves a real
    // change and causes a new conflict.
    int round = 0;
    // 1000 stands for "every time": it must stay above `kABImportAttempts`, or a late attempt
    // would meet no conflict and succeed.
    ABAddressBookRef book = openInterleaved(
        [&] {
            ABAddressBookRef other = open();
            ABRecordRef jane = ABAddressBookCopyFirstPersonWithCompositeName(other, "Jane Doe");
            ASSERT_TRUE(ABRecordSetValue(jane, kABPersonNoteProperty,
                                         Value("round " + std::to_string(++round)), nullptr));
            ASSERT_TRUE(ABAddressBookSave(other, nullptr));
        },
        1000);
    ABPersonMergeFailure failure;
    EXPECT_FALSE(ABPersonImport(book, person("Jane", "Doe", {{kABOtherLabel, "3"}}),
                                ABPersonMergeMode::MissingDetailsOnly, nullptr, &failure));
    ASSERT_TRUE(failure.error);
    EXPECT_EQ(failure.error->code(), kABConflictError);
    // One write per attempt: the import neither gives up early nor goes on past its limit.
    EXPECT_EQ(writes, kABImportAttempts);
    EXPECT_EQ(stored(), (std::vector<std::string>{"Jane Doe: 1"})) << "nothing of it written";
    // The refused merge must not linger in the importing book, where a later save could still
    // write it.
    EXPECT_FALSE(ABAddressBookHasUnsavedChanges(book));
}

// Real second processes: in each round two children, started together, import the same name
// with a detail of their own into one book. Whichever way they interleave, the book must end with
// one contact of the name holding both details.
TEST_F(PersonMergeTest, TwoProcessesImportingOneNameKeepBothDetailsInOneContact) {
    constexpr int kRounds = 30;
    int lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A file per round, so no round sees the contacts of another.
        const std::filesystem::path file = dir / ("round" + std::to_string(round) + ".sqlite");
        {
            // The file is created before the fork, so the children compete over the import and not
            // over creating the book. The blocks also keep the parent's books out of scope at the
            // fork, as SQLite connections must not be carried into a child.
            CFErrorRef error;
            ASSERT_TRUE(ABAddressBookCreateWithPath(file, &error)) << CFErrorCopyDescription(error);
        }
        const bool withExisting = round % 2 == 1;  // odd rounds merge into a stored contact
        if (withExisting) {
            ABAddressBookRef book = ABAddressBookCreateWithPath(file, nullptr);
            ASSERT_TRUE(ABAddressBookAddRecord(book, person("Jane", "Doe", {{kABHomeLabel, "0"}}),
                                               nullptr));
            ASSERT_TRUE(ABAddressBookSave(book, nullptr));
        }
        // Used as a starting gate: nothing is ever written to it, and end of file is the signal.
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        pid_t children[2];
        for (int c = 0; c < 2; ++c) {
            children[c] = fork();
            ASSERT_GE(children[c], 0);
            if (children[c] == 0) {
                // A read sees end of file only when every copy of the write end is closed, the
                // child's own included; without this the child would wait for itself forever.
                close(go[1]);
                char byte;
                // 0 is end of file, the expected signal; a byte or an error (-1) ends the child
                // with code 3, distinct from a failed import's 1.
                if (read(go[0], &byte, 1) != 0)  // the parent closes the pipe: both start
                    _exit(3);
                ABAddressBookRef book = ABAddressBookCreateWithPath(file, nullptr);
                // Different numbers under different labels, so the result shows whose detail is
                // missing.
                const std::string number = c == 0 ? "11" : "22";
                const std::string_view label = c == 0 ? kABWorkLabel : kABPersonPhoneMobileLabel;
                const bool ok =
                    book && ABPersonImport(book, person("Jane", "Doe", {{label, number}}),
                                           ABPersonMergeMode::MissingDetailsOnly, nullptr, nullptr);
                // `_exit` skips destructors and exit handlers: the child must not run the
                // fixture's cleanup, which belongs to the parent, nor flush output buffered before
                // the fork a second time.
                _exit(ok ? 0 : 1);
            }
        }
        close(go[0]);
        // Drops the parent's copy of the write end, the last one once both children have closed
        // theirs; only then do their reads return.
        close(go[1]);
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        const std::vector<std::string> people =
            describe(ABAddressBookCreateWithPath(file, nullptr));
        // The leading space ties each search to the start of a number: " 0" is found in "Jane Doe:
        // 0 11 22" but would not be in "10". Order is left open, since either child may save
        // first.
        const bool both = people.size() == 1 && people[0].find(" 11") != std::string::npos &&
                          people[0].find(" 22") != std::string::npos &&
                          (!withExisting || people[0].find(" 0") != std::string::npos);
        // The check below is an EXPECT, so the remaining rounds still run and the total recorded
        // at the end covers all of them.
        if (!both)
            ++lost;
        EXPECT_TRUE(both) << ::testing::PrintToString(people);
    }
    RecordProperty("rounds", kRounds);
    RecordProperty("lost", lost);
}

}  // namespace

namespace {

// A whole file imported while another program adds one of its names and changes another: the
// file's save is refused, and the file is merged afresh into what is stored then. The same for
// the cards of a file read already (the window's Import All), whose records serve every attempt.
TEST_F(PersonMergeTest, AFileImportRefusedAsStaleIsMergedAfreshWhole) {
    for (const bool readFirst : {false, true}) {
        SCOPED_TRACE(readFirst ? "cards read first" : "the file");
        // A book per pass: `store` adds to what is there, so a shared file would hold a second
        // Jane in the second pass.
        bookName = readFirst ? "read-first.sqlite" : "file.sqlite";
        writes = 0;
        store({person("Jane", "Doe", {{kABHomeLabel, "1"}})});
        ABAddressBookRef book = openInterleaved(
            [&] {
                ABAddressBookRef other = open();
                ABRecordRef jane = ABAddressBookCopyFirstPersonWithCompositeName(other, "Jane Doe");
                auto phones = ABMultiValueCreateMutableCopy(
                    ABRecordCopyValue(jane, kABPersonPhoneProperty).asMultiValue());
                ASSERT_TRUE(
                    ABMultiValueAddValueAndLabel(phones, Value("2"), kABOtherLabel, nullptr));
                ASSERT_TRUE(ABRecordSetValue(jane, kABPersonPhoneProperty,
                                             Value(ABMultiValueRef(phones)), nullptr));
                // Both changes go into one save. Rick is unknown when the importer first looks, so
                // its first attempt would add him; by the second he is stored with 4 and must gain
                // 5 instead.
                ASSERT_TRUE(ABAddressBookAddRecord(
                    other, person("Rick", "Roe", {{kABHomeLabel, "4"}}), nullptr));
                ASSERT_TRUE(ABAddressBookSave(other, nullptr));
            },
            1);
        ABVCardFile file;
        std::string error;
        ASSERT_TRUE(
            file.initWithData("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane\r\nTEL;TYPE=WORK:3\r\n"
                              "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick\r\n"
                              "TEL;TYPE=WORK:5\r\nEND:VCARD\r\n",
                              &error))
            << error;
        ABVCardImporter importer;
        ASSERT_TRUE(importer.initWithAddressBook(book, ABPersonMergeMode::MissingDetailsOnly));
        ABVCardImportSummary summary;
        if (readFirst) {
            // The mapper gets the file's own limits, so the cards are read under the same bounds
            // as the file.
            const ABVCardMapper mapper(file.limits());
            std::vector<ABVCardPerson> cards;
            // The records are built once, before any attempt, so the refused first attempt must
            // leave them fit for the second: Rick's card still has to bring 5 and Jane's 3.
            for (const ABVCardText& text : file.cards()) {
                ABVCardPerson card;
                card.line = text.line;
                card.person = mapper.personFromCard(text, card.leftOut, &card.notes);
                cards.push_back(std::move(card));
            }
            ASSERT_TRUE(importer.importPeopleAndSave(cards, summary, &error)) << error;
        } else {
            ASSERT_TRUE(importer.importAndSave(file, summary, &error)) << error;
        }
        EXPECT_EQ(stored(), (std::vector<std::string>{"Jane Doe: 1 2 3", "Rick Roe: 4 5"}));
        // The refused attempt would have counted 1 added (Rick) and 1 updated (Jane). Counts
        // carried over from it would give 1 added, 3 updated.
        EXPECT_EQ(summary.description(), "0 added, 2 updated") << "the summary of the last attempt";
        // Two cards but one write per attempt: the file is saved as a whole, so a refusal leaves
        // none of its cards stored.
        EXPECT_EQ(writes, 2);
    }
}

}  // namespace
