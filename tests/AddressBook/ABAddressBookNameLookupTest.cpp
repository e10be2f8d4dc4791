// Finding people by composite name through the indexes (also after the stored people with some
// names were read ahead), and the list of every name without whole records: the same people, in
// the same order (and as the same records), that a walk through the whole book finds, with
// unsaved renames, removals and additions counted.
#include <gtest/gtest.h>

#include <filesystem>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABSQLiteStore.h"
#include "Foundation/TemporaryDirectory.h"
#include "TestSupport.h"

namespace {

class AddressBookNameLookup : public ::testing::Test {
  protected:
    // A book of these people, saved; their identifiers are 1, 2, ... in this order.
    void store(std::initializer_list<ABRecordRef> people) {
        ABAddressBookRef book = ABAddressBookCreateWithPath(file);
        ASSERT_TRUE(book);
        for (const ABRecordRef& person : people)
            ASSERT_TRUE(ABAddressBookAddRecord(book, person, nullptr));
        ASSERT_TRUE(ABAddressBookSave(book, nullptr));
    }

    TemporaryDirectory directory;
    const std::filesystem::path file = directory / "AddressBook.sqlite";
};

// What a walk through every person finds for the name: the lookup must agree with it.
std::vector<ABRecordRef> walked(const ABAddressBookRef& book, const std::string& name) {
    std::vector<ABRecordRef> found;
    for (const ABRecordRef& person : ABAddressBookCopyArrayOfAllPeople(book)) {
        if (ABRecordCopyCompositeName(person) == name)
            found.push_back(person);
    }
    return found;
}

TEST_F(AddressBookNameLookup, FindsWhatAWalkFindsWithUnsavedChangesCounted) {
    store({makePerson("Ada", "Lovelace"), makePerson("Alan", "Turing"),
           makePerson("Ada", "Lovelace"), makePerson("Ada", "Lovelace")});
    ABAddressBookRef book = ABAddressBookCreateWithPath(file);
    ASSERT_TRUE(book);
    // Unsaved: the third renamed away, the fourth removed, Alan renamed to the name, one added.
    ABRecordRef third = ABAddressBookGetPersonWithRecordID(book, 3);
    ASSERT_TRUE(third);
    ASSERT_TRUE(ABRecordSetValue(third, kABPersonLastNameProperty, "Byron", nullptr));
    ASSERT_TRUE(
        ABAddressBookRemoveRecord(book, ABAddressBookGetPersonWithRecordID(book, 4), nullptr));
    ASSERT_TRUE(ABRecordSetValue(ABAddressBookGetPersonWithRecordID(book, 2),
                                 kABPersonFirstNameProperty, "Ada", nullptr));
    ASSERT_TRUE(ABRecordSetValue(ABAddressBookGetPersonWithRecordID(book, 2),
                                 kABPersonLastNameProperty, "Lovelace", nullptr));
    ASSERT_TRUE(ABAddressBookAddRecord(book, makePerson("Ada", "Lovelace"), nullptr));

    struct Case {
        std::string name;
        size_t count;
    } cases[] = {{"Ada Lovelace", 3}, {"Ada Byron", 1}, {"Alan Turing", 0}, {"Grace Hopper", 0}};
    for (const Case& c : cases) {
        CFErrorRef error;
        const std::vector<ABRecordRef> found =
            ABAddressBookCopyPeopleWithCompositeName(book, c.name, &error);
        EXPECT_FALSE(error) << c.name;
        EXPECT_EQ(found.size(), c.count) << c.name;
        EXPECT_EQ(found, walked(book, c.name)) << c.name;
    }
    EXPECT_EQ(ABAddressBookCopyPeopleWithCompositeName(book, "Ada Byron").at(0), third);

    // The store's one read of everyone with the names agrees with its walk, one person at a time.
    ABSQLiteStore store;
    ASSERT_TRUE(store.initWithPath(file, {}, nullptr));
    auto notThird = [](ABRecordID id) { return id != 3; };
    const std::vector<std::string_view> names = {"Ada Lovelace", "Nobody", "Alan Turing"};
    std::vector<ABStoredPerson> once, walkedOneByOne;
    ASSERT_TRUE(store.loadPeopleWithCompositeNames(names, notThird, once, nullptr));
    ASSERT_TRUE(
        store.ABStore::loadPeopleWithCompositeNames(names, notThird, walkedOneByOne, nullptr));
    std::vector<ABRecordID> ids;
    for (const ABStoredPerson& p : once)
        ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<ABRecordID>{1, 4, 2}));
    ASSERT_EQ(walkedOneByOne.size(), once.size());
    for (size_t i = 0; i < once.size(); ++i) {
        EXPECT_EQ(once[i].id, walkedOneByOne[i].id);
        EXPECT_EQ(once[i].data, walkedOneByOne[i].data);
    }
}

}  // namespace

namespace {

TEST_F(AddressBookNameLookup, TheListOfNamesIsTheBooksOwnWithUnsavedChangesCounted) {
    store({makePerson("Ada", "Lovelace"), ABPersonCreate() /* no name */,
           makePerson("Alan", "Turing"), makePerson("Grace", "Hopper")});
    // The store's own list of names agrees with the one made from whole records.
    ABSQLiteStore store;
    ASSERT_TRUE(store.initWithPath(file, {}, nullptr));
    std::vector<ABStoredName> fromNames, fromPeople;
    ASSERT_TRUE(store.loadCompositeNames(fromNames, nullptr));
    ASSERT_TRUE(store.ABStore::loadCompositeNames(fromPeople, nullptr));
    ASSERT_EQ(fromNames.size(), 4u);
    for (size_t i = 0; i < fromNames.size(); ++i) {
        EXPECT_EQ(fromNames[i].id, fromPeople[i].id);
        EXPECT_EQ(fromNames[i].compositeName, fromPeople[i].compositeName);
    }
    EXPECT_EQ(fromNames[1].compositeName, std::nullopt);

    ABAddressBookRef book = ABAddressBookCreateWithPath(file);
    ASSERT_TRUE(book);
    ASSERT_TRUE(ABRecordSetValue(ABAddressBookGetPersonWithRecordID(book, 3),
                                 kABPersonLastNameProperty, "Mathison", nullptr));
    ASSERT_TRUE(
        ABAddressBookRemoveRecord(book, ABAddressBookGetPersonWithRecordID(book, 4), nullptr));
    ASSERT_TRUE(ABAddressBookAddRecord(book, makePerson("Edsger", "Dijkstra"), nullptr));
    std::vector<std::pair<ABRecordID, std::optional<std::string>>> listed, walked;
    for (const ABAddressBookName& name : ABAddressBookCopyArrayOfAllNames(book))
        listed.emplace_back(name.id, name.compositeName);
    for (const ABRecordRef& person : ABAddressBookCopyArrayOfAllPeople(book))
        walked.emplace_back(ABRecordGetRecordID(person), ABRecordCopyCompositeName(person));
    EXPECT_EQ(listed, walked);
    EXPECT_EQ(listed.size(), 4u);
}

}  // namespace

namespace {

TEST_F(AddressBookNameLookup, NamesReadAheadAreFoundWithoutTheStoreUntilTheNextRevert) {
    store({makePerson("Ada", "Lovelace"), makePerson("Alan", "Turing"),
           makePerson("Ada", "Lovelace")});
    ABAddressBookRef book = ABAddressBookCreateWithPath(file);
    ASSERT_TRUE(book);
    ASSERT_TRUE(ABAddressBookPrefetchCompositeNames(
        book, {"Ada Lovelace", "Grace Hopper", "Ada Lovelace"}, nullptr));
    ABRecordRef first = ABAddressBookCopyFirstPersonWithCompositeName(book, "Ada Lovelace");
    ASSERT_TRUE(first);
    EXPECT_EQ(ABRecordGetRecordID(first), 1);
    // Renamed away, the first gives its place to the next one read ahead.
    ASSERT_TRUE(ABRecordSetValue(first, kABPersonLastNameProperty, "Byron", nullptr));
    ABRecordRef next = ABAddressBookCopyFirstPersonWithCompositeName(book, "Ada Lovelace");
    ASSERT_TRUE(next);
    EXPECT_EQ(ABRecordGetRecordID(next), 3);
    EXPECT_EQ(ABAddressBookCopyPeopleWithCompositeName(book, "Ada Lovelace"),
              (std::vector<ABRecordRef>{next}));
    // A name that was not read ahead is still looked up in the store.
    EXPECT_TRUE(ABAddressBookCopyFirstPersonWithCompositeName(book, "Alan Turing"));

    // Someone else adds a Grace Hopper: not seen through the names read ahead, until a revert.
    {
        ABAddressBookRef other = ABAddressBookCreateWithPath(file);
        ASSERT_TRUE(ABAddressBookAddRecord(other, makePerson("Grace", "Hopper"), nullptr));
        ASSERT_TRUE(ABAddressBookSave(other, nullptr));
    }
    EXPECT_FALSE(ABAddressBookCopyFirstPersonWithCompositeName(book, "Grace Hopper"));
    ABAddressBookRevert(book);
    EXPECT_TRUE(ABAddressBookCopyFirstPersonWithCompositeName(book, "Grace Hopper"));
}

}  // namespace
