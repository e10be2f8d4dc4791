// The people picker over a book of 100,000 contacts: reading and sorting the list (what happens
// each time the picker appears) and answering the table for the rows in view.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>

#include "AddressBook/ABAddressBook.h"
#include "AddressBookUI/ABPeoplePickerNavigationController.h"
#include "Foundation/NSRunLoop.h"

namespace {

constexpr int kContacts = 100000;

// A generated address book together with the directory it lives in. Any failure while building
// aborts the run, since timings over a partly filled book would not be comparable.
struct Book {
    std::filesystem::path directory;
    ABAddressBookRef book;

    Book() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "cardlet-picker-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        directory = pattern;
        book = ABAddressBookCreateWithPath(directory / "AddressBook.sqlite", nullptr);
        if (!book)
            std::abort();
        // The fixed seed gives the same names on each run with the same standard library, so the
        // sort meets the same input every time.
        std::mt19937 random(7);
        // The distribution is over int because the standard does not allow char as its type; the
        // results are cast back.
        std::uniform_int_distribution<int> letter('a', 'z');
        for (int i = 0; i < kContacts; ++i) {
            ABRecordRef person = ABPersonCreate();
            std::string first(6, 'x'), last(8, 'y');
            for (char& c : first)
                c = static_cast<char>(letter(random));
            for (char& c : last)
                c = static_cast<char>(letter(random));
            // Subtracting 32 turns an ASCII lower-case letter into its capital: 'a' is 97 and
            // becomes 65, 'A'. Last names stay in lower case.
            first[0] = static_cast<char>(first[0] - 32);
            if (!ABRecordSetValue(person, kABPersonFirstNameProperty, first, nullptr) ||
                !ABRecordSetValue(person, kABPersonLastNameProperty, last, nullptr) ||
                !ABAddressBookAddRecord(book, person, nullptr)) {
                std::abort();
            }
        }
        // One save after all the additions, rather than one for each contact.
        if (!ABAddressBookSave(book, nullptr))
            std::abort();
    }
    ~Book() {
        // The book is released before its files are removed.
        book.reset();
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
};

Book& theBook() {
    // Built on the first call and shared by the benchmarks after it. They call this ahead of their
    // timed loop, so the generation is not measured.
    static Book book;
    return book;
}

std::shared_ptr<ABPeoplePickerNavigationController> makePicker() {
    return make<ABPeoplePickerNavigationController>(
        [](ABPeoplePickerNavigationController& p) { return p.init(); });
}

// The part that is the address book's: copying every person out of it.
void BM_CopyAllPeople(benchmark::State& state) {
    auto& book = theBook();
    for (auto _ : state)
        benchmark::DoNotOptimize(ABAddressBookCopyArrayOfAllPeople(book.book).size());
}
BENCHMARK(BM_CopyAllPeople)->Unit(benchmark::kMillisecond);

void BM_PickerReadsAndSortsTheBook(benchmark::State& state) {
    NSAdoptCurrentThreadAsMain();
    auto& book = theBook();
    auto picker = makePicker();
    for (auto _ : state) {
        // The book is handed over again on each pass and the people asked for straight after, as
        // for a picker that has just appeared.
        picker->setAddressBook(book.book);
        benchmark::DoNotOptimize(picker->people().size());
    }
    // Counts contacts rather than passes, so the rate reported is contacts per second: 3 passes
    // count as 300,000 items.
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_PickerReadsAndSortsTheBook)->Unit(benchmark::kMillisecond);

void BM_PickerTableReload(benchmark::State& state) {
    NSAdoptCurrentThreadAsMain();
    auto& book = theBook();
    auto picker = makePicker();
    picker->setAddressBook(book.book);
    // The table and the people are fetched once before timing, so whatever work their first call
    // does stays out of the reload figure.
    auto table = picker->peopleTable();
    (void)picker->people();
    for (auto _ : state) {
        table->reloadData();
        benchmark::DoNotOptimize(table->visibleCells().size());
    }
}
BENCHMARK(BM_PickerTableReload)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
