// Importing vCard files by the receive screen's rules: its match and merge in each mode, cards of
// one file meeting each other, what the summary counts, one transaction for a whole file, and a
// refused merge or save that leaves the stored book as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABPersonUID.h"
#include "AddressBook/ABRecordInternal.h"
#include "AddressBook/ABSQLiteStore.h"
#include "AddressBook/ForwardingStore.h"
#include "Classes/ABPersonMerge.h"
#include "Classes/ABVCardImporter.h"
#include "Classes/MyHelpers.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/UIApplication.h"
#include "VCardTestSupport.h"

using namespace vcardtest;
using ImportMode = ABVCardImporter::ImportMode;

namespace {

// A store that passes everything to SQLite, counts the writes and may refuse them.
class CountingStore : public ForwardingStore {
  public:
    CountingStore(std::unique_ptr<ABStore> inner, std::shared_ptr<std::atomic<int>> writes,
                  bool refuse, std::shared_ptr<std::vector<std::string>> uids = {})
        : ForwardingStore(std::move(inner)),
          writes_(std::move(writes)),
          refuse_(refuse),
          uids_(std::move(uids)) {}
    bool write(const ABStoreChanges& changes, ABStoreWritten& ids, CFErrorRef* e) override {
        ++*writes_;
        // The UIDs the book hands the store, whether or not this store keeps them.
        if (uids_) {
            for (const ABStoredPerson& person : changes.updated)
                uids_->push_back(person.data.uid);
            for (const ABPersonData& person : changes.added)
                uids_->push_back(person.uid);
        }
        if (refuse_) {
            CFErrorSet(e, kABAddressBookErrorDomain, kABStoreError, "The disk is full");
            return false;
        }
        return ForwardingStore::write(changes, ids, e);
    }

  private:
    std::shared_ptr<std::atomic<int>> writes_;
    bool refuse_;
    std::shared_ptr<std::vector<std::string>> uids_;
};

class ABVCardImporterTest : public ::testing::Test {
  protected:
    ABAddressBookRef openBook(bool refuseWrites = false) {
        auto store = std::make_unique<ABSQLiteStore>();
        CFErrorRef error;
        EXPECT_TRUE(store->initWithPath(directory / "AddressBook.sqlite", {}, &error))
            << CFErrorCopyDescription(error);
        return ABAddressBookCreateWithStore(
            std::make_unique<CountingStore>(std::move(store), writes, refuseWrites, uids));
    }

    void store(const std::vector<ABRecordRef>& people) {
        ABAddressBookRef book = openBook();
        CFErrorRef error;
        for (const ABRecordRef& person : people)
            ASSERT_TRUE(ABAddressBookAddRecord(book, person, &error));
        ASSERT_TRUE(ABAddressBookSave(book, &error)) << CFErrorCopyDescription(error);
        *writes = 0;
    }

    // Every stored person, as a fresh book reads them.
    std::vector<std::string> stored() {
        std::vector<std::string> people;
        for (const ABRecordRef& person : ABAddressBookCopyArrayOfAllPeople(openBook()))
            people.push_back(describePerson(person));
        return people;
    }

    static ABVCardFile fileOf(const std::string& text) {
        ABVCardFile file;
        std::string error;
        EXPECT_TRUE(file.initWithData(text, &error)) << error;
        return file;
    }

    // Imports and saves; answers the summary's description.
    std::string importAndSave(const std::string& text, ImportMode mode) {
        ABVCardImporter importer;
        EXPECT_TRUE(importer.initWithAddressBook(openBook(), mode));
        ABVCardImportSummary summary;
        std::string error;
        EXPECT_TRUE(importer.importFile(fileOf(text), summary, &error)) << error;
        EXPECT_TRUE(importer.save(&error)) << error;
        return summary.description();
    }

    TemporaryDirectory directory;
    std::shared_ptr<std::atomic<int>> writes = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::vector<std::string>> uids = std::make_shared<std::vector<std::string>>();

    // Imports a file of tests/data/vcard/faults in the mode; the summary.
    ABVCardImportSummary importFault(const char* name, ImportMode mode) {
        ABVCardFile file;
        std::string error;
        EXPECT_TRUE(file.initWithContentsOfFile(
            std::string(CARDLET_TEST_DATA "/vcard/faults/") + name, &error))
            << error;
        ABVCardImporter importer;
        EXPECT_TRUE(importer.initWithAddressBook(openBook(), mode));
        ABVCardImportSummary summary;
        EXPECT_TRUE(importer.importFile(file, summary, &error)) << error;
        EXPECT_TRUE(importer.save(&error)) << error;
        return summary;
    }
};

ABRecordRef janeDoe(const Entries& phones, const char* title) {
    return PersonBuilder()
        .set(kABPersonFirstNameProperty, "Jane")
        .set(kABPersonLastNameProperty, "Doe")
        .set(kABPersonJobTitleProperty, title)
        .multi(kABPersonPhoneProperty, phones)
        .build();
}

TEST_F(ABVCardImporterTest, EachModeMergesAsTheReceiveScreenDoes) {
    const Entries existingPhones = {{label(kABPersonPhoneMobileLabel), "A"}};
    const std::string card =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nTITLE:New\r\nTEL;TYPE=CELL:B\r\n"
        "TEL;TYPE=WORK:C\r\nEND:VCARD\r\n";
    struct Case {
        ImportMode mode;
        const char* summary;
        std::vector<ABRecordRef> after;  // the stored book, in order
    };
    const Case cases[] = {
        // existing details win; the work number it lacked comes in
        {ImportMode::MissingDetailsOnly,
         "0 added, 1 updated",
         {janeDoe({{label(kABPersonPhoneMobileLabel), "A"}, {label(kABWorkLabel), "C"}}, "Old")}},
        // received details win
        {ImportMode::UpdateExisting,
         "0 added, 1 updated",
         {janeDoe({{label(kABPersonPhoneMobileLabel), "B"}, {label(kABWorkLabel), "C"}}, "New")}},
        // a second contact of the same name; the first untouched
        {ImportMode::NewContact,
         "1 added, 0 updated",
         {janeDoe(existingPhones, "Old"),
          janeDoe({{label(kABPersonPhoneMobileLabel), "B"}, {label(kABWorkLabel), "C"}}, "New")}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(directory / "AddressBook.sqlite");
        std::filesystem::remove(directory / "AddressBook.sqlite-wal");
        std::filesystem::remove(directory / "AddressBook.sqlite-shm");
        store({janeDoe(existingPhones, "Old")});
        EXPECT_EQ(importAndSave(card, c.mode), c.summary);
        std::vector<std::string> expected;
        for (const ABRecordRef& person : c.after)
            expected.push_back(describePerson(person));
        EXPECT_EQ(stored(), expected) << c.summary;
        EXPECT_EQ(*writes, 1) << "one save";
    }
}

TEST_F(ABVCardImporterTest, CardsOfOneFileMeetEachOtherAndTheSummaryCountsEveryOutcome) {
    store({janeDoe({{label(kABPersonPhoneMobileLabel), "A"}}, "Old")});
    const std::string text =
        // Ada: new
        "BEGIN:VCARD\r\nN:Lovelace;Ada\r\nEND:VCARD\r\n"
        // Jane Doe with nothing she lacks: unchanged
        "BEGIN:VCARD\r\nN:Doe;Jane\r\nTEL;TYPE=CELL:Z\r\nTITLE:Other\r\nEND:VCARD\r\n"
        // no name at all: skipped
        "BEGIN:VCARD\r\nNOTE:who?\r\nCATEGORIES:x\r\nEND:VCARD\r\n"
        // Bob, then Bob again with an email: merged into the Bob just added
        "BEGIN:VCARD\r\nN:Roe;Bob\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nN:Roe;Bob\r\nEMAIL:bob@example.org\r\nEND:VCARD\r\n";
    ABVCardImporter importer;
    ASSERT_TRUE(importer.initWithAddressBook(openBook(), ImportMode::MissingDetailsOnly));
    ABVCardImportSummary summary;
    std::string error;
    std::vector<size_t> progress;
    ASSERT_TRUE(importer.importFile(fileOf(text), summary, &error, [&](size_t done, size_t total) {
        EXPECT_EQ(total, 5u);
        progress.push_back(done);
    })) << error;
    EXPECT_EQ(summary.description(), "2 added, 1 updated, 1 unchanged, 1 skipped: no name");
    EXPECT_EQ(progress, (std::vector<size_t>{1, 2, 3, 4, 5}));
    using Outcome = ABVCardImportCard::Outcome;
    ASSERT_EQ(summary.cards.size(), 5u);
    const std::pair<std::string, Outcome> outcomes[] = {
        {"Ada Lovelace", Outcome::Added}, {"Jane Doe", Outcome::Unchanged},
        {"", Outcome::SkippedNoName},     {"Bob Roe", Outcome::Added},
        {"Bob Roe", Outcome::Updated},
    };
    for (size_t i = 0; i < summary.cards.size(); ++i) {
        EXPECT_EQ(summary.cards[i].name, outcomes[i].first) << i;
        EXPECT_EQ(summary.cards[i].outcome, outcomes[i].second) << i;
    }
    EXPECT_EQ(summary.cards[2].line, 9u);
    EXPECT_EQ(summary.leftOut, (ABVCardLeftOut{{"CATEGORIES", 1}}));
    EXPECT_EQ(*writes, 0) << "nothing written before the save";
    ASSERT_TRUE(importer.save(&error)) << error;
    EXPECT_EQ(*writes, 1);
    const std::vector<std::string> after = stored();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_NE(after[2].find("(no label) \"bob@example.org\""), std::string::npos) << after[2];
}

TEST_F(ABVCardImporterTest, AFileOfThousandsOfCardsIsOneTransaction) {
    const ABVCardMapper mapper;
    std::string text;
    constexpr int kCards = 5000;
    for (int i = 0; i < kCards; ++i)
        text += mapper.cardFromPerson(plainPerson(i));
    EXPECT_EQ(importAndSave(text, ImportMode::MissingDetailsOnly), "5000 added, 0 updated");
    EXPECT_EQ(*writes, 1);
    EXPECT_EQ(ABAddressBookGetPersonCount(openBook()), kCards);
}

TEST_F(ABVCardImporterTest, ARefusedSaveOrMergeLeavesTheStoredBookAsItWas) {
    const ABRecordRef existing = janeDoe({{label(kABPersonPhoneMobileLabel), "A"}}, "Old");
    store({existing});
    const std::vector<std::string> before = stored();
    const std::string text =
        "BEGIN:VCARD\r\nN:Lovelace;Ada\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nN:Doe;Jane\r\nTEL;TYPE=WORK:C\r\nEND:VCARD\r\n";

    // The store refuses the save.
    {
        ABVCardImporter importer;
        ASSERT_TRUE(importer.initWithAddressBook(openBook(true), ImportMode::UpdateExisting));
        ABVCardImportSummary summary;
        std::string error;
        ASSERT_TRUE(importer.importFile(fileOf(text), summary, &error)) << error;
        EXPECT_FALSE(importer.save(&error));
        EXPECT_EQ(error, "The disk is full");
        // The refusing store forwards nothing, so the stored book alone cannot show the save was
        // tried: the count does.
        EXPECT_EQ(*writes, 1) << "the save reached the store once";
        EXPECT_EQ(stored(), before);
    }
    // The book refuses the merge of the second card: the existing contact holds a list with an
    // entry of the wrong kind, which the merged list cannot be written with.
    {
        ABAddressBookRef book = openBook();
        ABRecordRef jane = ABAddressBookCopyFirstPersonWithCompositeName(book, "Jane Doe");
        ASSERT_TRUE(jane);
        auto phones = ABMultiValueCreateMutable(kABMultiStringPropertyType);
        ABMultiValueAddValueAndLabel(phones, Value(42), kABHomeLabel, nullptr);
        jane->setCheckedValue(kABPersonPhoneProperty, Value(ABMultiValueRef(phones)));
        ABVCardImporter importer;
        ASSERT_TRUE(importer.initWithAddressBook(book, ImportMode::UpdateExisting));
        ABVCardImportSummary summary;
        std::string error;
        EXPECT_FALSE(importer.importFile(fileOf(text), summary, &error));
        EXPECT_EQ(error.rfind("the card on line 4 (Jane Doe): I couldn't access one of the "
                              "contact's properties (",
                              0),
                  0u)
            << error;
        EXPECT_EQ(stored(), before);
    }
}

// Two cards of one name in one file: one that holds other details than the first becomes a
// contact of its own in every merging mode (merging would lose some of one or the other); one
// that only adds to it merges; and the summary says for each what happened.
TEST_F(ABVCardImporterTest, CardsOfOneNameWithOtherDetailsAreNotCollapsed) {
    for (const ImportMode mode : {ImportMode::MissingDetailsOnly, ImportMode::UpdateExisting}) {
        std::filesystem::remove_all(directory.path());
        std::filesystem::create_directories(directory.path());
        const ABVCardImportSummary summary = importFault("same-name-twice.vcf", mode);
        EXPECT_EQ(summary.description(), "2 added, 1 updated");
        EXPECT_EQ(summary.notices(),
                  (std::vector<std::string>{
                      "line 7 (John Smith): added as a contact of its own: the card on line 1 has "
                      "the same name and other details",
                      "line 13 (John Smith): updated with the contact of the card on line 1, "
                      "which has the same name"}));
        const std::vector<std::string> after = stored();
        ASSERT_EQ(after.size(), 2u);
        EXPECT_NE(after[0].find("john@first.example"), std::string::npos) << after[0];
        EXPECT_NE(after[0].find("only adds a note"), std::string::npos) << after[0];
        EXPECT_NE(after[1].find("john@second.example"), std::string::npos) << after[1];
        EXPECT_NE(after[1].find("+1 555 0200"), std::string::npos) << after[1];
    }
}

// Merged into a contact of the book that has its own values, a card in "missing details only"
// may leave the contact as it was: that is "unchanged", and what was not taken is said.
TEST_F(ABVCardImporterTest, WhatAMergeDidNotTakeIsSaid) {
    store({janeDoe({{label(kABPersonPhoneMobileLabel), "A"}}, "Old")});
    ABVCardImporter importer;
    ASSERT_TRUE(importer.initWithAddressBook(openBook(), ImportMode::MissingDetailsOnly));
    ABVCardImportSummary summary;
    std::string error;
    ASSERT_TRUE(importer.importFile(
        fileOf("BEGIN:VCARD\r\nN:Doe;Jane\r\nTEL;TYPE=CELL:Z\r\nTITLE:Other\r\nEND:VCARD\r\n"
               "BEGIN:VCARD\r\nN:Doe;Jane\r\nTEL;TYPE=CELL:A\r\nEND:VCARD\r\n"
               "BEGIN:VCARD\r\nN:;\r\nTEL:1\r\nEND:VCARD\r\n"),
        summary, &error))
        << error;
    EXPECT_EQ(summary.description(), "0 added, 0 updated, 2 unchanged, 1 skipped: no name");
    EXPECT_EQ(summary.notices(),
              (std::vector<std::string>{
                  "line 1 (Jane Doe): unchanged; not taken, as the contact has its own: TEL, TITLE",
                  "line 6 (Jane Doe): unchanged with the contact of the card on line 1, which has "
                  "the same name",
                  "line 10: skipped: no name"}));
}

// A card's UID goes to the contact it makes; a contact merged into keeps its own (the store gave
// Charles one on his first write), or takes the card's when it has none; a UID that a contact
// already has is never given to a second one.
TEST_F(ABVCardImporterTest, UidsAreKeptAndNeverGivenTwice) {
    store({firstNameOnly("Charles")});
    const ABRecordRef charles = ABAddressBookCopyArrayOfAllPeople(openBook()).at(0);
    const std::string charlesUID = ABPersonCopyUID(charles);
    ASSERT_FALSE(charlesUID.empty());
    uids->clear();
    const std::string text =
        "BEGIN:VCARD\r\nUID:ada-1\r\nN:Lovelace;Ada\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nUID:charles-1\r\nN:;Charles\r\nEMAIL:c@example.org\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nUID:ada-1\r\nN:Byron;Ada\r\nEND:VCARD\r\n";
    EXPECT_EQ(importAndSave(text, ImportMode::MissingDetailsOnly), "2 added, 1 updated");
    ASSERT_EQ(uids->size(), 3u);
    // Updated first (Charles keeps his own), then the additions.
    EXPECT_EQ((*uids)[0], charlesUID);
    EXPECT_EQ((*uids)[1], "ada-1");
    EXPECT_EQ((*uids)[2].rfind("urn:uuid:", 0), 0u) << "a new one for the second ada-1";

    // What the store kept, as a fresh book reads it.
    std::map<std::string, std::string> stored;
    for (const ABRecordRef& person : ABAddressBookCopyArrayOfAllPeople(openBook()))
        stored[ABRecordCopyCompositeName(person).value_or("")] = ABPersonCopyUID(person);
    EXPECT_EQ(stored["Charles"], charlesUID);
    EXPECT_EQ(stored["Ada Lovelace"], "ada-1");
    EXPECT_EQ(stored["Ada Byron"], (*uids)[2]);

    // Through the merge itself, in either direction of preference.
    for (const bool preferReceived : {false, true}) {
        const ABRecordRef card =
            PersonBuilder().set(kABPersonFirstNameProperty, "Grace").uid("other").build();
        const ABRecordRef own =
            PersonBuilder().set(kABPersonFirstNameProperty, "Grace").uid("own").build();
        const ABRecordRef none = PersonBuilder().set(kABPersonFirstNameProperty, "Grace").build();
        ABPersonMergeFailure failure;
        ASSERT_TRUE(ABPersonMergeInto(card, own, preferReceived, &failure));
        ASSERT_TRUE(ABPersonMergeInto(card, none, preferReceived, &failure));
        EXPECT_EQ(ABPersonCopyUID(own), "own");
        EXPECT_EQ(ABPersonCopyUID(none), "other");
    }
}

// Added as a second contact of its name ("new" mode), a card with the UID of the contact it
// matched gets a new one.
TEST_F(ABVCardImporterTest, ANewContactDoesNotTakeTheUidOfTheOneItMatched) {
    store({PersonBuilder().set(kABPersonFirstNameProperty, "Grace").uid("grace-1").build()});
    EXPECT_EQ(importAndSave("BEGIN:VCARD\r\nUID:grace-1\r\nN:;Grace\r\nEND:VCARD\r\n",
                            ImportMode::NewContact),
              "1 added, 0 updated");
    std::set<std::string> given;
    const auto people = ABAddressBookCopyArrayOfAllPeople(openBook());
    ASSERT_EQ(people.size(), 2u);
    for (const ABRecordRef& person : people)
        given.insert(ABPersonCopyUID(person));
    EXPECT_EQ(given.size(), 2u);
    EXPECT_EQ(given.count("grace-1"), 1u);
}

}  // namespace
