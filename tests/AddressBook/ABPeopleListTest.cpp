// The people list the picker shows: the SQLite store answers it from its index in exactly the
// order and with exactly the names and search fields that reading every record would give.
#include <gtest/gtest.h>

#include "AddressBook/ABSQLiteStore.h"
#include "TestSupport.h"

namespace {

// Flattens a list into pairs of identifier and name, so that one comparison of two results checks
// order, identifiers and names together. A person without a name stays in place as "(none)"
// instead of being skipped, which keeps the positions of the two lists aligned.
std::vector<std::pair<ABRecordID, std::string>> entries(const ABPeopleList& list) {
    std::vector<std::pair<ABRecordID, std::string>> out;
    for (size_t i = 0; i < list.size(); ++i)
        out.emplace_back(list.idAt(i), std::string(list.nameAt(i).value_or("(none)")));
    return out;
}

TEST(PeopleList, TheStoreAnswersInTheRuleOrderWithoutReadingRecords) {
    TemporaryDirectory dir;
    const auto path = dir.path() / "AddressBook.sqlite";
    {
        CFErrorRef error;
        auto book = ABAddressBookCreateWithPath(path, &error);
        ASSERT_TRUE(book);
        // Names that tell the orders apart: letter case, bytes above ASCII, equal names (kept by
        // identifier), people without a name, an organisation.
        for (auto [first, last] :
             std::vector<std::pair<std::string, std::string>>{{"zoe", "Adams"},
                                                              {"Zoe", "Adams"},
                                                              {"Øystein", "Lind"},
                                                              {"adam", "Brown"},
                                                              {"Adam", "Brown"},
                                                              {"", ""},
                                                              {"Émile", "Zola"},
                                                              {"zoe", "Adams"},
                                                              {"1st", "Try"},
                                                              {"", ""}}) {
            // An empty string here means the property is not set at all, so the two entries with
            // both parts empty are saved as people with no name whatsoever.
            auto person = ABPersonCreate();
            if (!first.empty()) {
                ASSERT_TRUE(ABRecordSetValue(person, kABPersonFirstNameProperty, first, &error));
            }
            if (!last.empty()) {
                ASSERT_TRUE(ABRecordSetValue(person, kABPersonLastNameProperty, last, &error));
            }
            ASSERT_TRUE(ABAddressBookAddRecord(book, person, &error));
        }
        // The company has no first or last name, so the list has to take its name from the
        // organisation: it is looked up as "acme" further down.
        auto company = ABPersonCreate();
        ASSERT_TRUE(
            ABRecordSetValue(company, kABPersonOrganizationProperty, std::string("acme"), &error));
        // The number is written with a plus sign, spaces and brackets so that its text and its
        // bare digits differ in the search fields.
        ASSERT_TRUE(ABRecordSetValue(
            company, kABPersonPhoneProperty,
            multiValue(kABMultiStringPropertyType, {{nullptr, Value("+1 (555) 010")}}), &error));
        ASSERT_TRUE(ABRecordSetValue(
            company, kABPersonEmailProperty,
            multiValue(kABMultiStringPropertyType, {{nullptr, Value("hi@acme.example")}}), &error));
        ASSERT_TRUE(ABAddressBookAddRecord(book, company, &error));
        ASSERT_TRUE(ABAddressBookSave(book, &error)) << CFErrorCopyDescription(error);
    }
    // A second store on the same path, so what it answers comes from what the save above put in
    // the file, not from the book's memory.
    ABSQLiteStore store;
    CFErrorRef error;
    ASSERT_TRUE(store.initWithPath(path, {}, &error));
    // The index's order is the rule's: the default list sorts the store's names by the rule.
    ABPeopleList fromIndex, sortedNames;
    ASSERT_TRUE(store.loadPeopleList(fromIndex, &error));
    // The qualified call bypasses the override and runs the base class's default on the same
    // store, so both lists describe the same file and can differ only in how they were made.
    ASSERT_TRUE(store.ABStore::loadPeopleList(sortedNames, &error));
    EXPECT_EQ(entries(fromIndex), entries(sortedNames));
    // Ten people from the loop and the company.
    ASSERT_EQ(fromIndex.size(), 11u);
    EXPECT_EQ(fromIndex.nameAt(0), "1st Try");
    EXPECT_EQ(fromIndex.nameAt(fromIndex.size() - 1), std::nullopt) << "no name comes last";

    ABPeopleSearchFields fieldsFromIndex, fieldsFromRecords;
    ASSERT_TRUE(store.loadPeopleSearchFields(fieldsFromIndex, &error));
    ASSERT_TRUE(store.ABStore::loadPeopleSearchFields(fieldsFromRecords, &error));
    ASSERT_EQ(fieldsFromIndex.size(), fromIndex.size()) << "one text per person of the list";
    for (size_t i = 0; i < fieldsFromIndex.size(); ++i) {
        // Texts and list entries are matched by position: text i must belong to person i. If the
        // two orders drifted apart, a search hit would point at someone else.
        EXPECT_EQ(fieldsFromIndex.ids[i], fromIndex.idAt(i));
        EXPECT_EQ(fieldsFromIndex.at(i), fieldsFromRecords.at(i)) << i;
    }
    // Looks the company up by name rather than by a fixed position. The bound ends the loop when
    // the name is missing, and the assertion after it then stops the test before an index out of
    // range is used.
    size_t acme = 0;
    while (acme < fromIndex.size() && fromIndex.nameAt(acme) != "acme")
        ++acme;
    ASSERT_LT(acme, fromIndex.size());
    // Name, e-mail, phone as typed, then the phone's digits alone, one per line: "+1 (555) 010"
    // also gives 1555010. The phone was set before the e-mail, so the order does not follow the
    // order of setting.
    EXPECT_EQ(fieldsFromIndex.at(acme), "acme\nhi@acme.example\n+1 (555) 010\n1555010");

    // Well under 300 bytes a contact for the list itself.
    EXPECT_LT(fromIndex.memoryUsed() / fromIndex.size(), 300u);
}

TEST(PeopleList, ABookWithUnsavedChangesListsThemInTheRuleOrder) {
    TemporaryDirectory dir;
    const auto path = dir.path() / "AddressBook.sqlite";
    CFErrorRef error;
    auto book = ABAddressBookCreateWithPath(path, &error);
    ASSERT_TRUE(book);
    for (const char* last : {"Brown", "Clark", "Adams"}) {
        auto person = ABPersonCreate();
        ASSERT_TRUE(ABRecordSetValue(person, kABPersonLastNameProperty, std::string(last), &error));
        ASSERT_TRUE(ABAddressBookAddRecord(book, person, &error));
    }
    // The first save numbers the people in the order they were added: Brown 1, Clark 2, Adams 3.
    // The lookups by identifier below rely on this.
    ASSERT_TRUE(ABAddressBookSave(book, &error)) << CFErrorCopyDescription(error);
    // Renamed, removed and added, none of it saved: the list is what the book holds now.
    ASSERT_TRUE(ABRecordSetValue(ABAddressBookGetPersonWithRecordID(book, 1),
                                 kABPersonLastNameProperty, std::string("Young"), &error));
    ASSERT_TRUE(
        ABAddressBookRemoveRecord(book, ABAddressBookGetPersonWithRecordID(book, 2), &error));
    auto added = ABPersonCreate();
    ASSERT_TRUE(ABRecordSetValue(added, kABPersonLastNameProperty, std::string("Baker"), &error));
    ASSERT_TRUE(ABAddressBookAddRecord(book, added, &error));
    ABPeopleList list;
    ASSERT_TRUE(ABAddressBookCopyPeopleList(book, list, &error));
    std::vector<std::string> names;
    for (const auto& [id, name] : entries(list))
        names.push_back(name);
    // Brown (1) is now Young and moves from the middle to the end, Clark (2) is gone, and Baker,
    // never saved, is sorted in between Adams and Young.
    EXPECT_EQ(names, (std::vector<std::string>{"Adams", "Baker", "Young"}));
    // Adams was the third one added, and the renamed contact below still has identifier 1: a
    // rename moves an entry but does not renumber it.
    EXPECT_EQ(list.idAt(0), 3);
    EXPECT_EQ(list.idAt(2), 1);
}

}  // namespace
