// The address book at 1k, 10k and 100k contacts: finding people by composite name through the
// store's index (what receive, send, export and the importer do; goal: flat from 1k to 100k and
// within 2x of a bare indexed SQLite lookup of the same name, measured in the same run: the
// ratio counter), and copying all people, with the memory that takes.
//
//   build/default/bench/bench_addressbook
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
#include "BenchBook.h"

namespace {

using benchbook::Book;

// What the book does: open, find (the first person, or everyone) with the name, give it up.
int64_t openAndFindFirst(const Book& b, const char* name) {
    ABAddressBookRef opened = ABAddressBookCreateWithPath(b.path);
    return ABRecordGetRecordID(ABAddressBookCopyFirstPersonWithCompositeName(opened, name));
}
int64_t openAndFindAll(const Book& b, const char* name) {
    ABAddressBookRef opened = ABAddressBookCreateWithPath(b.path);
    const std::vector<ABRecordRef> found = ABAddressBookCopyPeopleWithCompositeName(opened, name);
    return found.empty() ? -1 : ABRecordGetRecordID(found.front());
}

// The same question asked of SQLite directly: open, one indexed query for the whole person rows
// (the first, or all of them), close. No multi-values, no picture, no record.
int64_t bareLookup(const Book& b, const char* name, bool all) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(b.path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       all ? "SELECT * FROM person WHERE composite_name = ?1 ORDER BY id"
                           : "SELECT * FROM person WHERE composite_name = ?1 ORDER BY id LIMIT 1",
                       -1, &s, nullptr);
    sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
    int64_t id = -1;
    while (sqlite3_step(s) == SQLITE_ROW) {
        if (id < 0)
            id = sqlite3_column_int64(s, 0);
        for (int c = 1; c < sqlite3_column_count(s); ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(s, c));
    }
    sqlite3_finalize(s);
    sqlite3_close_v2(db);
    return id;
}

// The book's lookup and the bare one taking turns, so that the ratio compares like with like in
// one stretch of time. range(0): contacts; range(1): 0 the first with the shared name (receive),
// 1 everyone with the unique name (send), 2 everyone with the shared name (export).
void BM_FindByNameAgainstBareLookup(benchmark::State& state) {
    const Book& b = benchbook::book(static_cast<int>(state.range(0)));
    const int kind = static_cast<int>(state.range(1));
    const char* name = kind == 1 ? benchbook::kUniqueName : benchbook::kSharedName;
    const int64_t expected = kind == 1 ? b.unique : b.firstShared;
    using Clock = std::chrono::steady_clock;
    double ours = 0, bare = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const int64_t found = kind == 0 ? openAndFindFirst(b, name) : openAndFindAll(b, name);
        auto t1 = Clock::now();
        const int64_t row = bareLookup(b, name, kind != 0);
        auto t2 = Clock::now();
        if (found != expected || row != expected)
            state.SkipWithError("wrong person found");
        ours += std::chrono::duration<double, std::micro>(t1 - t0).count();
        bare += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["book_us"] = ours / n;
    state.counters["bare_us"] = bare / n;
    state.counters["ratio"] = bare > 0 ? ours / bare : 0;
    static const char* const kinds[] = {"first of a shared name", "everyone, unique name",
                                        "everyone, shared name"};
    state.SetLabel(kinds[kind]);
}
BENCHMARK(BM_FindByNameAgainstBareLookup)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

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
    const Book& b = benchbook::book(100000);
    double largestDelta = 0;
    for (auto _ : state) {
        ABAddressBookRef opened = ABAddressBookCreateWithPath(b.path);
        malloc_trim(0);
        const size_t before = residentBytes();
        std::vector<ABRecordRef> people = ABAddressBookCopyArrayOfAllPeople(opened);
        const size_t after = residentBytes();
        if (people.size() != static_cast<size_t>(b.count))
            state.SkipWithError("people missing");
        largestDelta = std::max(largestDelta, static_cast<double>(after) - before);
        state.PauseTiming();
        people.clear();  // giving the records up is not part of copying them
        opened.reset();
        state.ResumeTiming();
    }
    state.counters["rss_delta_MiB"] = largestDelta / (1024.0 * 1024.0);
    state.counters["bytes_per_person"] = largestDelta / b.count;
}
BENCHMARK(BM_CopyArrayOfAllPeople)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
