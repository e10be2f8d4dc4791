// One book used from several threads at once: the main thread's screen and its workers may all
// touch it. Every call must stay whole, and what was set last is what gets stored.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "AddressBook/ABAddressBook.h"
#include "TestSupport.h"

// Lets five threads work on one book at the same time: two change notes, one adds people, one
// saves and one searches and lists. The saver and the searcher run until the counter of the other
// three reaches zero. After the joins a last save takes up what remained, and a new book over the
// same file shows whether the last note of each person and every addition arrived.
TEST(AddressBookThreads, WorkersChangingSavingAndSearchingOneBook) {
    TemporaryDirectory dir;
    const std::filesystem::path path = dir / "AddressBook.sqlite";
    constexpr int kPeople = 20, kChanges = 150, kAdded = 30;
    {
        ABAddressBookRef book = ABAddressBookCreateWithPath(path);
        ASSERT_TRUE(book);
        for (int i = 0; i < kPeople; ++i) {
            ASSERT_TRUE(
                ABAddressBookAddRecord(book, makePerson("Person", std::to_string(i)), nullptr));
        }
        ASSERT_TRUE(ABAddressBookSave(book, nullptr));
    }

    ABAddressBookRef book = ABAddressBookCreateWithPath(path);
    ASSERT_TRUE(book);
    const std::vector<ABRecordRef> people = ABAddressBookCopyArrayOfAllPeople(book);
    ASSERT_EQ(people.size(), static_cast<size_t>(kPeople));
    const ABRecordRef third = people[3];

    // Counts the two writers and the adding thread, whose work is finite. The other loops watch it
    // to know when to stop.
    std::atomic<int> writersLeft{3};
    std::vector<std::thread> threads;
    // Two writers, each changing its own half of the people.
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < kChanges; ++i) {
                // Writer 0 takes the even indexes and writer 1 the odd ones. No record has two
                // writers, so its last note is known in advance.
                for (int p = w; p < kPeople; p += 2) {
                    const std::string note = std::to_string(w) + "-" + std::to_string(i);
                    ASSERT_TRUE(ABRecordSetValue(people[p], kABPersonNoteProperty, note, nullptr));
                }
            }
            --writersLeft;
        });
    }
    // One adding people.
    threads.emplace_back([&] {
        for (int i = 0; i < kAdded; ++i) {
            ASSERT_TRUE(
                ABAddressBookAddRecord(book, makePerson("Added", std::to_string(i)), nullptr));
        }
        --writersLeft;
    });
    // One saving over and over.
    threads.emplace_back([&] {
        while (writersLeft > 0) {
            CFErrorRef error;
            ASSERT_TRUE(ABAddressBookSave(book, &error)) << CFErrorCopyDescription(error);
        }
    });
    // One searching and listing, as the receive screen would.
    threads.emplace_back([&] {
        while (writersLeft > 0) {
            // The writers change notes and not names, so this must go on returning the same object
            // through all the saves.
            ASSERT_EQ(ABAddressBookCopyFirstPersonWithCompositeName(book, "Person 3"), third);
            const size_t count = ABAddressBookCopyArrayOfAllPeople(book).size();
            // Additions may show up at any moment, so the count can lie anywhere from 20 to 50.
            ASSERT_GE(count, static_cast<size_t>(kPeople));
            ASSERT_LE(count, static_cast<size_t>(kPeople + kAdded));
        }
    });
    for (std::thread& t : threads)
        t.join();
    // Changes made after the saving thread's last pass may still be waiting.
    CFErrorRef error;
    ASSERT_TRUE(ABAddressBookSave(book, &error)) << CFErrorCopyDescription(error);
    EXPECT_FALSE(ABAddressBookHasUnsavedChanges(book));
    book.reset();

    ABAddressBookRef reopened = ABAddressBookCreateWithPath(path);
    const std::vector<ABRecordRef> stored = ABAddressBookCopyArrayOfAllPeople(reopened);
    ASSERT_EQ(stored.size(), static_cast<size_t>(kPeople + kAdded));
    for (int p = 0; p < kPeople; ++p) {
        // For index 7 this gives "1-149": writer 1, and the last of its 150 passes.
        const std::string last = std::to_string(p % 2) + "-" + std::to_string(kChanges - 1);
        EXPECT_EQ(ABRecordCopyValue(stored[p], kABPersonNoteProperty), Value(last)) << p;
    }
    for (int i = 0; i < kAdded; ++i) {
        // A single thread added these in order, so addition i stands right behind the 20 first
        // people, at 20 + i.
        EXPECT_EQ(ABRecordCopyCompositeName(stored[kPeople + i]), "Added " + std::to_string(i));
    }
}
