// The payload reader on arbitrary text. Whatever it reads must write out again, and that payload
// must read back to the same payload: a contact that survives one trip survives every trip.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "Classes/ABPersonDeserializer.h"
#include "Classes/ABPersonSerializer.h"
#include "Classes/NSData-Base64.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "payload_reader: %s\n", what);
    std::abort();
}

std::string writeOut(const ABRecordRef& person) {
    auto writer = alloc<ABPersonSerializer>();
    if (!writer->initWithPerson(person))
        fail("the writer refused a record that was read");
    auto payload = writer->serialized();
    if (!payload)
        fail("a record that was read could not be written");
    // The two texts made from the same record must not trip over anything that was read.
    (void)writer->description();
    (void)writer->vcard();
    return *payload;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto reader = alloc<ABPersonDeserializer>();
    if (!reader->initWithSerialized(text)) {
        if (reader->person() || reader->name())
            fail("a failed read left a record");
        return 0;
    }
    const std::string once = writeOut(reader->person());
    auto again = alloc<ABPersonDeserializer>();
    if (!again->initWithSerialized(once))
        fail("a written payload did not read back");
    if (writeOut(again->person()) != once)
        fail("the payload changed on its second trip");
    return 0;
}

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

// Mutating Base64 text rarely gives a property list with a changed structure, so most of the
// time the bytes under the text are mutated and written back as Base64; now and then the text
// itself, so that the Base64 reader's skipping and stopping get their share.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    if (seed % 8 == 0) return LLVMFuzzerMutate(data, size, maxSize);
    const NSData decoded =
        dataWithBase64EncodedString(std::string_view(reinterpret_cast<char*>(data), size));
    std::vector<uint8_t> bytes(decoded.vector());
    const size_t maxBytes = maxSize / 4 * 3;
    if (maxBytes == 0) return LLVMFuzzerMutate(data, size, maxSize);
    const size_t kept = std::min(bytes.size(), maxBytes);
    bytes.resize(maxBytes);
    bytes.resize(LLVMFuzzerMutate(bytes.data(), kept, maxBytes));
    const std::string text = base64Encoding(NSData(std::move(bytes)));
    const size_t length = std::min(text.size(), maxSize);
    std::memcpy(data, text.data(), length);
    return length;
}
