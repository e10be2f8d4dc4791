/*
 * Turns Value trees into binary property-list bytes and back, leaving the format itself to a
 * writer and a reader class. Writing checks the requested format first and then uses a writer kept
 * for each thread. Both propertyListFromData overloads end in propertyListFromBytes, which makes a
 * new reader for each call. Failure shows as nullopt or a null Value, with the reason in
 * errorDescription.
 */
#include "Foundation/NSPropertyListSerialization.h"

#include "Foundation/BinaryPropertyListReader.h"
#include "Foundation/BinaryPropertyListWriter.h"

std::optional<NSData> NSPropertyListSerialization::dataFromPropertyList(
    const Value& plist, NSPropertyListFormat format, std::string* errorDescription) {
    if (format != NSPropertyListFormat::Binary) {
        if (errorDescription) {
            *errorDescription = "only the binary property-list format (200) is written, not " +
                                std::to_string(static_cast<int>(format));
        }
        return std::nullopt;
    }
    // Never write nesting that the reader would refuse. One writer per thread, kept between
    // calls: its working buffers then grow once instead of on every call, and threads that write
    // at the same time share nothing.
    thread_local BinaryPropertyListWriter writer(Limits{}.maxDepth);
    NSData bytes;
    const bool written = writer.write(plist, &bytes, errorDescription);
    // Runs before the result is looked at, so it also follows a failed write; the writer lives on
    // in this thread after the call.
    writer.releaseLargeBuffers();
    if (!written)
        return std::nullopt;
    return bytes;
}

Value NSPropertyListSerialization::propertyListFromData(const NSData& data,
                                                        NSPropertyListMutabilityOptions,
                                                        NSPropertyListFormat* format,
                                                        std::string* errorDescription) {
    Value plist = propertyListFromBytes(data.span(), Limits{}, errorDescription);
    // Null is not a property-list type, so a null plist can only mean failure, and then *format
    // keeps what the caller had in it.
    if (format && plist.hasValue())
        *format = NSPropertyListFormat::Binary;
    return plist;
}

Value NSPropertyListSerialization::propertyListFromData(const NSData& data, const Limits& limits,
                                                        std::string* errorDescription) {
    return propertyListFromBytes(data.span(), limits, errorDescription);
}

Value NSPropertyListSerialization::propertyListFromBytes(std::span<const uint8_t> bytes,
                                                         const Limits& limits,
                                                         std::string* errorDescription) {
    BinaryPropertyListReader reader(bytes, limits);
    Value plist;
    // Whatever a failed read had put into plist is dropped, so callers get a plain null and no
    // partial tree.
    if (!reader.read(&plist, errorDescription))
        return Value();
    return plist;
}
