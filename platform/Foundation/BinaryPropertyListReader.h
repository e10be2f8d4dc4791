#pragma once
// Reads a binary property list, format "bplist00", within limits.
//
// Two passes over the object graph. The first walks it from the top object without building
// anything: it checks every object it reaches (marker, sizes, references, text encoding), finds
// reference cycles, and works out for each object how deep it nests and how many values and text
// bytes it would expand to, remembering those figures per object so that shared references cost
// nothing more. Only when the whole graph is within the limits does the second pass build the
// values, so a hostile input is refused after looking at each of its objects at most once.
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
    // What the first pass learnt about one object; the second builds from it.
    struct Facts {
        uint64_t expandedValues;
        uint64_t expandedTextBytes;
        uint64_t payload;  // offset of what follows the marker and its count
        uint64_t count;    // elements, bytes or UTF-16 units
        uint32_t height;   // containers on the longest path down, itself included
        uint8_t state;     // kUnseen, kWalking or kChecked
        uint8_t type;      // high nibble of the marker
        uint8_t info;      // low nibble
    };

    [[nodiscard]] bool readTrailer();
    // Reads the marker and count of an object into its facts.
    [[nodiscard]] bool header(uint64_t ref, Facts* h);
    enum : uint8_t { kUnseen = 0, kWalking = 1, kChecked = 2 };
    // Checks an object not reached before, and all it refers to.
    [[nodiscard]] bool check(uint64_t ref, size_t depth);
    [[nodiscard]] bool checkContainer(uint64_t ref, Facts* facts, size_t depth);
    [[nodiscard]] bool withinLimits(const Facts& facts);
    bool tooDeep();  // always false
    [[nodiscard]] bool checkLeaf(uint64_t ref, Facts* facts);
    uint64_t reference(size_t at) const;
    // Both fill a value that is null (or text) on entry.
    void build(uint64_t ref, Value* out);
    void buildText(uint64_t ref, ValueText* out);
    bool fail(std::string what);  // always false

    std::span<const uint8_t> bytes_;
    Limits limits_;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    uint64_t objectCount_ = 0;
    uint64_t topObject_ = 0;
    uint64_t tableOffset_ = 0;  // also the end of the object area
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
