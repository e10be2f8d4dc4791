// The people picker on books of 1,000, 10,000 and 100,000 contacts, side by side with a bare
// SQLite query of the same names: the first frame (the list read and the rows in view laid out)
// and one search keystroke (the list filtered again and the table reloaded), with the heap the
// picker holds for the list, per contact (list_bytes_per_contact).
//
//   build/default/bench/bench_PeoplePickerBenchmark --benchmark_filter='First|Keystroke|Bare'
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "AddressBook/ABAddressBook.h"
#include "AddressBookUI/ABPeoplePickerNavigationController.h"
#include "Foundation/MultiValue.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/UISearchBar.h"

namespace {

// The picker's own order, as its store query writes it.
constexpr const char* kNamesQuery =
    "SELECT id, composite_name FROM person ORDER BY composite_name IS NULL, composite_name COLLATE "
    "NOCASE, composite_name, id";

// Owns one generated address book in a temporary directory of its own. The constructor fills and
// saves it, path() serves both the book and the bare SQLite connections, and the destructor
// deletes the directory.
struct Book {
    std::filesystem::path directory;
    ABAddressBookRef book;

    explicit Book(int contacts) {
        // mkdtemp overwrites the six X's in place, so it needs a writable string; directory is
        // taken from pattern only after that call.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "cardlet-picker-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        directory = pattern;
        book = ABAddressBookCreateWithPath(path(), nullptr);
        if (!book)
            std::abort();
        // The fixed seed gives the same contacts on each run with the same standard library, so
        // timings of different runs compare the same data.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> letter('a', 'z'), digit('0', '9');
        for (int i = 0; i < contacts; ++i) {
            ABRecordRef person = ABPersonCreate();
            std::string first(6, 'x'), last(8, 'y'), phone = "+44 7700 ";
            for (char& c : first)
                c = static_cast<char>(letter(random));
            for (char& c : last)
                c = static_cast<char>(letter(random));
            for (int d = 0; d < 6; ++d)
                phone += static_cast<char>(digit(random));
            // In ASCII a capital is 32 below its small letter: 'k' (107) becomes 'K' (75).
            first[0] = static_cast<char>(first[0] - 32);
            auto emails = ABMultiValueCreateMutable(kABMultiStringPropertyType);
            ABMultiValueAddValueAndLabel(emails, first + "@" + last + ".example", std::nullopt,
                                         nullptr);
            auto phones = ABMultiValueCreateMutable(kABMultiStringPropertyType);
            ABMultiValueAddValueAndLabel(phones, phone, std::nullopt, nullptr);
            // The chain stops at the first call that fails and aborts, so a finished book holds
            // exactly the number of contacts asked for, and the per-contact figures can divide by
            // it.
            if (!ABRecordSetValue(person, kABPersonFirstNameProperty, first, nullptr) ||
                !ABRecordSetValue(person, kABPersonLastNameProperty, last, nullptr) ||
                !ABRecordSetValue(person, kABPersonEmailProperty,
                                  Value(std::shared_ptr<const MultiValue>(emails)), nullptr) ||
                !ABRecordSetValue(person, kABPersonPhoneProperty,
                                  Value(std::shared_ptr<const MultiValue>(phones)), nullptr) ||
                !ABAddressBookAddRecord(book, person, nullptr)) {
                std::abort();
            }
        }
        // The bare benchmarks open the database file themselves, so the contacts must be saved
        // before the constructor returns.
        if (!ABAddressBookSave(book, nullptr))
            std::abort();
        // A fresh book object: the picker's, holding no records yet.
        book = ABAddressBookCreateWithPath(path(), nullptr);
    }
    ~Book() {
        // The book is released before its files are removed. The error_code overload keeps a
        // failed removal from throwing out of the destructor.
        book.reset();
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
    std::filesystem::path path() const { return directory / "AddressBook.sqlite"; }
};

// Builds the book of a given size at its first request and keeps it until the program exits, so
// benchmarks of the same size, and repeated calls of one benchmark, share it. The map holds
// pointers, and operator[] makes a null one for a new size, which is what the test below looks
// for.
Book& bookOf(int contacts) {
    static std::map<int, std::unique_ptr<Book>> books;
    auto& book = books[contacts];
    if (!book)
        book = std::make_unique<Book>(contacts);
    return *book;
}

std::shared_ptr<ABPeoplePickerNavigationController> firstFrame(const ABAddressBookRef& book) {
    auto picker = make<ABPeoplePickerNavigationController>(
        [](ABPeoplePickerNavigationController& p) { return p.init(); });
    picker->setAddressBook(book);
    picker->view()->setFrame(CGRectMake(0, 0, 320, 480));
    picker->view()->layoutIfNeeded();
    auto table = picker->peopleTable();
    table->layoutIfNeeded();
    // A table without rows would be timed as a very quick frame, so it ends the run instead.
    if (table->visibleCells().empty())
        std::abort();
    return picker;
}

size_t heapInUse() {
    return mallinfo2().uordblks;
}

// The baseline: the same names, in the same order, out of SQLite into one buffer.
void BM_BareSQLiteNames(benchmark::State& state) {
    auto& book = bookOf(static_cast<int>(state.range(0)));
    // A read-only connection separate from the book's. Opening and preparing stay outside the
    // loop, so the timing covers only running the query and copying its rows.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(book.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, kNamesQuery, -1, &select, nullptr);
    for (auto _ : state) {
        std::string names;
        std::vector<int64_t> ids;
        while (sqlite3_step(select) == SQLITE_ROW) {
            ids.push_back(sqlite3_column_int64(select, 0));
            // A person without a composite name gives a null pointer here: the id is kept and no
            // text is added. The query sorts such people last, since IS NULL is 0 for a name and 1
            // for none.
            if (const auto* text = sqlite3_column_text(select, 1))
                names.append(reinterpret_cast<const char*>(text));
        }
        // Rewinds the statement, so the next iteration runs the query again from its first row.
        sqlite3_reset(select);
        benchmark::DoNotOptimize(names.size());
    }
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(select);
    sqlite3_close(db);
}
BENCHMARK(BM_BareSQLiteNames)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PickerFirstFrame(benchmark::State& state) {
    NSAdoptCurrentThreadAsMain();
    const auto contacts = state.range(0);
    auto& book = bookOf(static_cast<int>(contacts));
    size_t bytes = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        auto picker = firstFrame(book.book);
        // Read while the picker is alive, so the difference includes its views and cells as well
        // as the list, but not temporary memory already freed. Each iteration overwrites it, and
        // the last one is reported.
        bytes = heapInUse() - before;
        benchmark::DoNotOptimize(picker.get());
        state.PauseTiming();
        // Destroyed here, with the clock stopped; left to the end of the scope, the teardown would
        // count as part of the frame.
        picker.reset();
        state.ResumeTiming();
    }
    // For example, 200,000 bytes over 1,000 contacts is reported as 200. Costs that do not grow
    // with the book weigh more in the small ones.
    state.counters["list_bytes_per_contact"] =
        static_cast<double>(bytes) / static_cast<double>(contacts);
}
BENCHMARK(BM_PickerFirstFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The baseline of a search: SQLite's own LIKE over the same names.
void BM_BareSQLiteSearch(benchmark::State& state) {
    auto& book = bookOf(static_cast<int>(state.range(0)));
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(book.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_stmt* select = nullptr;
    // LIKE ignores ASCII case, so '%ka%' finds "Kabcde" as well as "xxkaxx". The leading % rules
    // out an index seek, so each name is examined.
    sqlite3_prepare_v2(db,
                       "SELECT id, composite_name FROM person WHERE composite_name LIKE '%ka%' "
                       "ORDER BY composite_name IS NULL, composite_name COLLATE NOCASE, "
                       "composite_name, id",
                       -1, &select, nullptr);
    for (auto _ : state) {
        size_t found = 0;
        while (sqlite3_step(select) == SQLITE_ROW)
            ++found;
        sqlite3_reset(select);
        benchmark::DoNotOptimize(found);
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
}
BENCHMARK(BM_BareSQLiteSearch)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One keystroke: "k" becomes "ka" (or back), the list filtered over names and search fields and
// the table reloaded. The search fields are read at the first search, before the timing.
void BM_PickerSearchKeystroke(benchmark::State& state) {
    NSAdoptCurrentThreadAsMain();
    auto& book = bookOf(static_cast<int>(state.range(0)));
    auto picker = firstFrame(book.book);
    auto search = picker->searchBar();
    search->setText("k");
    bool longer = true;
    for (auto _ : state) {
        // Alternates "ka", "k", "ka" and so on, so each iteration really changes the text. The
        // reported time is thus a mean of narrowing and widening the list.
        search->setText(longer ? "ka" : "k");
        longer = !longer;
        // Lays the table out within the timing, so the rows in view after the reload are part of
        // the keystroke's cost.
        picker->peopleTable()->layoutIfNeeded();
        benchmark::DoNotOptimize(picker->peopleTable()->visibleCells().size());
    }
}
BENCHMARK(BM_PickerSearchKeystroke)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
