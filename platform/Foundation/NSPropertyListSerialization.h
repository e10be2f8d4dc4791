#pragma once
// Property lists in the platform's binary format, version 1.0 ("bplist00"): writing and reading.
// The reader is the door through which every received contact comes in, so it is bounded: it
// refuses, without crashing, hanging or unbounded allocation, anything malformed.
#include <cstddef>
#include <optional>
#include <string>

#include "Foundation/NSData.h"
#include "Foundation/Value.h"

enum class NSPropertyListFormat { OpenStep = 1, XML = 100, Binary = 200 };
enum class NSPropertyListMutabilityOptions { Immutable = 0, MutableContainers = 1,
                                             MutableContainersAndLeaves = 2 };

class NSPropertyListSerialization {
public:
    struct Limits {
        size_t maxBytes = 16 * 1024 * 1024;
        size_t maxObjects = 1u << 20;   // distinct objects in the object table
        size_t maxDepth = 512;          // container nesting
        size_t maxExpandedObjects = 1u << 22;  // values built, counting shared references again
    };

    // dataFromPropertyList:format:errorDescription: — only the binary format is written. Answers
    // nothing and an error text for a value that is not a property-list type (a multi-value, a
    // null).
    static std::optional<NSData> dataFromPropertyList(const Value& plist,
                                                      NSPropertyListFormat format,
                                                      std::string* errorDescription);

    // propertyListFromData:mutabilityOption:format:errorDescription: — only the binary form is
    // read; anything else answers null with an error text.
    static Value propertyListFromData(const NSData& data, NSPropertyListMutabilityOptions option,
                                      NSPropertyListFormat* format, std::string* errorDescription);
    static Value propertyListFromData(const NSData& data, const Limits& limits,
                                      std::string* errorDescription);
};
