// What every store does alike, whichever program keeps the contacts: one table of backends.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

// Runs the same tests against each backend that storeBackendNames() lists, with the backend's name
// as the test parameter. The fixture sets the backend up on a new temporary directory, and a test
// then opens as many stores on that place as it needs, each standing for a separate program.
// Changes go in as one ABStoreChanges and the answer comes back in ABStoreWritten; an update
// carries the revision its person was read with, so a person must be loaded before it can be
// changed. The kill test also starts this executable a second time, steered by two environment
// variables.
extern char** environ;

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABRecordInternal.h"
#include "Books/StoreBackends.h"
#include "Classes/ABStoredCard.h"
#include "Classes/ContactFixtures.h"
#include "Classes/VCardTestSupport.h"
#include "Foundation/TemporaryDirectory.h"

namespace {

// Set only in the environment of the saving process that the kill test starts. Its presence is
// what makes SetUp take over an existing place instead of making a new one.
constexpr const char* kSaverPlace = "CARDLET_TEST_SAVER_PLACE";

// An empty note leaves the property out altogether rather than storing an empty text. No UID is
// set either, so the store has to give one.
ABPersonData personNamed(const std::string& first, const std::string& last,
                         const std::string& note = {}) {
    ABPersonData person;
    person.values[kABPersonFirstNameProperty] = Value(first);
    person.values[kABPersonLastNameProperty] = Value(last);
    if (!note.empty())
        person.values[kABPersonNoteProperty] = Value(note);
    return person;
}

// Turns a person into text by way of a temporary record, so that a failed comparison prints both
// people and not just that they differ.
std::string describe(const ABPersonData& person) {
    return vcardtest::describePerson(std::make_shared<ABRecord>(person));
}

class StoreBehaviour : public ::testing::TestWithParam<std::string> {
  protected:
    // A fatal failure or a skip here keeps the test body from running, so the tests can use
    // backend_ without checking it again.
    void SetUp() override {
        backend_ = makeStoreBackend(GetParam());
        ASSERT_TRUE(backend_);
        // A process started by a test to save on its place (see the kill test).
        if (const char* place = std::getenv(kSaverPlace)) {
            // This has to come before setUp(): the saver must work on the people its parent has
            // already stored, not on a new empty place. The saver's own directory_ stays unused.
            backend_->adopt(place);
            return;
        }
        // A backend that cannot be set up and gives a reason is skipped; one that fails without a
        // reason fails the test.
        const bool made = backend_->setUp(directory_.path());
        if (!made && !backend_->skipped().empty())
            GTEST_SKIP() << backend_->skipped();
        ASSERT_TRUE(made);
    }

    // Each call gives a new store object on the same place. A failure is recorded but does not end
    // the test, and the result is then null, which is why callers assert on it before use.
    std::unique_ptr<ABStore> open() {
        CFErrorRef error;
        auto store = backend_->open(&error);
        EXPECT_TRUE(store) << CFErrorCopyDescription(error);
        return store;
    }

    // A person without a name appears as an empty string, so the list keeps one entry per person,
    // in the order of loadAll.
    std::vector<std::string> names(ABStore& store) {
        std::vector<std::string> all;
        for (const ABStoredPerson& p : loadAll(store))
            all.push_back(ABCompositeNameOf(p.data).value_or(""));
        return all;
    }

    // Returns the identifiers in the order the people were passed. A failed write does not stop
    // the test here, so callers assert the number of identifiers before they index them.
    std::vector<ABRecordID> add(ABStore& store, std::vector<ABPersonData> added) {
        ABStoreChanges changes;
        changes.added = std::move(added);
        ABStoreWritten written;
        CFErrorRef error;
        EXPECT_TRUE(store.write(changes, written, &error)) << CFErrorCopyDescription(error);
        // What a write answers is one entry per added person, in order.
        EXPECT_EQ(written.addedRevisions.size(), written.addedIDs.size());
        EXPECT_EQ(written.addedUIDs.size(), written.addedIDs.size());
        return written.addedIDs;
    }

    // Declared before backend_ and therefore destroyed after it: the backend can still reach its
    // files while it shuts down.
    TemporaryDirectory directory_;
    std::unique_ptr<StoreBackend> backend_;
};

// The rich contact as a card can carry it (an instant-message entry without a user name has no
// card form, dates are days), so that every backend is held to the same person.
ABPersonData richAsCardsKeepIt() {
    ABPersonData person;
    std::string error;
    // Writing the contact as a card and reading it back drops what a card cannot hold. Without
    // this round trip, a backend that stores cards would fail for losses that belong to the
    // format.
    EXPECT_TRUE(
        ABStoredCardRead(ABStoredCardWrite(fixtures::richContact()->data(), {}), person, &error))
        << error;
    // Set after the read, so the UID is this fixed one whatever the card carried, and the test can
    // look for it after reopening.
    person.uid = "rich-contact-1";
    return person;
}

TEST_P(StoreBehaviour, EveryPropertyAndThePictureSurviveReopening) {
    const ABPersonData rich = richAsCardsKeepIt();
    {
        // The inner block destroys the writing store before the next one opens, so the comparison
        // below cannot be met from that object's memory.
        auto store = open();
        ASSERT_TRUE(store);
        ASSERT_EQ(add(*store, {rich, personNamed("Grace", "Hopper")}).size(), 2u);
    }
    auto reopened = open();
    ASSERT_TRUE(reopened);
    const auto all = loadAll(*reopened);
    ASSERT_EQ(all.size(), 2u);
    // Checking by position relies on loadAll putting the rich contact before Grace Hopper.
    EXPECT_EQ(describe(all[0].data), describe(rich));
    EXPECT_EQ(all[0].data.uid, rich.uid) << "the UID travels too";
    EXPECT_EQ(ABCompositeNameOf(all[1].data), "Grace Hopper");
    CFIndex count = 0;
    ASSERT_TRUE(reopened->countPeople(count, nullptr));
    EXPECT_EQ(count, 2);
}

// A list of names (the picker's) agrees with the people, also from a store opened afresh.
TEST_P(StoreBehaviour, TheListOfNamesIsThePeoplesNamesInPlatformOrder) {
    {
        auto store = open();
        ASSERT_TRUE(store);
        ASSERT_EQ(add(*store,
                      {personNamed("Zoe", "Adams"), ABPersonData{}, personNamed("Ada", "Lovelace")})
                      .size(),
                  3u);
    }
    auto store = open();
    ASSERT_TRUE(store);
    // The names are loaded before the people, so this store cannot build the list from records it
    // has already read. The person without any values must be listed as well: leaving it out would
    // give two names for three people.
    std::vector<ABStoredName> names;
    CFErrorRef error;
    ASSERT_TRUE(store->loadCompositeNames(names, &error)) << CFErrorCopyDescription(error);
    const auto people = loadAll(*store);
    ASSERT_EQ(names.size(), people.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i].id, people[i].id);
        EXPECT_EQ(names[i].compositeName, ABCompositeNameOf(people[i].data));
    }
}

// The picker lists names without whole records; another store on the place (as another program)
// must see the same people by the same identifiers after each change.
TEST_P(StoreBehaviour, TheNamesListIsTheNamesOfTheWholeRecordsAfterEachChange) {
    auto store = open();
    ASSERT_TRUE(store);
    const auto ids = add(*store, {personNamed("Grace", "Hopper"), personNamed("ada", "Lovelace"),
                                  personNamed("Alan", "Turing"), ABPersonData{}});
    ASSERT_EQ(ids.size(), 4u);
    // Compared in a store that has just been opened, which has to find the names without having
    // written them.
    expectNamesMatchWholeRecords(*open(), "after adds");
    const auto all = loadAll(*store);
    ABStoreChanges changes;
    ABPersonData renamed = all[2].data;
    renamed.values[kABPersonLastNameProperty] = Value("Aardvark");
    // The update and the removal go in one write, with identifiers and revision taken from the
    // same load. The updated person is sent whole, not just the changed field.
    changes.updated.push_back({all[2].id, renamed, all[2].revision});
    changes.removed.push_back(all[0].id);
    ABStoreWritten written;
    CFErrorRef error;
    ASSERT_TRUE(store->write(changes, written, &error)) << CFErrorCopyDescription(error);
    expectNamesMatchWholeRecords(*open(), "after a rename and a removal");
    // The writing store is checked too, because anything it remembers from before the write must
    // follow the rename and the removal.
    expectNamesMatchWholeRecords(*store, "in the store that wrote them");
}

TEST_P(StoreBehaviour, AddedPeopleGetIdentifiersThatFindThemAgain) {
    auto store = open();
    ASSERT_TRUE(store);
    const auto ids = add(*store, {personNamed("Ada", "Lovelace"), personNamed("Alan", "Turing")});
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(names(*store), (std::vector<std::string>{"Ada Lovelace", "Alan Turing"}));
    for (size_t i = 0; i < ids.size(); ++i) {
        // The return value says whether the lookup worked, and the optional says whether there is
        // such a person; both need checking.
        std::optional<ABStoredPerson> person;
        ASSERT_TRUE(store->loadPerson(ids[i], person, nullptr));
        ASSERT_TRUE(person);
        EXPECT_EQ(person->id, ids[i]);
        EXPECT_EQ(ABCompositeNameOf(person->data), i == 0 ? "Ada Lovelace" : "Alan Turing");
        EXPECT_FALSE(person->data.uid.empty()) << "a new person gets a UID";
        bool contains = false;
        ASSERT_TRUE(store->containsPerson(ids[i], contains, nullptr));
        EXPECT_TRUE(contains);
    }
}

TEST_P(StoreBehaviour, FirstWithCompositeNameIsTheFirstInPlatformOrderThatIsAccepted) {
    auto store = open();
    ASSERT_TRUE(store);
    // Two people share a name and differ only in their notes, which is how the test tells which of
    // them was found.
    const auto ids =
        add(*store, {personNamed("Ada", "Lovelace", "one"), personNamed("Alan", "Turing"),
                     personNamed("Ada", "Lovelace", "two")});
    ASSERT_EQ(ids.size(), 3u);
    std::optional<ABStoredPerson> found;
    ASSERT_TRUE(store->findFirstWithCompositeName(
        "Ada Lovelace", [](ABRecordID) { return true; }, found, nullptr));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, ids[0]);
    // The filter turns down the first Ada, so the search must go on past her and past Alan, whose
    // name differs, to the third person added.
    ASSERT_TRUE(store->findFirstWithCompositeName(
        "Ada Lovelace", [&](ABRecordID id) { return id != ids[0]; }, found, nullptr));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, ids[2]);
    EXPECT_EQ(found->data.values[kABPersonNoteProperty], Value("two"));
    // Finding nobody is still a successful call. The optional held the second Ada until now, so
    // the search must also empty it.
    ASSERT_TRUE(store->findFirstWithCompositeName(
        "ada lovelace", [](ABRecordID) { return true; }, found, nullptr));
    EXPECT_FALSE(found) << "letter case counts";
}

TEST_P(StoreBehaviour, UpdatesAndRemovalsReachAnotherStoreOnTheSamePlace) {
    auto store = open();
    ASSERT_TRUE(store);
    const auto ids = add(*store, {personNamed("Ada", "Lovelace"), personNamed("Alan", "Turing")});
    ASSERT_EQ(ids.size(), 2u);
    ABStoreChanges changes;
    // The revision is read by position, which relies on Ada coming first in loadAll. The new data
    // replaces hers as a whole.
    changes.updated.push_back({ids[0], personNamed("Ada", "King"), loadAll(*store)[0].revision});
    changes.removed.push_back(ids[1]);
    ABStoreWritten none;
    CFErrorRef error;
    ASSERT_TRUE(store->write(changes, none, &error)) << CFErrorCopyDescription(error);
    auto other = open();
    ASSERT_TRUE(other);
    EXPECT_EQ(names(*other), std::vector<std::string>{"Ada King"});
}

TEST_P(StoreBehaviour, AChangeToAPersonRemovedElsewhereWritesNothing) {
    auto store = open();
    ASSERT_TRUE(store);
    const auto ids = add(*store, {personNamed("Ada", "Lovelace"), personNamed("Alan", "Turing")});
    ASSERT_EQ(ids.size(), 2u);
    // Loaded before the other store removes Alan, so the update below carries an identifier and a
    // revision that were valid when read.
    const auto before = loadAll(*store);
    {
        auto other = open();
        ABStoreChanges removal;
        removal.removed.push_back(loadAll(*other)[1].id);
        ABStoreWritten none;
        ASSERT_TRUE(other->write(removal, none, nullptr));
    }
    ABStoreChanges changes;
    changes.updated.push_back({before[1].id, personNamed("Alan", "Mathison"), before[1].revision});
    // The added person shows that a write is all or nothing: if the store applied the parts it
    // could, Grace Hopper would turn up in the last check.
    changes.added = {personNamed("Grace", "Hopper")};
    ABStoreWritten addedIDs;
    CFErrorRef error;
    EXPECT_FALSE(store->write(changes, addedIDs, &error));
    ASSERT_TRUE(error);
    // A refused write must not hand out identifiers, since a caller would take them for people
    // that exist.
    EXPECT_TRUE(addedIDs.addedIDs.empty());
    EXPECT_EQ(names(*open()), std::vector<std::string>{"Ada Lovelace"});
}

TEST_P(StoreBehaviour, AStaleWriteIsRefusedAsAConflictAndWritesNothing) {
    auto store = open();
    ASSERT_TRUE(store);
    ASSERT_EQ(add(*store, {personNamed("Ada", "Lovelace")}).size(), 1u);
    // This copy is kept across the other store's write. Both stores start from the same revision;
    // theirs is written first and moves the person on, so the one held here no longer matches.
    const ABStoredPerson read = loadAll(*store).at(0);
    ASSERT_FALSE(read.revision.empty());
    {
        auto other = open();
        const ABStoredPerson theirs = loadAll(*other).at(0);
        ABStoreChanges changes;
        changes.updated.push_back(
            {theirs.id, personNamed("Ada", "Lovelace", "theirs"), theirs.revision});
        ABStoreWritten none;
        CFErrorRef error;
        ASSERT_TRUE(other->write(changes, none, &error)) << CFErrorCopyDescription(error);
    }
    ABStoreChanges mine;
    mine.updated.push_back({read.id, personNamed("Ada", "Lovelace", "mine"), read.revision});
    mine.added = {personNamed("Grace", "Hopper")};
    ABStoreWritten addedIDs;
    CFErrorRef error;
    EXPECT_FALSE(store->write(mine, addedIDs, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), kABConflictError) << error->description();
    const auto after = loadAll(*open());
    ASSERT_EQ(after.size(), 1u) << "the add of the refused save was not written";
    // The other store's note must still be there: a store that reported the conflict after writing
    // would leave "mine".
    EXPECT_EQ(after[0].data.values[kABPersonNoteProperty], Value("theirs"));
}

// A person saved as it was read changes nothing, yet is still checked: over another program's
// change it is refused like any other stale write.
TEST_P(StoreBehaviour, SavingAPersonAsItWasReadIsStillCheckedForConflicts) {
    auto store = open();
    ASSERT_TRUE(store);
    ASSERT_EQ(add(*store, {personNamed("Ada", "Lovelace")}).size(), 1u);
    const ABStoredPerson read = loadAll(*store).at(0);
    ABStoreChanges same;
    // The person goes back exactly as loaded, revision included. The write must succeed and still
    // answer with one revision for the one updated person.
    same.updated = {read};
    ABStoreWritten written;
    CFErrorRef error;
    ASSERT_TRUE(store->write(same, written, &error)) << CFErrorCopyDescription(error);
    ASSERT_EQ(written.updatedRevisions.size(), 1u);
    const ABStoredPerson now = loadAll(*store).at(0);
    EXPECT_EQ(written.updatedRevisions[0], now.revision) << "the revision the person has now";
    {
        auto other = open();
        ABStoreChanges theirs;
        // Built from the current copy and its revision, so this write is accepted and makes that
        // copy out of date.
        ABPersonData changed = now.data;
        changed.values[kABPersonNoteProperty] = Value("theirs");
        theirs.updated = {{now.id, changed, now.revision}};
        ASSERT_TRUE(other->write(theirs, written, &error)) << CFErrorCopyDescription(error);
    }
    // The data is the same as what this store last saw, but the revision is now old. A store that
    // skipped unchanged people before comparing revisions would report success here and hide the
    // other change.
    same.updated = {now};
    EXPECT_FALSE(store->write(same, written, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), kABConflictError) << error->description();
    EXPECT_EQ(loadAll(*open()).at(0).data.values[kABPersonNoteProperty], Value("theirs"));
}

TEST_P(StoreBehaviour, ANameThatWasTakenMeanwhileRefusesTheAdd) {
    auto store = open();
    ASSERT_TRUE(store);
    {
        auto other = open();
        ASSERT_EQ(add(*other, {personNamed("Ada", "Lovelace")}).size(), 1u);
    }
    ABStoreChanges changes;
    changes.added = {personNamed("Ada", "Lovelace", "received")};
    // Names listed here must not exist at the moment of writing. The store was opened before the
    // other one added Ada, so it has to look at the place as it is now, not as it was on opening.
    changes.absentNames.push_back("Ada Lovelace");
    ABStoreWritten addedIDs;
    CFErrorRef error;
    EXPECT_FALSE(store->write(changes, addedIDs, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), kABConflictError) << error->description();
    // A single entry shows that the received Ada was not added beside the first; a store that
    // ignored the condition would list the name twice.
    EXPECT_EQ(names(*open()), std::vector<std::string>{"Ada Lovelace"});
}

// Through the book, as the screens use it: saving twice in a row carries the revision the first
// save gave, and a book holding an older copy is refused rather than overwrite.
TEST_P(StoreBehaviour, ABookSavesAgainOverItsOwnSaveButNotOverAnotherBooks) {
    {
        auto store = open();
        ASSERT_TRUE(store);
        ASSERT_EQ(add(*store, {personNamed("Ada", "Lovelace")}).size(), 1u);
    }
    ABAddressBookRef mine = ABAddressBookCreateWithStore(open());
    ABAddressBookRef theirs = ABAddressBookCreateWithStore(open());
    ASSERT_TRUE(mine && theirs);
    // Read before the first book saves, so that these records hold the older revision. Loaded
    // after the loop, they would be current and the last save would rightly go through.
    const auto stale = ABAddressBookCopyArrayOfAllPeople(theirs);
    ASSERT_EQ(stale.size(), 1u);
    const ABRecordRef ada = ABAddressBookCopyArrayOfAllPeople(mine).at(0);
    CFErrorRef error;
    // The second turn is the real check: it changes the same record without reloading it, so it
    // succeeds only if the first save left its new revision behind.
    for (const char* note : {"first", "second"}) {
        ASSERT_TRUE(ABRecordSetValue(ada, kABPersonNoteProperty, Value(note), &error));
        ASSERT_TRUE(ABAddressBookSave(mine, &error))
            << note << ": " << CFErrorCopyDescription(error);
    }
    ASSERT_TRUE(ABRecordSetValue(stale[0], kABPersonNoteProperty, Value("stale"), &error));
    EXPECT_FALSE(ABAddressBookSave(theirs, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), kABConflictError) << error->description();
    EXPECT_EQ(loadAll(*open()).at(0).data.values[kABPersonNoteProperty], Value("second"));
}

// Saves every person again and again, each time with a new version in two fields, until killed.
[[noreturn]] void saveForever(StoreBackend& backend, int readyFd) {
    auto store = backend.open(nullptr);
    // Leaves at once, without running destructors or the test framework's reporting. The codes 1,
    // 2 and 3 tell opening, loading and writing apart; the parent prints the raw wait status,
    // where code 2 shows as 512 on Linux.
    if (!store)
        std::_Exit(1);
    for (int round = 1;; ++round) {
        // Loaded again in each round, so that each update carries the revision the last save gave.
        std::vector<ABStoredPerson> all;
        if (!store->loadPeople(all, nullptr))
            std::_Exit(2);
        ABStoreChanges changes;
        const std::string v = "v" + std::to_string(round);
        for (const ABStoredPerson& p : all) {
            ABPersonData data = p.data;
            data.values[kABPersonLastNameProperty] = Value(v);
            // The name and the note carry the same version, which is what lets the parent spot a
            // mix. The long note makes each save bigger, about 80,000 characters for twenty
            // people, and so leaves the kill more time to land inside one.
            data.values[kABPersonNoteProperty] = Value(v + std::string(4000, 'x'));
            changes.updated.push_back({p.id, data, p.revision});
        }
        ABStoreWritten none;
        if (!store->write(changes, none, nullptr))
            std::_Exit(3);
        // Sent once, after two full saves, so the parent does not kill a process that has yet to
        // write anything.
        if (round == 2)
            (void)!::write(readyFd, "r", 1);  // some saves done; the next may be cut short
    }
}

// A process killed with SIGKILL while it saves, again and again, leaves every person as one of
// the versions it wrote, whole: never a mix of two saves within one person, never a lost one.
// The saver is this test program again, started afresh (a fork would inherit the GLib threads
// of the Evolution Data Server client halfway through their work).
TEST_P(StoreBehaviour, AProcessKilledWhileSavingLeavesEachPersonOldOrNewWhole) {
    // True only in the started process, whose SetUp has already adopted the parent's place. The
    // call never returns, so everything below runs in the parent alone.
    if (const char* fd = std::getenv("CARDLET_TEST_SAVER_FD"))
        saveForever(*backend_, std::atoi(fd));
    {
        auto store = open();
        ASSERT_TRUE(store);
        std::vector<ABPersonData> start;
        for (int i = 0; i < 20; ++i)
            start.push_back(personNamed("P" + std::to_string(i), "v0", "v0"));
        ASSERT_EQ(add(*store, start).size(), 20u);
    }
    // The pipe is made without close-on-exec, so the started process inherits it and the
    // descriptor number passed in the environment stays valid there.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The suite and test names include the parameter, so the new process runs just this test with
    // this backend.
    std::vector<std::string> args = {
        self, std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back(std::string(kSaverPlace) + "=" + backend_->place());
    env.push_back("CARDLET_TEST_SAVER_FD=" + std::to_string(ready[1]));
    // Pointers are taken only once args and env are complete, because a growing vector moves its
    // strings and would leave earlier pointers dangling. Both arrays must end in a null pointer.
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t child = -1;
    ASSERT_EQ(::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    ::close(ready[1]);
    char byte = 0;
    // The parent's own write end is closed by now. If the saver dies early, the read therefore
    // ends with 0 bytes instead of waiting for ever.
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    // Waiting makes sure the saver is gone before the place is opened again. The assertion comes
    // after it, so a failure leaves no process behind.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(started) << "the saving process ended by itself, status " << status;

    auto store = open();
    ASSERT_TRUE(store);
    const auto all = loadAll(*store);
    ASSERT_EQ(all.size(), 20u);
    for (const ABStoredPerson& p : all) {
        const auto last = p.data.values[kABPersonLastNameProperty].asText();
        const auto note = p.data.values[kABPersonNoteProperty].asText();
        ASSERT_TRUE(last && note);
        // Someone still at "v0" has the plain note "v0"; someone at "v7" must have "v7" followed
        // by 4000 x's. Different people may be at different versions, since only a mix within one
        // person is refused.
        const std::string expectedNote =
            std::string(*last) + (*last == "v0" ? "" : std::string(4000, 'x'));
        EXPECT_EQ(std::string(*note), expectedNote) << "a person mixes two saves";
    }
}

// The backend's name becomes the last part of the test name, so it must be unique and made of
// characters that GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Backends, StoreBehaviour, ::testing::ValuesIn(storeBackendNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
