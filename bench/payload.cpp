// Contact payload speed: writing a typical contact's payload with and without a picture, reading
// it back, and Base64 over 1 MB. --payload=FILE takes the contact from a payload file instead.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "Classes/ABPersonDeserializer.h"
#include "Classes/ABPersonSerializer.h"
#include "Classes/NSData-Base64.h"
#include "tests/Classes/ContactFixtures.h"

namespace {

// Filled by main from --payload= before the benchmarks run; while it is empty, contact() builds
// the fixture instead.
std::string gPayloadFile;

// With a payload file withPicture is ignored, so picture:0 and picture:1 both measure the one
// contact in that file. A payload the reader refuses ends the process with status 2; the callers
// ask for the contact ahead of their loops, so none of this work is timed.
ABRecordRef contact(bool withPicture) {
    if (gPayloadFile.empty())
        return fixtures::typicalContact(withPicture);
    std::ifstream in(gPayloadFile, std::ios::binary);
    std::stringstream text;
    // A file that cannot be opened adds nothing here, and the reader is then given an empty text.
    text << in.rdbuf();
    auto reader = alloc<ABPersonDeserializer>();
    if (!reader->initWithSerialized(text.str())) {
        std::fprintf(stderr, "bench_payload: %s holds no readable payload\n", gPayloadFile.c_str());
        std::exit(2);
    }
    return reader->person();
}

void WritePayload(benchmark::State& state) {
    const ABRecordRef person = contact(state.range(0) != 0);
    size_t length = 0;
    for (auto _ : state) {
        // A new writer in each iteration, so that taking in the person is timed along with the
        // serializing.
        auto writer = alloc<ABPersonSerializer>();
        if (!writer->initWithPerson(person))
            state.SkipWithError("writer refused the contact");
        auto payload = writer->serialized();
        if (!payload)
            state.SkipWithError("no payload");
        // The contact stays the same throughout, so the length from the last iteration can stand
        // for all of them in the counter and the byte rate below.
        length = payload ? payload->size() : 0;
        benchmark::DoNotOptimize(payload);
    }
    state.counters["payload_bytes"] = static_cast<double>(length);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * length));
}

void ReadPayload(benchmark::State& state) {
    auto writer = alloc<ABPersonSerializer>();
    if (!writer->initWithPerson(contact(state.range(0) != 0)))
        return;
    // Made once before the loop, so that only the reading is timed.
    const std::string payload = writer->serialized().value_or("");
    for (auto _ : state) {
        auto reader = alloc<ABPersonDeserializer>();
        if (!reader->initWithSerialized(payload))
            state.SkipWithError("payload unreadable");
        benchmark::DoNotOptimize(reader->person());
    }
    state.counters["payload_bytes"] = static_cast<double>(payload.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
}

NSData randomMegabyte() {
    std::vector<uint8_t> bytes(1 << 20);
    // The fixed seed gives the same bytes in every run, which keeps results comparable between
    // runs.
    std::mt19937 rng(42);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(rng());
    return NSData(std::move(bytes));
}

// Bytes per second counts the binary side: bytes encoded, bytes decoded.
void Base64Encode(benchmark::State& state) {
    const NSData data = randomMegabyte();
    for (auto _ : state)
        benchmark::DoNotOptimize(base64Encoding(data));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.length()));
}

void Base64Decode(benchmark::State& state) {
    const NSData data = randomMegabyte();
    // 1,048,576 bytes become 349,526 groups of four characters, 1,398,104 in all before any line
    // breaks; the rate below still counts the binary bytes.
    const std::string text = base64EncodingWithLineLength(data, state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(dataWithBase64EncodedString(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.length()));
}

}  // namespace

BENCHMARK(WritePayload)->ArgName("picture")->Arg(0)->Arg(1);
BENCHMARK(ReadPayload)->ArgName("picture")->Arg(0)->Arg(1);
BENCHMARK(Base64Encode);
BENCHMARK(Base64Decode)->ArgName("line_length")->Arg(0)->Arg(76);

int main(int argc, char** argv) {
    // Our own flag first, so that the benchmark library does not refuse it.
    int kept = 1;
    // Closes the gaps in place: kept is at most i at each write, so no unread argument is
    // overwritten. With --payload=a.txt in argv[1] and another flag in argv[2], that flag moves to
    // argv[1] and argc becomes 2.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--payload=", 10) == 0) {
            // Ten is the length of "--payload=". When the flag is given twice, the last one wins.
            gPayloadFile = argv[i] + 10;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
