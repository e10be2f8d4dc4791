// Whole commands as the user runs them, each against the least program that could answer the
// same question, taking turns in one run so that the ratio compares like with like: processes
// started with posix_spawn, timed from start to exit (wall clock).
//
//   contacts, show LINK     vs sqlite_rows (bench/peers): a C program that opens the same book
//                           and prints its first row (goal: within 2x), and for contacts also
//                           vs printing every row as contacts does
//   send NAME --print,      vs sqlite_rows NAME: the same indexed lookup in C; the time must
//   export NAME             stay flat from 1k to 100k contacts
//   --screenshot FILE       the window's first frame written as a PNG, vs bare_qt_screen: a bare
//                           Qt program drawing one screen into a PNG (goal: within 1.3x)
//
//   build/default/bench/bench_startup
// Counters: *_ms are mean times per run; ratio_* are cardlet's time over the peer's.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchBook.h"
#include "BenchProcess.h"
#include "Classes/ABPersonSerializer.h"
#include "Classes/ImportLink.h"
#include "tests/Classes/ContactFixtures.h"

namespace {

using benchprocess::cardlet;
using benchprocess::peer;

double runMs(const std::vector<std::string>& args) {
    return benchprocess::run(args).ms;
}

// The book of that many contacts, as --data-dir (its directory holds AddressBook.sqlite).
std::string dataDirectory(int contacts) {
    const benchbook::Book& b = benchbook::book(contacts);
    return b.directory.string();
}

// Runs each program once per iteration in turn; sets <name>_ms for each and ratio_<name> of the
// first over each of the others.
void compare(benchmark::State& state,
             const std::vector<std::pair<std::string, std::vector<std::string>>>& programs) {
    std::vector<double> total(programs.size(), 0.0);
    for (auto _ : state) {
        for (size_t i = 0; i < programs.size(); ++i)
            total[i] += runMs(programs[i].second);
    }
    const double n = static_cast<double>(state.iterations());
    for (size_t i = 0; i < programs.size(); ++i) {
        state.counters[programs[i].first + "_ms"] = total[i] / n;
        if (i > 0)
            state.counters["ratio_" + programs[i].first] = total[0] / total[i];
    }
}

std::string plainLink() {
    ABRecordRef person = ABPersonCreate();
    (void)ABRecordSetValue(person, kABPersonFirstNameProperty, Value("Jane"), nullptr);
    (void)ABRecordSetValue(person, kABPersonLastNameProperty, Value("Doe"), nullptr);
    (void)ABRecordSetValue(person, kABPersonOrganizationProperty, Value("Example Ltd"), nullptr);
    auto writer = alloc<ABPersonSerializer>();
    if (!writer->initWithPerson(person))
        std::abort();
    return importLinkWithPayload(writer->serialized().value_or(""));
}

void BM_Contacts(benchmark::State& state) {
    const int contacts = static_cast<int>(state.range(0));
    const std::string dir = dataDirectory(contacts);
    const std::string file = benchbook::book(contacts).path.string();
    compare(state, {{"cardlet", {cardlet(), "--data-dir", dir, "contacts"}},
                    {"c_first_row", {peer("sqlite_rows"), file, "first"}},
                    {"c_every_row", {peer("sqlite_rows"), file, "all"}}});
}

void BM_ShowLink(benchmark::State& state) {
    const int contacts = static_cast<int>(state.range(0));
    const std::string dir = dataDirectory(contacts);
    const std::string file = benchbook::book(contacts).path.string();
    static const std::string link = plainLink();
    compare(state, {{"cardlet", {cardlet(), "--data-dir", dir, "show", link}},
                    {"c_first_row", {peer("sqlite_rows"), file, "first"}}});
}

void BM_SendByName(benchmark::State& state) {
    const int contacts = static_cast<int>(state.range(0));
    const std::string dir = dataDirectory(contacts);
    const std::string file = benchbook::book(contacts).path.string();
    compare(state,
            {{"cardlet", {cardlet(), "--data-dir", dir, "send", benchbook::kUniqueName, "--print"}},
             {"c_lookup", {peer("sqlite_rows"), file, benchbook::kUniqueName}}});
}

void BM_ExportByName(benchmark::State& state) {
    const int contacts = static_cast<int>(state.range(0));
    const std::string dir = dataDirectory(contacts);
    const std::string file = benchbook::book(contacts).path.string();
    compare(state, {{"cardlet", {cardlet(), "--data-dir", dir, "export", benchbook::kUniqueName}},
                    {"c_lookup", {peer("sqlite_rows"), file, benchbook::kUniqueName}}});
}

#ifdef CARDLET_WITH_QT
void BM_WindowFirstFrame(benchmark::State& state) {
    const int contacts = static_cast<int>(state.range(0));
    const std::string dir = dataDirectory(contacts);
    const std::string shot = (benchprocess::scratch().root / "shot.png").string();
    compare(state, {{"cardlet", {cardlet(), "--data-dir", dir, "--screenshot", shot}},
                    {"bare_qt", {peer("bare_qt_screen"), shot}}});
}
#endif

// Several runs each: one process start is a few milliseconds, and the machine's noise is not.
void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(20);
}
BENCHMARK(BM_Contacts)->Apply(sizes);
BENCHMARK(BM_ShowLink)->Apply(sizes);
BENCHMARK(BM_SendByName)->Apply(sizes);
BENCHMARK(BM_ExportByName)->Apply(sizes);
#ifdef CARDLET_WITH_QT
BENCHMARK(BM_WindowFirstFrame)->Apply(sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
