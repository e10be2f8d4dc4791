#pragma once
// Writes one value as a binary property list, format "bplist00".
//
// Objects are laid out in the order of a depth-first walk (a container, then for a dictionary all
// its keys and then all its values, for an array its elements), with the root first. Equal leaves
// (text, numbers, dates, booleans) are written once and shared; containers and data never are.
// Integers, counts, object references and offsets take the fewest bytes that hold them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSData.h"
#include "Foundation/Value.h"

class BinaryPropertyListWriter {
  public:
    explicit BinaryPropertyListWriter(size_t maxDepth) : maxDepth_(maxDepth) {}

    // The property list as a new NSData of exactly the file's size, into which each byte of a
    // large blob (a picture) is copied once, straight from the value. On failure *out is left as
    // it was and *error says what could not be written and where (a path of keys and indices).
    [[nodiscard]] bool write(const Value& root, NSData* out, std::string* error);

    // A writer may be kept and used again, which saves allocating its working buffers each time;
    // this gives back any that a large property list made large.
    void releaseLargeBuffers();

  private:
    enum class Type : uint8_t { Boolean, Integer, Real, Date };

    // The tables of shared leaves, open addressing. A slot is in use when it holds the generation
    // of the current walk, so the tables are never cleared. Each slot holds all that a lookup
    // compares, so that a lookup reads nothing else.
    struct TextSlot {
        const char* bytes;  // UTF-8, in the value being written
        size_t size;
        uint64_t ref;  // its object
        uint32_t generation;
        uint32_t hash;
    };
    struct ScalarSlot {
        uint64_t bits;  // boolean, integer or the bits of a real or date
        uint64_t ref;
        uint32_t generation;
        uint32_t hash;
        Type type;
    };

    // Objects are written as the walk meets them, with references of refSize_ bytes. The walk
    // starts again with wider references if the object count outgrows them (*restart_).
    [[nodiscard]] bool writeAll(const Value& root, uint64_t* top);
    [[nodiscard]] bool flatten(const Value& value, size_t depth, uint64_t* ref);
    [[nodiscard]] bool flattenText(std::string_view text, uint64_t* ref);
    [[nodiscard]] bool flattenScalar(Type type, uint64_t bits, uint64_t* ref);
    // Numbers the next object and notes where it starts; false when references must widen.
    [[nodiscard]] bool newObject(uint64_t* ref);
    // Where the next n bytes go; the cursor is moved past them by the caller (cursor_ = ...).
    uint8_t* room(size_t n) {
        if (static_cast<size_t>(end_ - cursor_) < n)
            grow(n);
        return cursor_;
    }
    void grow(size_t n);
    void putRef(size_t at, uint64_t ref);
    template <class Slot>
    void growTable(std::vector<Slot>* slots) const;
    bool fail(std::string what);  // always false

    // Writes the walk into the buffer; on success *size is the whole file's.
    [[nodiscard]] bool writeFile(const Value& root, size_t* size, std::string* error);
    // Copies the file to `to` (size bytes): the buffer's parts with the blobs between them.
    void assemble(uint8_t* to) const;
    size_t used() const { return static_cast<size_t>(cursor_ - buffer_.get()); }

    size_t maxDepth_;
    // The file as it is written, less its large blobs; only its start is this write's. Not
    // zeroed when made or grown: every byte of it that is used is written first.
    std::unique_ptr<uint8_t[]> buffer_;
    size_t capacity_ = 0;
    uint8_t* cursor_ = nullptr;
    uint8_t* end_ = nullptr;
    // Data objects of kBlobBytes or more are not copied into the buffer: each is noted with the
    // buffer offset it belongs at, and copied once into the finished file.
    struct Blob {
        size_t at;
        const uint8_t* bytes;
        size_t length;
    };
    std::vector<Blob> blobs_;
    size_t skipped_ = 0;  // the blobs' bytes so far: file offset = buffer offset + skipped_
    std::vector<uint64_t> offsets_;  // of each object
    unsigned refSize_ = 1;
    uint64_t refLimit_ = 0;  // objects that refSize_ can tell apart
    bool restart_ = false;
    std::vector<TextSlot> texts_;
    size_t textCount_ = 0;
    std::vector<ScalarSlot> scalars_;
    size_t scalarCount_ = 0;
    uint32_t generation_ = 0;
    std::string error_;
    std::vector<std::string> errorPath_;  // innermost first
};
