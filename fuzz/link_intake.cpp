// Link intake on arbitrary link text: any text is either ignored, refused or read, and a link
// that reads gives the same contact as its payload read directly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "Classes/ImportLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ImportLinkReading reading = readImportLink(text);
    switch (reading.status) {
        case ImportLinkStatus::NotImportLink:
            if (reading.reader)
                std::abort();
            break;
        case ImportLinkStatus::Unreadable:
            if (!reading.reader || reading.reader->ok())
                std::abort();
            break;
        case ImportLinkStatus::Read: {
            if (!reading.reader || !reading.reader->ok())
                std::abort();
            auto url = NSURL::URLWithString(text);
            if (!url || !isImportLink(*url))
                std::abort();
            auto direct = alloc<ABPersonDeserializer>();
            if (!direct->initWithSerialized(importLinkPayload(*url)))
                std::abort();
            if (direct->name() != reading.reader->name())
                std::abort();
            break;
        }
    }
    return 0;
}
