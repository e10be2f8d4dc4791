// The vCard folder as other programs keep it: their files read and left as they are, their
// changes seen, broken files skipped and never written over.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "Books/StoreBackends.h"
#include "Classes/ABVdirStore.h"
#include "Foundation/NSLog.h"
#include "Foundation/TemporaryDirectory.h"

namespace {

// Tests ABVdirStore on a temporary folder whose cards are written directly, as another program
// would, and checks both the people it loads and the exact bytes it leaves on disk. Each open()
// gives a new store on the same folder, while forgetParsedCards drops what this process remembers
// of the cards, so that a test can act as a new process. Some tests change the environment, the
// file size limit or the folder's permissions, which affect more than the store; they put them
// back, and the order of those steps matters.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces a file that is already there. The stream is a temporary, so the file is flushed and
// closed when the statement ends, before a store can look at it; binary mode keeps the line ends
// as given.
void writeAll(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A card as khard writes one, with what Cardlet has no place for.
const char* const kKhardCard =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "UID:3f1c9a5e-khard\r\n"
    "N:Lovelace;Ada;;;\r\n"
    "FN:Ada Lovelace\r\n"
    "CATEGORIES:maths,friends\r\n"
    "X-KHARD-PRIVATE:keep me\r\n"
    "TEL;TYPE=CELL:+44 7700 900123\r\n"
    "END:VCARD\r\n";

class VdirStoreTest : public ::testing::Test {
  protected:
    // The store is returned even when opening failed; the failure is recorded and the test goes
    // on.
    std::unique_ptr<ABVdirStore> open() {
        auto store = std::make_unique<ABVdirStore>();
        CFErrorRef error;
        EXPECT_TRUE(store->initWithDirectory(folder_.path(), &error))
            << CFErrorCopyDescription(error);
        return store;
    }
    // Hidden files are listed too, so a leftover temporary file shows up in these checks. The
    // names are sorted because a directory is walked in no fixed order.
    std::vector<std::string> files() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder_.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TemporaryDirectory folder_;
};

TEST_F(VdirStoreTest, ANewContactIsAFileNamedByItsUID) {
    auto store = open();
    ABPersonData person;
    person.values[kABPersonFirstNameProperty] = Value("Grace");
    person.uid = "grace-1906";
    // Has a first name but no UID, unlike the person above, so one write covers both ways of
    // naming a file.
    ABPersonData unnamed;
    unnamed.values[kABPersonFirstNameProperty] = Value("Alan");
    ABStoreChanges changes;
    changes.added = {person, unnamed};
    ABStoreWritten written;
    ASSERT_TRUE(store->write(changes, written, nullptr));
    const std::vector<ABRecordID> ids = written.addedIDs;
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(store->fileOf(ids[0]).filename(), "grace-1906.vcf");
    // The line ends on both sides are part of the search: UID must be a whole line of its own,
    // closed by CR and LF.
    EXPECT_NE(readAll(store->fileOf(ids[0])).find("\r\nUID:grace-1906\r\n"), std::string::npos);
    // One without a UID is given one, and its file is named by it.
    const auto all = loadAll(*store);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].data.uid.size(), 36u);
    EXPECT_EQ(store->fileOf(ids[1]).filename(), all[1].data.uid + ".vcf");
    EXPECT_EQ(files().size(), 2u) << "no temporary file is left behind";
}

TEST_F(VdirStoreTest, AChangeKeepsWhatOtherProgramsWroteInTheCardAndItsFileName) {
    writeAll(folder_ / "3f1c9a5e-khard.vcf", kKhardCard);
    auto store = open();
    auto all = loadAll(*store);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].data.uid, "3f1c9a5e-khard");
    // Starts from the loaded person and changes one field. The category and the private line have
    // no place in this data, so they can survive only if the store takes them from the file when
    // it writes.
    ABPersonData changed = all[0].data;
    changed.values[kABPersonLastNameProperty] = Value("King");
    ABStoreChanges changes;
    changes.updated.push_back({all[0].id, changed, all[0].revision});
    ABStoreWritten none;
    CFErrorRef error;
    ASSERT_TRUE(store->write(changes, none, &error)) << CFErrorCopyDescription(error);
    EXPECT_EQ(files(), std::vector<std::string>{"3f1c9a5e-khard.vcf"});
    const std::string text = readAll(folder_ / "3f1c9a5e-khard.vcf");
    EXPECT_NE(text.find("CATEGORIES:maths,friends\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("X-KHARD-PRIVATE:keep me\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("UID:3f1c9a5e-khard\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("N:King;Ada;;;"), std::string::npos) << text;
    // The second search starts one character after the first hit, so finding nothing means the
    // line is there exactly once and was not added again beside the kept one.
    EXPECT_EQ(text.find("CATEGORIES", text.find("CATEGORIES") + 1), std::string::npos)
        << "kept once";
}

TEST_F(VdirStoreTest, APersonSavedUnchangedLeavesTheFileAsItIs) {
    writeAll(folder_ / "3f1c9a5e-khard.vcf", kKhardCard);
    auto store = open();
    const auto all = loadAll(*store);
    ASSERT_EQ(all.size(), 1u);
    ABStoreChanges changes;
    // The person goes back as it was read, with its revision. The comparison covers the whole
    // file, so even a rewrite with the same content in another line order would fail.
    changes.updated.push_back(all[0]);
    ABStoreWritten none;
    ASSERT_TRUE(store->write(changes, none, nullptr));
    EXPECT_EQ(readAll(folder_ / "3f1c9a5e-khard.vcf"), kKhardCard);
}

TEST_F(VdirStoreTest, AnotherProgramsChangesShowUpAndIdentifiersStayTheSame) {
    writeAll(folder_ / "3f1c9a5e-khard.vcf", kKhardCard);
    auto store = open();
    const auto before = loadAll(*store);
    ASSERT_EQ(before.size(), 1u);
    std::string renamed = kKhardCard;
    // The lengths must match the text searched for: "FN:Ada Lovelace" is 15 characters and
    // "N:Lovelace;Ada;;;" is 17. A wrong count would leave part of the old line or eat into the
    // line end.
    renamed.replace(renamed.find("FN:Ada Lovelace"), 15, "FN:Ada L.");
    renamed.replace(renamed.find("N:Lovelace;Ada;;;"), 17, "N:King;Ada;;;");
    writeAll(folder_ / "3f1c9a5e-khard.vcf", renamed);
    writeAll(folder_ / "other.vcf",
             "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:o\r\nFN:Bob\r\nN:;Bob;;;\r\n"
             "END:VCARD\r\n");
    auto other = open();
    const auto after = loadAll(*other);
    ASSERT_EQ(after.size(), 2u);
    // The identifier must be the same in a store opened after the edit, since callers hold on to
    // it, while the revision must differ so that a stale save can be noticed.
    EXPECT_EQ(after[0].id, before[0].id);
    // The card now says "Ada L." in FN and King in N; the expected name shows that it is put
    // together from N.
    EXPECT_EQ(ABCompositeNameOf(after[0].data), "Ada King");
    EXPECT_NE(after[0].revision, before[0].revision);
    std::optional<ABStoredPerson> found;
    // Asked of the store that was opened before the edit, which therefore has to notice that the
    // file has changed since its own load.
    ASSERT_TRUE(store->findFirstWithCompositeName(
        "Ada King", [](ABRecordID) { return true; }, found, nullptr));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, before[0].id);
    ASSERT_TRUE(store->findFirstWithCompositeName(
        "Ada Lovelace", [](ABRecordID) { return true; }, found, nullptr));
    EXPECT_FALSE(found) << "the old name is gone from the name cache";
}

TEST_F(VdirStoreTest, AFileThatCannotBeReadIsSkippedReportedAndNeverWritten) {
    struct Case {
        const char* name;
        std::string text;
        // Shown when a check fails, to say what kind of broken file was mishandled.
        const char* why;
    };
    const Case cases[] = {
        {"garbage.vcf", "this is not a card\n", "not a vCard at all"},
        {"two.vcf",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\n"
         "FN:B\r\nEND:VCARD\r\n",
         "two cards: reading one would lose the other on the next save"},
        {"cut.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cut", "cut short"},
    };
    for (const Case& c : cases)
        writeAll(folder_ / c.name, c.text);
    // One good card among the broken ones, so there is a contact to load and to save.
    writeAll(folder_ / "3f1c9a5e-khard.vcf", kKhardCard);
    // Starts before the store is opened, so that messages from opening and from loading are both
    // caught.
    NSLogCapture log;
    auto store = open();
    const auto all = loadAll(*store);
    ASSERT_EQ(all.size(), 1u);
    const auto skipped = store->skippedFiles();
    ASSERT_EQ(skipped.size(), std::size(cases));
    for (const Case& c : cases) {
        bool reported = false;
        // A line counts only if it names both the file and its folder; a bare file name would not
        // tell a user where to look.
        for (const std::string& line : log.lines())
            reported |= line.find(c.name) != std::string::npos &&
                        line.find(folder_.path().string()) != std::string::npos;
        EXPECT_TRUE(reported) << c.why;
    }
    // A save of another contact leaves them byte for byte.
    ABStoreChanges changes;
    ABPersonData changed = all[0].data;
    changed.values[kABPersonNoteProperty] = Value("changed");
    changes.updated.push_back({all[0].id, changed, all[0].revision});
    // No listed person has this identifier. Removing someone who is not there must not make the
    // write fail, whereas updating such a person does.
    changes.removed.push_back(all[0].id + 1000);
    ABStoreWritten none;
    ASSERT_TRUE(store->write(changes, none, nullptr));
    for (const Case& c : cases)
        EXPECT_EQ(readAll(folder_ / c.name), c.text) << c.why;
    // Three broken files give three lines in all, although both the load and the save had the
    // chance to report them.
    EXPECT_EQ(log.lines().size(), std::size(cases)) << "each reported once, not at every walk";
}

// The picker's names come from the listing, the files' stamps and the name cache; a new process
// (forgetParsedCards) must list exactly the people that reading every card gives, whoever changed
// the folder and whatever state the cache file was left in.
TEST_F(VdirStoreTest, TheNamesListMatchesTheCardsInANewProcessWhateverChangedTheFolder) {
    TemporaryDirectory cache;
    // Copied into a string before the variable is set, because setenv may make the pointer from
    // getenv invalid. The pointer itself is later used only to tell whether there was a value.
    const char* inherited = std::getenv("XDG_CACHE_HOME");
    const std::string kept = inherited ? inherited : "";
    ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    // Works from its destructor, so the variable is put back even when an assertion leaves the
    // test early. It tells an unset variable from an empty one, and being declared after the cache
    // folder, it runs before that folder goes.
    struct Restore {
        bool had;
        std::string value;
        ~Restore() {
            if (had)
                ::setenv("XDG_CACHE_HOME", value.c_str(), 1);
            else
                ::unsetenv("XDG_CACHE_HOME");
            ABVdirStore::forgetParsedCards();
        }
    } restore{inherited != nullptr, kept};
    // Cards parsed by earlier tests in this process would otherwise still be remembered at the
    // first step.
    ABVdirStore::forgetParsedCards();

    auto card = [](const std::string& uid, const std::string& fn, const std::string& n) {
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + fn + "\r\nN:" + n +
               "\r\nEND:VCARD\r\n";
    };
    // Searches the whole cache folder by extension, so the test does not depend on where or under
    // what name the store puts its cache.
    auto cacheFiles = [&] {
        std::vector<std::filesystem::path> found;
        for (const auto& e : std::filesystem::recursive_directory_iterator(cache.path())) {
            if (e.path().extension() == ".names")
                found.push_back(e.path());
        }
        return found;
    };
    // Filled in the second step and written back in the fourth, to give the store a cache older
    // than the folder.
    std::string staleCache;
    // Stays open through all the steps, as a program left running would, while the loop also opens
    // a new store each time.
    auto store = open();
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // Each step builds on the folder the one before left, so they cannot be reordered or run
    // alone.
    const Step steps[] = {
        {"files another program wrote",
         [&] {
             writeAll(folder_ / "3f1c9a5e-khard.vcf", kKhardCard);
             writeAll(folder_ / "b.vcf", card("b", "bob Builder", "Builder;bob;;;"));
             writeAll(folder_ / "c.vcf", card("c", "Carol", ";Carol;;;"));
         }},
        {"adds, a rename and a removal by Cardlet",
         [&] {
             const auto all = loadAll(*store);
             ASSERT_EQ(all.size(), 3u);
             ABStoreChanges changes;
             ABPersonData renamed = all[0].data;
             renamed.values[kABPersonFirstNameProperty] = Value("Augusta");
             changes.updated.push_back({all[0].id, renamed, all[0].revision});
             // Has to be Carol for the count at the end to come out: no later step touches c.vcf,
             // so she would remain as a fourth person.
             changes.removed.push_back(all[2].id);
             ABPersonData added;
             added.values[kABPersonLastNameProperty] = Value("Zuse");
             changes.added = ABStoreAddedPeople({added, ABPersonData{}});
             ABStoreWritten written;
             CFErrorRef error;
             ASSERT_TRUE(store->write(changes, written, &error)) << CFErrorCopyDescription(error);
             const auto caches = cacheFiles();
             ASSERT_EQ(caches.size(), 1u) << "the folder's name cache is written";
             staleCache = readAll(caches[0]);
         }},
        {"a rename, an add and a removal by another program",
         [&] {
             writeAll(folder_ / "b.vcf", card("b", "Bob Aardvark", "Aardvark;Bob;;;"));
             writeAll(folder_ / "d.vcf", card("d", "Dora", ";Dora;;;"));
             // Takes away a person whose name may still be in the cache, so a list made from the
             // cache alone would show too many.
             std::filesystem::remove(folder_ / "3f1c9a5e-khard.vcf");
         }},
        {"a name cache from before the last changes",
         [&] {
             // The restored cache dates from before b.vcf became Bob Aardvark and before d.vcf
             // existed. Names may be taken from it only where the file is still the one it
             // describes.
             writeAll(cacheFiles().at(0), staleCache);
             writeAll(folder_ / "d.vcf", card("d", "Dora Explorer", "Explorer;Dora;;;"));
         }},
        {"a card made unreadable and a broken new file",
         [&] {
             // This file could be read until now, so its earlier name must disappear from the list
             // and not be served from the cache.
             writeAll(folder_ / "b.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cut");
             writeAll(folder_ / "garbage.vcf", "this is not a card\n");
         }},
        {"a damaged name cache",
         [&] { writeAll(cacheFiles().at(0), "cardlet-vdir-names 1\nd.vcf\t1\t2\n\tx\n"); }},
    };
    // The last step damages the cache but not the cards, so the list must come out right without
    // it.
    for (const Step& step : steps) {
        step.change();
        // Forgetting comes after the change and before the open, so that the new store starts with
        // only the folder and the cache file, as a new process does.
        ABVdirStore::forgetParsedCards();
        expectNamesMatchWholeRecords(*open(), std::string(step.what) + ", in a new process");
        expectNamesMatchWholeRecords(*store, std::string(step.what) + ", read again");
    }
    std::vector<ABStoredName> names;
    ASSERT_TRUE(store->loadCompositeNames(names, nullptr));
    std::vector<std::optional<std::string>> left;
    for (const ABStoredName& name : names)
        left.push_back(name.compositeName);
    // Of the first three, Carol goes in the second step, Ada's file in the third, and b.vcf is cut
    // short in the fifth. That leaves the two people added in the second step and Dora.
    EXPECT_EQ(left.size(), 3u) << "Zuse, the nameless one and Dora; the broken files skipped";
    // These are b.vcf and garbage.vcf.
    EXPECT_EQ(store->skippedFiles().size(), 2u);
}

TEST_F(VdirStoreTest, ASaveThatCannotWriteItsFilesWritesNothingAndNamesTheFolder) {
    writeAll(folder_ / "3f1c9a5e-khard.vcf", kKhardCard);
    auto store = open();
    const auto all = loadAll(*store);
    ABStoreChanges changes;
    ABPersonData changed = all.at(0).data;
    // Long enough to take the changed card far past the 100 bytes allowed below, so writing it has
    // to fail.
    changed.values[kABPersonNoteProperty] = Value(std::string(10000, 'n'));
    changes.updated.push_back({all[0].id, changed, all[0].revision});
    ABPersonData added;
    added.values[kABPersonFirstNameProperty] = Value("Grace");
    // An update and an add together: if either were carried out alone, the folder would show it.
    changes.added = {added};
    // Files may not grow past a few bytes in this process: the disk is as good as full.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    ::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered, so the process may raise it again afterwards. SIGXFSZ is
    // ignored first, because its default action would end the process; ignored, the write fails
    // with an error the store can report.
    struct rlimit tiny = old;
    tiny.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    ABStoreWritten written;
    CFErrorRef error;
    // The result is kept and checked only after the limit is back. An assertion here could leave
    // the test with the limit still on, and the other tests would then fail to write their files.
    const bool saved = store->write(changes, written, &error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(saved);
    ASSERT_TRUE(error);
    EXPECT_NE(error->description().find(folder_.path().string()), std::string::npos)
        << error->description();
    // Neither a file for Grace nor a half-written temporary one may remain, and the old card must
    // be unchanged.
    EXPECT_EQ(files(), std::vector<std::string>{"3f1c9a5e-khard.vcf"});
    EXPECT_EQ(readAll(folder_ / "3f1c9a5e-khard.vcf"), kKhardCard);
}

TEST_F(VdirStoreTest, AFolderThatMayNotBeWrittenRefusesTheSaveWithItsName) {
    // Permission bits do not hold root back, so the save would succeed and the test would show
    // nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write any folder";
    // Opened while the folder is still writable, so that it is the save that gets refused and not
    // the opening.
    auto store = open();
    std::filesystem::permissions(
        folder_.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    ABStoreChanges changes;
    changes.added = {ABPersonData{}};
    ABStoreWritten written;
    CFErrorRef error;
    EXPECT_FALSE(store->write(changes, written, &error));
    // Given back before the assertions, so that an early exit still leaves a folder that can be
    // listed and deleted.
    std::filesystem::permissions(folder_.path(), std::filesystem::perms::owner_all);
    ASSERT_TRUE(error);
    EXPECT_NE(error->description().find(folder_.path().string()), std::string::npos);
    EXPECT_TRUE(files().empty());
}

TEST_F(VdirStoreTest, AMissingFolderIsRefusedNotMadeUp) {
    // Made by hand because open() expects success and always uses the existing folder.
    ABVdirStore store;
    CFErrorRef error;
    EXPECT_FALSE(store.initWithDirectory(folder_ / "nowhere", &error));
    ASSERT_TRUE(error);
    EXPECT_NE(error->description().find("nowhere"), std::string::npos);
    // Creating the folder would turn a mistyped path into an empty address book, so the refusal
    // must leave nothing behind.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "nowhere"));
}

TEST_F(VdirStoreTest, TemporaryFilesOfAKilledSaveAreClearedWhenTheFolderIsOpened) {
    // Both files exist before the store opens, as after a save that was cut off. They differ in
    // the start of their names, and only the one marked as Cardlet's may go; the other may still
    // be in use by its own program.
    writeAll(folder_ / ".cardlet-0123456789abc.tmp", "BEGIN:VCARD\r\n");
    writeAll(folder_ / ".other-program.tmp", "theirs");
    auto store = open();
    EXPECT_EQ(files(), std::vector<std::string>{".other-program.tmp"});
}

}  // namespace
