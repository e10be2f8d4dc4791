// Making a 4000 x 3000 photo (a phone camera's, about 4 MB as JPEG) small enough for the email:
// the scaling alone, at the size the email ends up with, and the whole composition with its
// search for the largest picture that fits. Counters: the picture's bytes and side as sent.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "Classes/CardletMailMessage.h"
#include "Foundation/CardletPaths.h"
#include "Foundation/NSLog.h"
#include "UIKit/UIImageScaling.h"
#include "tests/Classes/ContactFixtures.h"
#include "tests/Classes/LargeJPEG.h"

namespace {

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
    // User defaults of its own, so that nothing read or stored reaches the user's.
    char pattern[] = "/tmp/cardlet-bench-shrink-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    CardletPaths::setDataDirectory(std::filesystem::path(pattern));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(pattern);
    return 0;
}
