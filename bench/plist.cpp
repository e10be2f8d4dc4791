// Binary property lists: writing and reading a contact payload record, and refusing hostile
// inputs. Goals: writing + reading at least 100x faster than Python's plistlib (timed by
// bench/plistlib_bench.py on the file that --write_contact=PATH leaves) and at least 5x faster than
// libplist (the Libplist* cases, when libplist-2.0 was found), with and without a 100 KB picture,
// and as fast in a process that does other work between sends as in one that does nothing else
// (BM_WriteReadAgainstLibplist: both taking turns, its `speedup` counter is libplist's time over
// ours); each hostile input refused in under a millisecond. BM_BuildContactTree times the value
// tree alone, the floor under write + read.
//
//   build/default/bench/bench_plist
//   build/default/bench/bench_plist --write_contact=/tmp/contact.bplist &&
//       /usr/bin/python3 bench/plistlib_bench.py /tmp/contact.bplist
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "Foundation/NSPropertyListSerialization.h"
#include "tests/Foundation/PlistTestSupport.h"

#ifdef CARDLET_HAVE_LIBPLIST
#include <plist/plist.h>
#endif

namespace {

constexpr size_t kImageBytes = 100 * 1024;

// Aborts on failure instead of reporting through the benchmark state, so it also serves main,
// which has no state, and callers can use the bytes unchecked.
NSData writeOrDie(const Value& v) {
    std::string error;
    auto data =
        NSPropertyListSerialization::dataFromPropertyList(v, NSPropertyListFormat::Binary, &error);
    if (!data) {
        std::fprintf(stderr, "write failed: %s\n", error.c_str());
        std::abort();
    }
    return *data;
}

// Both records are built on the first call, whichever is asked for, and live until the process
// ends, so callers may hold the reference. The benchmarks call this before their loops, which
// keeps the building out of the timings.
const Value& contact(bool image) {
    static const Value plain = plisttest::contactRecord();
    static const Value withImage = plisttest::contactRecord(kImageBytes);
    return image ? withImage : plain;
}

void setLabel(benchmark::State& state, bool image) {
    state.SetLabel(image ? "with a 100 KB picture" : "no picture");
}

void BM_WriteContact(benchmark::State& state) {
    const Value& v = contact(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(writeOrDie(v));
    setLabel(state, state.range(0));
}
BENCHMARK(BM_WriteContact)->Arg(0)->Arg(1);

// The bytes are written once ahead of the loop. Each iteration then parses them and also frees the
// tree, since v goes out of scope inside the loop.
void BM_ReadContact(benchmark::State& state) {
    const NSData bytes = writeOrDie(contact(state.range(0)));
    for (auto _ : state) {
        std::string error;
        Value v = NSPropertyListSerialization::propertyListFromData(bytes, {}, &error);
        // A null value is how a failed read shows itself; error then carries the reason into the
        // benchmark's report.
        if (v.isNull())
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(v);
    }
    setLabel(state, state.range(0));
}
BENCHMARK(BM_ReadContact)->Arg(0)->Arg(1);

// The full round trip in each iteration: the bytes written from v are a temporary that feeds the
// reader directly, so making and freeing them is part of the time.
void BM_WriteReadContact(benchmark::State& state) {
    const Value& v = contact(state.range(0));
    for (auto _ : state) {
        std::string error;
        Value back = NSPropertyListSerialization::propertyListFromData(writeOrDie(v), {}, &error);
        if (back.isNull())
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(back);
    }
    setLabel(state, state.range(0));
}
BENCHMARK(BM_WriteReadContact)->Arg(0)->Arg(1);

// What the value model alone costs: the contact's tree made afresh from the one read (every
// container and every long text allocated again, as a read makes them) and freed, with no bytes
// read or written. A write + read cannot be cheaper than this.
Value rebuild(const Value& v) {
    // Containers are rebuilt depth first: each element is finished before it joins its parent. The
    // recursion goes as deep as the tree, so this is meant for a contact's shallow record and not
    // for the nested inputs further down.
    if (const auto* array = v.asArray()) {
        Value::Array out;
        // Reserving the exact size means one allocation for the array, with no regrowth to blur
        // the measurement.
        out.reserve(array->size());
        for (const Value& e : *array)
            out.emplace_back(rebuild(e));
        return Value(std::move(out));
    }
    if (const auto* dictionary = v.asDictionary()) {
        // Entries are collected in the order the source dictionary yields them and handed over as
        // already sorted, so no sorting is timed. Changing the order or the keys here would break
        // what fromSortedEntries is told.
        SharedArray<Value::Dictionary::value_type> out;
        out.reserve(dictionary->size());
        for (const auto& [k, e] : *dictionary)
            out.emplace_back(ValueText(k.view()), rebuild(e));
        return Value(Value::Dictionary::fromSortedEntries(std::move(out)));
    }
    // Keys and texts go through a new ValueText made from a view of the characters, instead of
    // passing on the existing object.
    if (auto text = v.asText())
        return Value(ValueText(*text));
    // Numbers, dates and data end up here and are returned as a copy of the Value, without being
    // built anew from their contents.
    return v;
}

void BM_BuildContactTree(benchmark::State& state) {
    const Value& v = contact(state.range(0));
    for (auto _ : state) {
        // The copy dies at the end of each iteration, so freeing the tree is counted too.
        Value copy = rebuild(v);
        benchmark::DoNotOptimize(copy);
    }
    setLabel(state, state.range(0));
}
// Only the record without a picture: rebuild does not remake data values, so the picture's bytes
// would not be built afresh.
BENCHMARK(BM_BuildContactTree)->Arg(0);

// Hostile inputs: each must be refused, and quickly.
void refuse(benchmark::State& state, const plisttest::Bytes& input) {
    // Converted once before the loop; the time per iteration is that of the refusal alone,
    // including the making of the error text.
    const NSData bytes(input);
    for (auto _ : state) {
        std::string error;
        Value v = NSPropertyListSerialization::propertyListFromData(bytes, {}, &error);
        // The test is the reverse of the one in the reading benchmarks: here getting a value back
        // is the failure, and an empty result is the expected outcome.
        if (v.hasValue())
            state.SkipWithError("a hostile input was read");
        benchmark::DoNotOptimize(v);
    }
    state.SetLabel(std::to_string(input.size()) + " bytes");
}

// The input is 100,000 arrays deep and is built before refuse starts its loop.
void BM_RefuseDeepArrays(benchmark::State& state) {
    refuse(state, plisttest::nestedArrays(100000));
}
BENCHMARK(BM_RefuseDeepArrays)->Unit(benchmark::kMicrosecond);

void BM_RefuseExpansionBomb(benchmark::State& state) {
    refuse(state, plisttest::expansionBomb(39));
}
BENCHMARK(BM_RefuseExpansionBomb)->Unit(benchmark::kMicrosecond);

#ifdef CARDLET_HAVE_LIBPLIST
// The same contact as libplist's own tree: writing is tree -> bytes, reading bytes -> tree.
plist_t toLibplist(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Boolean:
            return plist_new_bool(*v.asBool());
        case Value::Kind::Integer:
            return plist_new_uint(static_cast<uint64_t>(*v.asInteger()));
        case Value::Kind::Real:
            return plist_new_real(*v.asReal());
        // libplist takes whole seconds and microseconds apart. The cast cuts toward zero, so 1.5
        // becomes 1 and 500000, and -1.5 becomes -1 and -500000. The seconds must fit in 32 bits,
        // about 68 years either side of the reference date.
        case Value::Kind::Date: {
            const double t = v.asDate()->timeIntervalSinceReferenceDate;
            const auto seconds = static_cast<int32_t>(t);
            return plist_new_date(seconds, static_cast<int32_t>((t - seconds) * 1e6));
        }
        case Value::Kind::Text:
            // libplist wants a null-terminated string and keeps its own copy, so the temporary
            // only has to last for the call.
            return plist_new_string(std::string(*v.asText()).c_str());
        case Value::Kind::Data:
            return plist_new_data(reinterpret_cast<const char*>(v.asData()->bytes()),
                                  v.asData()->length());
        case Value::Kind::Array: {
            plist_t a = plist_new_array();
            // Appending hands the child over to its parent, as setting a dictionary item does
            // below. The caller therefore frees only the root, and plist_free takes the whole tree
            // with it.
            for (const auto& e : *v.asArray())
                plist_array_append_item(a, toLibplist(e));
            return a;
        }
        case Value::Kind::Dictionary: {
            plist_t d = plist_new_dict();
            for (const auto& [k, e] : *v.asDictionary())
                plist_dict_set_item(d, k.c_str(), toLibplist(e));
            return d;
        }
        // A kind with no counterpart above stops the run, so that libplist is not timed on a
        // smaller tree than ours.
        default:
            std::abort();
    }
}

// The tree is converted once, outside the timing, and freed after the loop; only tree to bytes is
// measured.
void BM_LibplistWriteContact(benchmark::State& state) {
    plist_t tree = toLibplist(contact(state.range(0)));
    for (auto _ : state) {
        char* out = nullptr;
        uint32_t length = 0;
        plist_to_bin(tree, &out, &length);
        benchmark::DoNotOptimize(out);
        // The buffer belongs to the caller and is released in each iteration. That keeps memory
        // level and counts the freeing, as BM_WriteContact does when its data goes out of scope.
        plist_to_bin_free(out);
    }
    plist_free(tree);
    setLabel(state, state.range(0));
}
BENCHMARK(BM_LibplistWriteContact)->Arg(0)->Arg(1);

void BM_LibplistReadContact(benchmark::State& state) {
    // The input comes from our own writer, so both readers are timed on the same bytes.
    const NSData bytes = writeOrDie(contact(state.range(0)));
    for (auto _ : state) {
        plist_t tree = nullptr;
        plist_from_bin(reinterpret_cast<const char*>(bytes.bytes()),
                       static_cast<uint32_t>(bytes.length()), &tree);
        if (!tree)
            state.SkipWithError("libplist did not read the contact");
        // Freed inside the loop to match BM_ReadContact, where the value is destroyed in each
        // iteration.
        plist_free(tree);
    }
    setLabel(state, state.range(0));
}
BENCHMARK(BM_LibplistReadContact)->Arg(0)->Arg(1);

// libplist's write + read of its tree; false when it could not read its own output.
bool libplistWriteRead(plist_t tree) {
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(tree, &out, &length);
    plist_t back = nullptr;
    plist_from_bin(out, length, &back);
    const bool read = back != nullptr;
    plist_free(back);
    plist_to_bin_free(out);
    return read;
}

void BM_LibplistWriteReadContact(benchmark::State& state) {
    plist_t tree = toLibplist(contact(state.range(0)));
    for (auto _ : state) {
        if (!libplistWriteRead(tree))
            state.SkipWithError("libplist did not read its own output");
    }
    plist_free(tree);
    setLabel(state, state.range(0));
}
BENCHMARK(BM_LibplistWriteReadContact)->Arg(0)->Arg(1);

// What a long-running process does between two sends: other work that takes and gives back
// memory of many sizes (here a book's worth of small values and a few larger buffers), which
// leaves the allocator in the state a send then meets.
void otherWork() {
    std::vector<Value> values;
    values.reserve(2000);
    for (int i = 0; i < 2000; ++i)
        values.emplace_back(Value(std::string(static_cast<size_t>(16 + i % 200), 'x')));
    std::vector<std::vector<uint8_t>> buffers;
    for (size_t size : {40000, 150000, 70000, 300000})
        buffers.emplace_back(size, 1);
    benchmark::DoNotOptimize(values.data());
    benchmark::DoNotOptimize(buffers.data());
}

// Page faults so far: a send that reuses its memory takes none.
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Ours and libplist's write + read taking turns in one stretch of time, kRound of each in turn
// (so that each runs with its own code and data in the caches, as a process sending contacts
// would), each send after the other work when range(1) is 1: speedup is libplist's time over
// ours (goal: at least 5).
void BM_WriteReadAgainstLibplist(benchmark::State& state) {
    constexpr int kRound = 16;
    const Value& v = contact(state.range(0));
    const bool busy = state.range(1) != 0;
    plist_t tree = toLibplist(v);
    using Clock = std::chrono::steady_clock;
    using Micros = std::chrono::duration<double, std::micro>;
    double ours = 0, theirs = 0;
    long faults = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRound; ++i) {
            if (busy)
                otherWork();
            const long faultsBefore = minorFaults();
            const auto start = Clock::now();
            std::string error;
            Value back =
                NSPropertyListSerialization::propertyListFromData(writeOrDie(v), {}, &error);
            if (back.isNull())
                state.SkipWithError(error.c_str());
            benchmark::DoNotOptimize(back);
            back = Value();
            ours += Micros(Clock::now() - start).count();
            faults += minorFaults() - faultsBefore;
        }
        for (int i = 0; i < kRound; ++i) {
            if (busy)
                otherWork();
            const auto start = Clock::now();
            if (!libplistWriteRead(tree))
                state.SkipWithError("libplist did not read its own output");
            theirs += Micros(Clock::now() - start).count();
        }
    }
    plist_free(tree);
    const double n = static_cast<double>(state.iterations()) * kRound;
    state.counters["cardlet_us"] = ours / n;
    state.counters["libplist_us"] = theirs / n;
    state.counters["speedup"] = ours > 0 ? theirs / ours : 0;
    state.counters["faults_per_send"] = static_cast<double>(faults) / n;
    state.SetLabel(std::string(state.range(0) ? "100 KB picture" : "no picture") +
                   (busy ? ", other work between sends" : ", nothing else"));
}
BENCHMARK(BM_WriteReadAgainstLibplist)->ArgsProduct({{0, 1}, {0, 1}});
#endif

}  // namespace

int main(int argc, char** argv) {
    // --write_contact=PATH[,picture]: leave the contact's bytes for the plistlib timing script.
    for (int i = 1; i < argc; ++i) {
        // Looked for before the benchmark library sees the arguments, which would report the flag
        // as unrecognized. The first match writes the file and ends the program without running a
        // benchmark.
        const char* flag = "--write_contact=";
        if (std::strncmp(argv[i], flag, std::strlen(flag)) != 0)
            continue;
        std::string path = argv[i] + std::strlen(flag);
        bool image = false;
        // The path ends at the first comma: "/tmp/c.bplist,picture" writes the record with the
        // picture to /tmp/c.bplist. Any other word after the comma is dropped and gives the plain
        // record.
        if (auto comma = path.find(','); comma != std::string::npos) {
            image = path.substr(comma + 1) == "picture";
            path.resize(comma);
        }
        const NSData bytes = writeOrDie(contact(image));
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.bytes()), bytes.length());
        return out ? 0 : 1;
    }
    // Initialize takes the library's own flags out of argv; whatever is left besides the program
    // name is then reported, and the program exits with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
