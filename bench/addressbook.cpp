// The address book at 100,000 contacts: opening it and finding the first person with a given
// composite name (what the receive screen does for every received contact; goal: under 5 ms, and
// within 2x of a bare indexed SQLite lookup of the same name, measured in the same run), and
// copying all people, with the memory that takes.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "AddressBook/ABAddressBook.h"

namespace {

constexpr int kContacts = 100000;

// The generated book, made once per run in a temporary directory and removed at exit.
struct Book {
    std::filesystem::path directory, path;
    std::string name;        // a composite name that many contacts share
    int64_t firstMatch = 0;  // the identifier of the first of them

    Book() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "cardlet-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        directory = pattern;
        path = directory / "AddressBook.sqlite";
        // Needs path to be set, as each batch opens the book there.
        generate();
    }
    // No address book has to be closed here: those that use the path are locals of the functions
    // that open them.
    ~Book() {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    void generate() {
        static const char* first[] = {"Ada",       "Alan",    "Grace",  "Edsger",   "Barbara",
                                      "Donald",    "Frances", "John",   "Margaret", "Ken",
                                      "Radia",     "Niklaus", "Tony",   "Leslie",   "Shafi",
                                      "Whitfield", "Sophie",  "Dennis", "Bjarne",   "Guido"};
        static const char* last[] = {"Lovelace", "Turing", "Hopper",   "Dijkstra",   "Liskov",
                                     "Knuth",    "Allen",  "McCarthy", "Hamilton",   "Thompson",
                                     "Perlman",  "Wirth",  "Hoare",    "Lamport",    "Goldwasser",
                                     "Diffie",   "Wilson", "Ritchie",  "Stroustrup", "Rossum"};
        // A fixed seed, so that runs with the same standard library search the same book.
        std::mt19937 random(12345);
        auto pick = [&](auto& from) {
            // Both bounds of the distribution are inclusive, hence the size less one: 0 to 19 for
            // a list of 20 names.
            return from[std::uniform_int_distribution<size_t>(0, std::size(from) - 1)(random)];
        };
        constexpr int kBatch = 10000;  // saved in batches to bound the generator's memory
        // kContacts has to be a multiple of kBatch. 100,000 gives 10 passes; 105,000 would give 11
        // and leave 110,000 contacts, which the count check in BM_CopyArrayOfAllPeople would
        // report.
        for (int done = 0; done < kContacts; done += kBatch) {
            // Opened anew for each batch on the same path, so the contacts add up in one file
            // while the records of a saved batch can be released at the end of its pass.
            ABAddressBookRef book = ABAddressBookCreateWithPath(path);
            if (!book)
                std::abort();
            // i runs on across the batches, so it is unique to a contact. It goes into both email
            // addresses whole, and as a remainder into the company, note, phone numbers and
            // address, which therefore repeat.
            for (int i = done; i < done + kBatch; ++i) {
                ABRecordRef p = ABPersonCreate();
                const std::string f = pick(first), l = pick(last);
                // "Ada Lovelace" only from the middle of the book on, so the first match is deep.
                const bool target = f == "Ada" && l == "Lovelace";
                // Each pair of names has a chance of 1 in 400. An "Ada Lovelace" drawn at i = 20
                // is stored as "Ada Byron", one drawn at i = 50,000 keeps her name; about 125
                // matches are to be expected in the second half.
                const std::string lastName = target && i < kContacts / 2 ? "Byron" : l;
                // Works on the p of the current pass and aborts when a value is refused, so no
                // contact is stored with a property missing.
                auto set = [&](ABPropertyID property, const Value& value) {
                    if (!ABRecordSetValue(p, property, value, nullptr))
                        std::abort();
                };
                set(kABPersonFirstNameProperty, f);
                set(kABPersonLastNameProperty, lastName);
                set(kABPersonOrganizationProperty, "Company " + std::to_string(i % 997));
                set(kABPersonJobTitleProperty, "Engineer");
                set(kABPersonNoteProperty, "Met at conference " + std::to_string(i % 53));
                // Emails, phones and addresses follow one pattern: fill a mutable multi-value of
                // the property's type, then store it in the record as an ABMultiValueRef.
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
                // The last part is not padded and comes round every 10,000 contacts: numbers 7 and
                // 10,007 both get "+44 20 7946 7", so ten contacts share each number.
                ABMultiValueAddValueAndLabel(phones,
                                             Value("+44 20 7946 " + std::to_string(i % 10000)),
                                             kABPersonPhoneMobileLabel, nullptr);
                ABMultiValueAddValueAndLabel(phones,
                                             Value("+44 113 496 " + std::to_string(i % 10000)),
                                             kABWorkLabel, nullptr);
                set(kABPersonPhoneProperty, Value(ABMultiValueRef(phones)));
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
            // Nothing of the batch is in the file until this save, so its failure is printed and
            // ends the run.
            if (!ABAddressBookSave(book, &error)) {
                std::fprintf(stderr, "%s\n", CFErrorCopyDescription(error).c_str());
                std::abort();
            }
        }
        name = "Ada Lovelace";
        ABAddressBookRef book = ABAddressBookCreateWithPath(path);
        // The expected answer comes from the address book's own search. The check in
        // BM_BareSQLiteIndexedLookup then compares it with what plain SQL finds, so the two ways
        // have to agree on the person.
        firstMatch = ABRecordGetRecordID(ABAddressBookCopyFirstPersonWithCompositeName(book, name));
    }
};

// The generation happens in the first call, which each benchmark makes before its timed loop;
// later calls return the same book. It is const because the benchmarks share it and must find it
// unchanged.
const Book& book() {
    static const Book generated;
    return generated;
}

// One whole visit: the record and then the book are released on return, so the time measured
// includes letting go of them as well as opening and searching.
int64_t openAndFind(const Book& b) {
    ABAddressBookRef opened = ABAddressBookCreateWithPath(b.path);
    ABRecordRef found = ABAddressBookCopyFirstPersonWithCompositeName(opened, b.name);
    return ABRecordGetRecordID(found);
}

// The same question asked of SQLite directly: open, one indexed query for the whole person row,
// close. No multi-values, no picture, no record.
int64_t bareLookup(const Book& b) {
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error and not a new, empty database.
    sqlite3_open_v2(b.path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM person WHERE composite_name = ?1 ORDER BY id LIMIT 1", -1,
                       &s, nullptr);
    // SQLITE_STATIC makes SQLite use the caller's bytes without a copy; b.name outlives the
    // statement, so they stay valid.
    sqlite3_bind_text(s, 1, b.name.data(), static_cast<int>(b.name.size()), SQLITE_STATIC);
    // Stays -1 when no row matches, which the caller's comparison with firstMatch then reports.
    int64_t id = -1;
    if (sqlite3_step(s) == SQLITE_ROW) {
        // Relies on id being the first column of the person table, because the query selects * and
        // the column is read by position.
        id = sqlite3_column_int64(s, 0);
        // Reads the remaining columns as text so that the row's contents are really fetched;
        // finding the id alone would make the yardstick too cheap.
        for (int c = 1; c < sqlite3_column_count(s); ++c) {
            benchmark::DoNotOptimize(sqlite3_column_text(s, c));
        }
    }
    // The statement goes first: sqlite3_close_v2 would keep the connection alive for as long as a
    // statement is left on it.
    sqlite3_finalize(s);
    sqlite3_close_v2(db);
    return id;
}

void BM_OpenAndFindFirstPersonWithCompositeName(benchmark::State& state) {
    const Book& b = book();
    for (auto _ : state) {
        // The comparison is part of the loop, so a fast but wrong answer is reported as an error
        // and not as a good time.
        if (openAndFind(b) != b.firstMatch)
            state.SkipWithError("wrong person found");
    }
}
BENCHMARK(BM_OpenAndFindFirstPersonWithCompositeName)->Unit(benchmark::kMicrosecond);

void BM_BareSQLiteIndexedLookup(benchmark::State& state) {
    const Book& b = book();
    for (auto _ : state) {
        if (bareLookup(b) != b.firstMatch)
            state.SkipWithError("wrong row found");
    }
}
BENCHMARK(BM_BareSQLiteIndexedLookup)->Unit(benchmark::kMicrosecond);

// Both, taking turns, so that the ratio compares like with like in one stretch of time.
void BM_OpenAndFindAgainstBareLookup(benchmark::State& state) {
    const Book& b = book();
    using Clock = std::chrono::steady_clock;
    double ours = 0, bare = 0;
    for (auto _ : state) {
        // t1 ends the first measurement and starts the second, so three clock readings time both
        // lookups of a pass. The time the benchmark reports for itself covers the two together;
        // the separate figures are in the counters.
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(openAndFind(b));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(bareLookup(b));
        auto t2 = Clock::now();
        ours += std::chrono::duration<double, std::micro>(t1 - t0).count();
        bare += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["book_us"] = ours / n;
    state.counters["bare_us"] = bare / n;
    // The ratio of the sums, not the mean of each pass's ratio. Over 3 passes, 600 µs against 300
    // µs give book_us 200, bare_us 100 and ratio 2, just at the goal's limit. With no bare time at
    // all it is 0 instead of a division by zero.
    state.counters["ratio"] = bare > 0 ? ours / bare : 0;
}
BENCHMARK(BM_OpenAndFindAgainstBareLookup)->Unit(benchmark::kMicrosecond);

// The memory of this process now resident, from the second field of statm, which counts pages:
// 2,500 pages of 4,096 bytes are 10,240,000 bytes. Answers 0 when the file cannot be opened or
// parsed.
size_t residentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    unsigned long size = 0, resident = 0;
    const int read = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    return read == 2 ? resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

void BM_CopyArrayOfAllPeople(benchmark::State& state) {
    const Book& b = book();
    double largestDelta = 0;
    for (auto _ : state) {
        ABAddressBookRef opened = ABAddressBookCreateWithPath(b.path);
        // Hands free heap memory back to the system first. Otherwise the copy could refill pages
        // left over from the previous pass, and the resident size would grow by less than the
        // people take.
        malloc_trim(0);
        const size_t before = residentBytes();
        std::vector<ABRecordRef> people = ABAddressBookCopyArrayOfAllPeople(opened);
        const size_t after = residentBytes();
        if (people.size() != static_cast<size_t>(kContacts))
            state.SkipWithError("people missing");
        // The conversion to double comes before the subtraction, so a shrinking size gives a
        // negative number and not a huge unsigned one; the maximum, which starts at 0, then
        // ignores it.
        largestDelta = std::max(largestDelta, static_cast<double>(after) - before);
        // Only the release is kept out of the time. The people and the book still have to go here,
        // so that the next pass starts without them.
        state.PauseTiming();
        people.clear();  // giving the records up is not part of copying them
        opened.reset();
        state.ResumeTiming();
    }
    state.counters["rss_delta_MiB"] = largestDelta / (1024.0 * 1024.0);
    // Taken from the largest growth of any pass, as is the figure above: 200,000,000 bytes over
    // 100,000 contacts would be 2,000 each.
    state.counters["bytes_per_person"] = largestDelta / kContacts;
}
// The count is fixed at 3 passes, so the library does not choose one from the running time; each
// pass copies the whole book.
BENCHMARK(BM_CopyArrayOfAllPeople)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
