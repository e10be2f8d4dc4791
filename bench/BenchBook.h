/*
 * Writes an address book file through the address book API while a Book is constructed, then
 * reopens it to look up the identifiers of two known names. Benchmarks get their books from
 * book(), which keeps one per contact count, so the cost of generating falls on the first call for
 * that count. The random seed is fixed, so runs with the same standard library measure the same
 * names. A refused property, record or save aborts the program rather than leaving a partial book
 * to be measured. book() takes no lock around its map.
 */
#pragma once
// Generated address books for the benchmarks: `count` contacts of the usual size (names, a
// company, two emails, two phones, an address), made once per program run in a temporary
// directory and removed at exit. Every contact's composite name is shared by about count/400
// others, except one contact in the middle of the book with a name of its own (kUniqueName), and
// "Ada Lovelace" appears only from the middle on, so that its first match is deep.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "AddressBook/ABAddressBook.h"
#include "Foundation/MultiValue.h"

namespace benchbook {

// Both names have to match what generate() writes, first and last name joined by a space, because
// the identifiers are found by composite name.
inline constexpr const char* kUniqueName = "Zelda Unique";
inline constexpr const char* kSharedName = "Ada Lovelace";

struct Book {
    int count = 0;
    std::filesystem::path directory, path;
    int64_t firstShared = 0;  // the identifier of the first "Ada Lovelace"
    int64_t unique = 0;       // the identifier of kUniqueName

    explicit Book(int contacts) : count(contacts) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "cardlet-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
        if (!mkdtemp(pattern.data()))
            std::abort();
        directory = pattern;
        path = directory / "AddressBook.sqlite";
        generate();
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~Book() {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
    // A copy would own the same directory, and the first destructor to run would delete the
    // other's file.
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

  private:
    void generate() {
        // 20 first and 20 last names give 400 equally likely pairs, so in a book of 40000 a given
        // pair turns up about 100 times.
        static const char* first[] = {"Ada",       "Alan",    "Grace",  "Edsger",   "Barbara",
                                      "Donald",    "Frances", "John",   "Margaret", "Ken",
                                      "Radia",     "Niklaus", "Tony",   "Leslie",   "Shafi",
                                      "Whitfield", "Sophie",  "Dennis", "Bjarne",   "Guido"};
        static const char* last[] = {"Lovelace", "Turing", "Hopper",   "Dijkstra",   "Liskov",
                                     "Knuth",    "Allen",  "McCarthy", "Hamilton",   "Thompson",
                                     "Perlman",  "Wirth",  "Hoare",    "Lamport",    "Goldwasser",
                                     "Diffie",   "Wilson", "Ritchie",  "Stroustrup", "Rossum"};
        std::mt19937 random(12345);
        // Taking the array by reference keeps its length for std::size; the distribution includes
        // both ends, hence the - 1.
        auto pick = [&](auto& from) {
            return from[std::uniform_int_distribution<size_t>(0, std::size(from) - 1)(random)];
        };
        constexpr int kBatch = 10000;  // saved in batches to bound the generator's memory
        // A count of 25000 gives the ranges 0-9999, 10000-19999 and 20000-24999. i runs on across
        // batches, so the tests against count / 2 refer to the whole book.
        for (int done = 0; done < count; done += kBatch) {
            ABAddressBookRef book = ABAddressBookCreateWithPath(path);
            if (!book)
                std::abort();
            for (int i = done; i < std::min(count, done + kBatch); ++i) {
                ABRecordRef p = ABPersonCreate();
                std::string f = pick(first), l = pick(last);
                // Renamed after both draws, so the random sequence for later contacts is
                // unaffected. Only the upper half can hold the shared name, about count / 800
                // times: a small book may have none, and firstShared then identifies no contact.
                if (f == "Ada" && l == "Lovelace" && i < count / 2)
                    l = "Byron";
                // Neither name is in the tables above, so no draw can produce a second one. Even a
                // book of one contact has it, at i = 0.
                if (i == count / 2) {
                    f = "Zelda";
                    l = "Unique";
                }
                auto set = [&](ABPropertyID property, const Value& value) {
                    if (!ABRecordSetValue(p, property, value, nullptr))
                        std::abort();
                };
                set(kABPersonFirstNameProperty, f);
                set(kABPersonLastNameProperty, l);
                set(kABPersonOrganizationProperty, "Company " + std::to_string(i % 997));
                set(kABPersonJobTitleProperty, "Engineer");
                set(kABPersonNoteProperty, "Met at conference " + std::to_string(i % 53));
                ABMutableMultiValueRef emails =
                    ABMultiValueCreateMutable(kABMultiStringPropertyType);
                ABMultiValueAddValueAndLabel(emails,
                                             Value(f + "." + std::to_string(i) + "@work.example"),
                                             kABWorkLabel, nullptr);
                ABMultiValueAddValueAndLabel(emails, Value(f + std::to_string(i) + "@home.example"),
                                             kABHomeLabel, nullptr);
                set(kABPersonEmailProperty, Value(ABMultiValueRef(emails)));
                ABMutableMultiValueRef phones =
                    ABMultiValueCreateMutable(kABMultiStringPropertyType);
                ABMultiValueAddValueAndLabel(phones,
                                             Value("+44 20 7946 " + std::to_string(i % 10000)),
                                             kABPersonPhoneMobileLabel, nullptr);
                ABMultiValueAddValueAndLabel(phones,
                                             Value("+44 113 496 " + std::to_string(i % 10000)),
                                             kABWorkLabel, nullptr);
                set(kABPersonPhoneProperty, Value(ABMultiValueRef(phones)));
                // Each address is a dictionary, so this multi-value needs the dictionary type
                // where emails and phones use strings. For i = 1234 the street is "34 High Street"
                // (1234 % 300) and the ZIP "LS1 1AA" (1234 % 9).
                ABMutableMultiValueRef addresses =
                    ABMultiValueCreateMutable(kABMultiDictionaryPropertyType);
                ABMultiValueAddValueAndLabel(
                    addresses,
                    Value(Value::Dictionary{{"Street", std::to_string(i % 300) + " High Street"},
                                            {"City", "Leeds"},
                                            {"ZIP", "LS1 " + std::to_string(i % 9) + "AA"},
                                            {"Country", "United Kingdom"}}),
                    kABHomeLabel, nullptr);
                set(kABPersonAddressProperty, Value(ABMultiValueRef(addresses)));
                if (!ABAddressBookAddRecord(book, p, nullptr))
                    std::abort();
            }
            CFErrorRef error;
            // Adding a record does not write it to the file; this one save per batch does.
            if (!ABAddressBookSave(book, &error)) {
                std::fprintf(stderr, "%s\n", CFErrorCopyDescription(error).c_str());
                std::abort();
            }
        }
        // Opened afresh after the last batch, so the identifiers come from the saved file.
        ABAddressBookRef book = ABAddressBookCreateWithPath(path);
        firstShared =
            ABRecordGetRecordID(ABAddressBookCopyFirstPersonWithCompositeName(book, kSharedName));
        unique =
            ABRecordGetRecordID(ABAddressBookCopyFirstPersonWithCompositeName(book, kUniqueName));
    }
};

// The book of that many contacts, made at its first use.
inline const Book& book(int contacts) {
    // Being local to an inline function, the map is shared by every source file of the program;
    // its destruction at exit removes the directories.
    static std::map<int, std::unique_ptr<Book>> books;
    // An unseen count gets a null slot here, which is what marks the book as still to be made.
    auto& slot = books[contacts];
    if (!slot)
        slot = std::make_unique<Book>(contacts);
    // Entries are not erased or replaced, so the reference stays good until exit, also when books
    // of other sizes are added.
    return *slot;
}

}  // namespace benchbook
