// Link intake on arbitrary link text: any text is either ignored, refused or read, and a link
// that reads gives the same contact as its payload read directly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "Classes/ImportLink.h"
#include "Classes/NSData-Base64.h"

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

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

// Half of the time the link text is mutated as it is (scheme, host, escapes); the other half the
// bytes of the payload under an import link's prefix, so that links that get through intake
// carry payloads worth reading.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    const std::string_view text(reinterpret_cast<char*>(data), size);
    if (seed % 2 == 0 || !text.starts_with(kImportLinkPrefix) ||
        maxSize < kImportLinkPrefix.size() + 8) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    const NSData decoded = dataWithBase64EncodedString(text.substr(kImportLinkPrefix.size()));
    std::vector<uint8_t> bytes(decoded.vector());
    const size_t maxBytes = (maxSize - kImportLinkPrefix.size()) / 4 * 3;
    const size_t kept = std::min(bytes.size(), maxBytes);
    bytes.resize(maxBytes);
    bytes.resize(LLVMFuzzerMutate(bytes.data(), kept, maxBytes));
    const std::string link = importLinkWithPayload(base64Encoding(NSData(std::move(bytes))));
    const size_t length = std::min(link.size(), maxSize);
    std::memcpy(data, link.data(), length);
    return length;
}
