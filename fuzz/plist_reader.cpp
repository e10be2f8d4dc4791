// libFuzzer target for the binary property-list reader. Any bytes must be read or refused with an
// error, without a crash, a hang or unbounded memory; whatever is read must be a property list the
// writer takes, and writing it, reading that and writing again must give the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Foundation/NSPropertyListSerialization.h"

namespace {

// The default limits, with the expansion caps lowered so that each run stays quick; the checks
// that enforce them are the same.
NSPropertyListSerialization::Limits fuzzLimits() {
    NSPropertyListSerialization::Limits limits;
    limits.maxExpandedObjects = 1u << 16;
    limits.maxExpandedTextBytes = 1u << 22;
    return limits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto limits = fuzzLimits();
    std::string error;
    const Value plist =
        NSPropertyListSerialization::propertyListFromBytes({data, size}, limits, &error);
    if (plist.isNull()) {
        if (error.empty())
            std::abort();  // a refusal always says why
        return 0;
    }
    auto written = NSPropertyListSerialization::dataFromPropertyList(
        plist, NSPropertyListFormat::Binary, &error);
    if (!written)
        std::abort();
    const Value again = NSPropertyListSerialization::propertyListFromData(*written, limits, &error);
    if (again.isNull())
        std::abort();
    auto rewritten = NSPropertyListSerialization::dataFromPropertyList(
        again, NSPropertyListFormat::Binary, &error);
    if (!rewritten || !(*rewritten == *written))
        std::abort();
    return 0;
}
