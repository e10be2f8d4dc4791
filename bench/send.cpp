// Composing the email of a contact: the filtered copy, the payload, the vCard and summary, and the
// escaped "mailto:" URL, for a typical contact with pictures of growing size (these pictures are
// not decodable, so none is made smaller: a picture past the limit makes the message too long).
// The url_bytes counter shows where the URL passes the 131,071 bytes that one program argument
// may hold. Then a 4000 x 3000 photo (a phone camera's, about 6 MB as this JPEG) made small enough
// for the email: the scaling alone, at sizes around the one the email ends up with, and the whole
// composition with its search for the largest picture that fits.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/CardletMailMessage.h"
#include "Foundation/CardletPaths.h"
#include "Foundation/NSLog.h"
#include "UIKit/UIImageScaling.h"
#include "tests/Classes/ContactFixtures.h"
#include "tests/Classes/LargeJPEG.h"

namespace {

void ComposeMail(benchmark::State& state) {
    const auto pictureBytes = static_cast<size_t>(state.range(0));
    ABRecordRef person = fixtures::typicalContact(false);
    if (pictureBytes > 0) {
        CFErrorRef error;
        if (!ABPersonSetImageData(person, fixtures::picture(pictureBytes), &error)) {
            state.SkipWithError("picture refused");
            return;
        }
    }
    const CardletMailOptions options = CardletMailOptions::current();
    ABFilteredCopyWrites writes;
    size_t length = 0;
    for (auto _ : state) {
        NSLogCapture quiet;  // the import link of every email goes to the log
        const CardletMailComposition composed =
            CardletComposeMail(person, ABIncludeFlags{}, writes, options);
        length = composed.message.url.size();
        benchmark::DoNotOptimize(length);
    }
    state.counters["url_bytes"] = static_cast<double>(length);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * length));
}
BENCHMARK(ComposeMail)
    ->Arg(0)
    ->Arg(50 * 1024)
    ->Arg(90 * 1000)
    ->Arg(94 * 1024)
    ->Arg(95 * 1024)
    ->Arg(96 * 1024)
    ->Unit(benchmark::kMicrosecond);

const NSData& photo() {
    static const NSData jpeg = largeJPEG(4000, 3000);
    return jpeg;
}

void ScalePhoto(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    UIJPEGImageScaler scaler;
    size_t bytes = 0;
    for (auto _ : state) {
        auto smaller = scaler.scaledJPEG(photo(), side, 80);
        if (!smaller) {
            state.SkipWithError("not scaled");
            return;
        }
        bytes = smaller->length();
    }
    state.counters["photo_bytes"] = static_cast<double>(photo().length());
    state.counters["sent_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(ScalePhoto)->Arg(320)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond);

void ComposeWithLargePhoto(benchmark::State& state) {
    ABRecordRef person = fixtures::typicalContact(false);
    CFErrorRef error;
    if (!ABPersonSetImageData(person, photo(), &error)) {
        state.SkipWithError("picture refused");
        return;
    }
    const CardletMailOptions options = CardletMailOptions::current();
    ABFilteredCopyWrites writes;
    CardletPictureShrinking shrunk;
    size_t length = 0;
    for (auto _ : state) {
        NSLogCapture quiet;
        const CardletMailComposition composed =
            CardletComposeMail(person, ABIncludeFlags{}, writes, options);
        if (composed.status != CardletMailStatus::Composed || !composed.message.shrunk) {
            state.SkipWithError("not made to fit");
            return;
        }
        shrunk = *composed.message.shrunk;
        length = composed.message.url.size();
    }
    state.counters["url_bytes"] = static_cast<double>(length);
    state.counters["sent_bytes"] = static_cast<double>(shrunk.sentBytes);
    state.counters["sent_side"] = static_cast<double>(shrunk.sentWidth);
}
BENCHMARK(ComposeWithLargePhoto)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // User defaults of its own, so that nothing the benchmark stores reaches the user's.
    char pattern[] = "/tmp/cardlet-bench-send-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    CardletPaths::setDataDirectory(std::filesystem::path(pattern));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(pattern);
    return 0;
}
