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

    struct Object {
        explicit Object(Type t) : type(t) {}
        Type type;
        uint64_t bits = 0;       // boolean, integer or the bits of a real or date
        std::string_view bytes;  // text (UTF-8) or data
        size_t length = 0;       // UTF-16 units of text, element count of a container
        size_t firstChild = 0;   // into children_
        uint64_t hash = 0;       // of a shared leaf
    };

    [[nodiscard]] bool flatten(const Value& value, size_t depth, uint64_t* ref);
    [[nodiscard]] bool flattenText(std::string_view text, uint64_t* ref);
    // The index of an equal leaf already flattened, or of a new one (*added).
    uint64_t shareLeaf(Type type, uint64_t bits, std::string_view bytes, uint64_t hash,
                       bool* added);
    void growSlots();
    bool fail(std::string what);  // always false

    size_t objectSize(const Object& object) const;
    uint8_t* writeObject(const Object& object, uint8_t* out) const;

    size_t maxDepth_;
    std::vector<Object> objects_;
    std::vector<uint64_t> children_;
    std::vector<uint64_t> offsets_;
    std::vector<uint32_t> slots_;  // open-addressing table of shared leaves: object index + 1
    size_t sharedLeaves_ = 0;
    unsigned refSize_ = 1;
    std::string error_;
    std::vector<std::string> errorPath_;  // innermost first
};
