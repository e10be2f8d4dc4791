#pragma once
// Reads a binary property list, format "bplist00", within limits.
//
// One walk over the object graph from the top object checks each object it reaches (marker,
// sizes, references, text encoding) and builds its value where the value will stay. An object
// reached again through a shared reference is not walked again: its value is shared (values are
// immutable, and containers share their elements), and the figures remembered for it — how deep
// it nests, how many values and text bytes it stands for — are added to its container's. So
// reference cycles, nesting and expansion are refused after looking at each object at most once,
// and a few hundred bytes of shared references cannot make the reader work or allocate much.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/Value.h"

class BinaryPropertyListReader {
  public:
    using Limits = NSPropertyListSerialization::Limits;

    BinaryPropertyListReader(std::span<const uint8_t> bytes, const Limits& limits)
        : bytes_(bytes), limits_(limits) {}

    // The top object, or false with *error saying what is wrong.
    [[nodiscard]] bool read(Value* out, std::string* error);

  private:
    // What the walk has learnt about one object.
    struct Facts {
        uint64_t expandedValues;     // values built for it, itself included
        uint64_t expandedTextBytes;  // text bytes built for it
        const void* built;           // its first value: a Value, or the ValueText of a key
        uint32_t height;             // containers on the longest path down, itself included
        uint8_t state;               // kUnseen, kWalking or kBuilt
        uint8_t builtAsKey;          // built points to a ValueText, not a Value
        uint8_t type;                // high nibble of the marker
    };
    // An object's marker, decoded.
    struct Object {
        uint64_t payload;  // offset of what follows the marker and its count
        uint64_t count;    // elements, bytes or UTF-16 units
        uint8_t type;
        uint8_t info;
    };
    enum : uint8_t { kUnseen = 0, kWalking = 1, kBuilt = 2 };

    [[nodiscard]] bool readTrailer();
    [[nodiscard]] bool header(uint64_t ref, Object* object);
    // Both fill *out, a null value (or empty text) on entry, and record the object's facts.
    [[nodiscard]] bool value(uint64_t ref, size_t depth, Value* out);
    [[nodiscard]] bool key(uint64_t ref, uint64_t dictionary, ValueText* out);
    [[nodiscard]] bool leaf(uint64_t ref, const Object& object, Facts* facts, Value* out);
    [[nodiscard]] bool text(uint64_t ref, const Object& object, Facts* facts, ValueText* out);
    [[nodiscard]] bool array(uint64_t ref, const Object& object, size_t depth, Facts* facts,
                             Value* out);
    [[nodiscard]] bool dictionary(uint64_t ref, const Object& object, size_t depth, Facts* facts,
                                  Value* out);
    // Depth, references inside the object area, and a count within the limit on values.
    [[nodiscard]] bool containerFits(uint64_t ref, const Object& object, size_t depth,
                                     unsigned refsPerEntry);
    [[nodiscard]] bool exists(uint64_t container, uint64_t child);
    // Adds a child's figures to its container's; false once past a limit.
    [[nodiscard]] bool add(const Facts& child, uint64_t* values, uint64_t* textBytes,
                           uint32_t* height);
    [[nodiscard]] bool withinLimits(uint64_t values, uint64_t textBytes);
    uint64_t reference(size_t at) const;
    bool tooDeep();               // always false
    bool fail(std::string what);  // always false

    std::span<const uint8_t> bytes_;
    Limits limits_;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    uint64_t objectCount_ = 0;
    uint64_t topObject_ = 0;
    uint64_t tableOffset_ = 0;  // also the end of the object area
    // Entry blocks of dictionaries whose keys came out of order: their values were shared into
    // a sorted copy, and stay here until the end of the read because later shared references
    // may still copy from them.
    std::vector<SharedArray<Value::Dictionary::value_type>> unsortedEntries_;
    // Facts by object: in place for most property lists; for larger ones in chunks made when the
    // walk first reaches one of their objects, so that an input that declares many objects but
    // is refused early costs only what was reached.
    static constexpr uint64_t kInlineFacts = 256;
    static constexpr unsigned kChunkBits = 8;
    static constexpr uint64_t kChunkSize = uint64_t{1} << kChunkBits;
    Facts& fact(uint64_t ref) {
        if (facts_)
            return facts_[ref];
        Facts* chunk = chunks_[ref >> kChunkBits].get();
        return (chunk ? chunk : newChunk(ref >> kChunkBits))[ref & (kChunkSize - 1)];
    }
    Facts* newChunk(uint64_t index);
    Facts* facts_ = nullptr;
    std::vector<std::unique_ptr<Facts[]>> chunks_;
    Facts inlineFacts_[kInlineFacts];
    std::string error_;
};
