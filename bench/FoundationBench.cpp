// The foundation services on the paths the application takes often: reading a flag or a counter,
// counting a send, writing a birthday, handing a step to the main thread.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"

namespace {

// A defaults database in a temporary directory of its own, so a benchmark does not inherit values
// from the one before. The benchmarks make it ahead of their timed loop, which keeps opening and
// removing it out of the figures.
class Store {
  public:
    Store() {
        // mkdtemp writes the final name over the six X, so the pattern has to be a mutable string.
        std::string pattern = "/tmp/cardlet-bench-XXXXXX";
        if (::mkdtemp(pattern.data()))
            dir_ = pattern;
        defaults_ = NSUserDefaults::defaultsAtPath(dir_ / "defaults.sqlite");
    }
    ~Store() {
        // The store is given up before the directory that holds its database file is deleted.
        defaults_.reset();
        std::error_code ec;
        // The error_code form reports a failure instead of throwing; an exception leaving a
        // destructor would end the program.
        std::filesystem::remove_all(dir_, ec);
    }
    NSUserDefaults& defaults() { return *defaults_; }

  private:
    std::filesystem::path dir_;
    std::shared_ptr<NSUserDefaults> defaults_;
};

void BM_DefaultsCachedRead(benchmark::State& state) {
    Store store;
    // Written once before timing, so the loop does nothing but read a key that is present.
    store.defaults().setBool(true, "cardlet_includeWorkDetails");
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.defaults().boolForKey("cardlet_includeWorkDetails"));
    }
}
BENCHMARK(BM_DefaultsCachedRead);

void BM_DefaultsIncrement(benchmark::State& state) {
    Store store;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.defaults().incrementIntegerForKey("cardlet_sentCount"));
    }
}
BENCHMARK(BM_DefaultsIncrement)->Unit(benchmark::kMicrosecond);

void BM_DefaultsSetBool(benchmark::State& state) {
    Store store;
    bool value = false;
    for (auto _ : state) {
        // The value flips on each pass, so no write repeats the one stored just before it.
        store.defaults().setBool(value = !value, "cardlet_includeNotes");
    }
}
BENCHMARK(BM_DefaultsSetBool)->Unit(benchmark::kMicrosecond);

void BM_DateFormatterReused(benchmark::State& state) {
    // Made and configured once, outside the loop. The gap between this figure and that of
    // BM_DateFormatterFresh is the cost of setting a formatter up for each date.
    NSDateFormatter formatter;
    formatter.setDateFormat("d MMM yyyy");
    formatter.setLocale("de_DE");
    (void)formatter.setTimeZone("Europe/Berlin");
    const NSDate date = NSDate::fromUnixTime(321105600);
    for (auto _ : state)
        benchmark::DoNotOptimize(formatter.stringFromDate(date));
}
BENCHMARK(BM_DateFormatterReused);

void BM_DateFormatterFresh(benchmark::State& state) {
    const NSDate date = NSDate::fromUnixTime(321105600);
    for (auto _ : state) {
        NSDateFormatter formatter;
        formatter.setDateFormat("d MMM yyyy");
        formatter.setLocale("de_DE");
        (void)formatter.setTimeZone("Europe/Berlin");
        benchmark::DoNotOptimize(formatter.stringFromDate(date));
    }
}
BENCHMARK(BM_DateFormatterFresh)->Unit(benchmark::kMicrosecond);

void BM_DateDescription(benchmark::State& state) {
    const NSDate date = NSDate::fromUnixTime(321105600);
    for (auto _ : state)
        benchmark::DoNotOptimize(NSDateDescription(date, "UTC"));
}
BENCHMARK(BM_DateDescription)->Unit(benchmark::kMicrosecond);

void BM_PostAndDrain(benchmark::State& state) {
    auto& loop = NSRunLoop::mainRunLoop();
    int ran = 0;
    for (auto _ : state) {
        // The step refers to the local ran, which is sound because the loop is drained before the
        // next post and before the function returns.
        loop.post([&ran] { ++ran; });
        loop.runUntilIdle();
    }
    benchmark::DoNotOptimize(ran);
}
BENCHMARK(BM_PostAndDrain);

}  // namespace

BENCHMARK_MAIN();
