// The payload reader on arbitrary text. Whatever it reads must write out again, and that payload
// must read back to the same payload: a contact that survives one trip survives every trip.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "Classes/ABPersonDeserializer.h"
#include "Classes/ABPersonSerializer.h"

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
