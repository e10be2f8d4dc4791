#pragma once
// Property lists in the platform's binary format, version 1.0 ("bplist00"): writing and reading.
// The reader is the door through which every received contact comes in, so it is bounded: it
// refuses, without crashing, hanging or unbounded allocation, anything malformed.
//
// Property-list types: boolean, integer (64-bit), real, text, date, data, array and dictionary
// with text keys. Null and multi-values are not; neither are the format's sets and UIDs.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Foundation/NSData.h"
#include "Foundation/Value.h"

enum class NSPropertyListFormat { OpenStep = 1, XML = 100, Binary = 200 };
enum class NSPropertyListMutabilityOptions {
    Immutable = 0,
    MutableContainers = 1,
    MutableContainersAndLeaves = 2
};

class NSPropertyListSerialization {
  public:
    // Bounds on what the reader accepts. Every figure is checked before the work it bounds is done,
    // so a hostile input is refused in time proportional to the part of it that was looked at.
    struct Limits {
        size_t maxBytes = 16 * 1024 * 1024;
        size_t maxObjects = 1u << 20;  // entries of the object table
        size_t maxDepth = 512;         // container nesting; also bounds the reader's recursion
        // Values in the tree read, counting an object again for every reference to it: shared
        // references let a few hundred bytes describe a tree of billions of values, and whoever
        // walks the tree meets each of them (the reader itself shares them, at no cost).
        size_t maxExpandedObjects = 1u << 20;
        // Text bytes in the tree, likewise: each value that refers to a text holds it.
        size_t maxExpandedTextBytes = 64u * 1024 * 1024;
    };

    // dataFromPropertyList:format:errorDescription: — only the binary format is written. Answers
    // nothing, and an error text that says what and where, for a value that is not a
    // property-list type (a null, a multi-value), text that is not UTF-8, or nesting deeper than
    // the reader accepts. The bytes are the same for equal values.
    [[nodiscard]] static std::optional<NSData> dataFromPropertyList(const Value& plist,
                                                                    NSPropertyListFormat format,
                                                                    std::string* errorDescription);

    // propertyListFromData:mutabilityOption:format:errorDescription: — only the binary form is
    // read, within the default limits; anything else answers null with an error text. Values are
    // immutable, so the mutability option changes nothing. On success *format is Binary.
    [[nodiscard]] static Value propertyListFromData(const NSData& data,
                                                    NSPropertyListMutabilityOptions option,
                                                    NSPropertyListFormat* format,
                                                    std::string* errorDescription);
    [[nodiscard]] static Value propertyListFromData(const NSData& data, const Limits& limits,
                                                    std::string* errorDescription);
    [[nodiscard]] static Value propertyListFromBytes(std::span<const uint8_t> bytes,
                                                     const Limits& limits,
                                                     std::string* errorDescription);
};
