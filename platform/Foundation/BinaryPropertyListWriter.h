#pragma once
// Writes one value as a binary property list, format "bplist00".
//
// Objects are laid out in the order of a depth-first walk (a container, then for a dictionary all
// its keys and then all its values, for an array its elements), with the root first. Equal leaves
// (text, numbers, dates, booleans) are written once and shared; containers and data never are.
// Integers, counts, object references and offsets take the fewest bytes that hold them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSData.h"
#include "Foundation/Value.h"

class BinaryPropertyListWriter {
  public:
    explicit BinaryPropertyListWriter(size_t maxDepth) : maxDepth_(maxDepth) {}

    // Appends the property list to *out. On failure *out is left as it was and *error says what
    // could not be written and where (a path of keys and indices).
    [[nodiscard]] bool write(const Value& root, std::vector<uint8_t>* out, std::string* error);

    // A writer may be kept and used again, which saves allocating its working buffers each time;
    // this gives back any that a large property list made large.
    void releaseLargeBuffers();

  private:
    enum class Type : uint8_t {
        Boolean,
        Integer,
        Real,
        Date,
        Ascii,
        Utf16,
        Data,
        Array,
        Dictionary
    };

    // 32 bytes: the table is walked twice per write, so it is kept small.
    struct Object {
        // Built in place: a copy from a temporary made field by field costs a stalled load.
        Object(uint64_t b, const char* p, size_t n, Type t)
            : bits(b), bytes(p), length(n), type(t) {}
        // Boolean, integer or the bits of a real or date; the byte count of text or data; the
        // first reference (into children_) of a container.
        uint64_t bits;
        const char* bytes;  // text (UTF-8) or data
        size_t length;      // UTF-16 units of text, element count of a container
        uint32_t hash = 0;  // of a shared leaf
        Type type;
    };

    [[nodiscard]] bool flatten(const Value& value, size_t depth, uint64_t* ref);
    [[nodiscard]] bool flattenText(std::string_view text, uint64_t* ref);
    // The index of an equal number, date or boolean already flattened, or of a new one that
    // takes size bytes.
    uint64_t shareScalar(Type type, uint64_t bits, unsigned size);
    void makeRoomForLeaf();
    void growSlots();
    // The first of count references to fill in for a container.
    size_t addChildren(size_t count);
    bool fail(std::string what);  // always false

    size_t objectSize(const Object& object) const;
    template <unsigned RefSize>
    void writeObjects(uint8_t* base, unsigned offsetSize, uint8_t* offsetTable) const;

    size_t maxDepth_;
    std::vector<Object> objects_;
    std::vector<uint64_t> children_;  // only the first childCount_ are this write's
    size_t childCount_ = 0;
    // Open-addressing table of shared leaves: generation << 32 | (object index + 1). A slot is in
    // use when it holds the generation of the current write, so the table is never cleared.
    std::vector<uint64_t> slots_;
    uint32_t generation_ = 0;
    size_t sharedLeaves_ = 0;
    uint64_t bodyBytes_ = 0;  // bytes of all objects but their references
    uint64_t refCount_ = 0;
    std::string error_;
    std::vector<std::string> errorPath_;  // innermost first
};
