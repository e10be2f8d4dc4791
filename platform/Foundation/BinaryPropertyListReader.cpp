/*
 * Turns the bytes of a binary property list into a tree of values, refusing damaged or oversized
 * input on the way. The reader checks length and header, then the trailer, whose sizes and offsets
 * the later steps index with, and walks down from the top object. For an object seen for the first
 * time, the marker is decoded and then an array, a dictionary or a leaf is built straight into the
 * slot its container holds for it. The facts kept per object drive the walk: they expose cycles,
 * let a repeated reference copy the first result, and carry the figures added up in containers. A
 * failure stores its message once and travels up as false, so the order of checks decides which
 * message the caller sees.
 */
#include "Foundation/BinaryPropertyListReader.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "Foundation/AsciiBytes.h"

namespace {

// Six bytes that are skipped, two one-byte sizes and three 8-byte numbers: 6 + 2 + 24 = 32.
constexpr size_t kTrailerSize = 32;
constexpr size_t kHeaderSize = 8;

// High nibbles of the marker byte. Marker 0x5A, for example, is an ASCII string (5) of ten bytes
// (A).
enum : uint8_t {
    kSimple = 0x0,
    kInteger = 0x1,
    kReal = 0x2,
    kDate = 0x3,
    kData = 0x4,
    kAscii = 0x5,
    kUtf16 = 0x6,
    kUid = 0x8,
    kArray = 0xA,
    kOrderedSet = 0xB,
    kSet = 0xC,
    kDictionary = 0xD,
};

// These are the widths bigEndian() loads in one step. A zero must not pass either, because
// readTrailer() divides by the offset size.
bool validSize(unsigned size) {
    return size == 1 || size == 2 || size == 4 || size == 8;
}

// For these types the low nibble is a count, and 0xF means that the real count follows. For
// integers and reals it is a power of two instead, so 0xF there must not trigger the reading of a
// count.
bool isCounted(uint8_t type) {
    return type == kData || type == kAscii || type == kUtf16 || type == kArray ||
           type == kOrderedSet || type == kSet || type == kDictionary;
}

// A sum that wrapped round would look small and slip under a limit; one stuck at the maximum stays
// large.
uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::string objectName(uint64_t ref) {
    return "object " + std::to_string(ref);
}

std::string hexByte(uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

}  // namespace

// The parentheses zero the new facts, which makes each of them kUnseen. Chunks are held by
// pointer, so making another one never moves existing facts, and value() can keep its reference to
// them across the recursion.
BinaryPropertyListReader::Facts* BinaryPropertyListReader::newChunk(uint64_t index) {
    chunks_[index].reset(new Facts[kChunkSize]());
    return chunks_[index].get();
}

// Out of line and marked cold, so that building messages stays out of the fast path. The constant
// false lets a caller report and leave in one statement.
[[gnu::cold, gnu::noinline]] bool BinaryPropertyListReader::fail(std::string what) {
    error_ = std::move(what);
    return false;
}

// Callers have checked that the bytes lie inside the buffer.
[[gnu::always_inline]] static inline uint64_t bigEndian(const uint8_t* p, unsigned size) {
    // Copied with memcpy because numbers in the file may start at any address; the swap then gives
    // the value on a little-endian machine.
    switch (size) {
        case 1:
            return p[0];
        case 2: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return __builtin_bswap16(v);
        }
        case 4: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return __builtin_bswap32(v);
        }
        case 8: {
            uint64_t v;
            std::memcpy(&v, p, 8);
            return __builtin_bswap64(v);
        }
    }
    uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i)
        value = value << 8 | p[i];
    return value;
}

// The offset must come from a container that passed containerFits(), since nothing is checked
// here.
[[gnu::always_inline]] inline uint64_t BinaryPropertyListReader::reference(size_t at) const {
    // Lists of up to 256 objects, nearly all of them, use one byte.
    return refSize_ == 1 ? bytes_[at] : bigEndian(bytes_.data() + at, refSize_);
}

// Fills the members that the rest of the walk indexes with. Once it returns true, the whole offset
// table lies before the trailer and the top object has an entry in it.
bool BinaryPropertyListReader::readTrailer() {
    const size_t size = bytes_.size();
    // The smallest property list: header, a one-byte object, a one-byte offset, the trailer.
    if (size < kHeaderSize + 2 + kTrailerSize) {
        return fail("the binary property list is truncated: " + std::to_string(size) + " bytes");
    }
    // Counted from the end of the buffer: sizes at 6 and 7, then the object count at 8, the top
    // object at 16 and the table offset at 24.
    const uint8_t* t = bytes_.data() + size - kTrailerSize;
    offsetSize_ = t[6];
    refSize_ = t[7];
    objectCount_ = bigEndian(t + 8, 8);
    topObject_ = bigEndian(t + 16, 8);
    tableOffset_ = bigEndian(t + 24, 8);
    const uint64_t trailerStart = size - kTrailerSize;

    if (!validSize(offsetSize_)) {
        return fail("the trailer is damaged: offset size " + std::to_string(offsetSize_) +
                    " is not 1, 2, 4 or 8");
    }
    if (!validSize(refSize_)) {
        return fail("the trailer is damaged: object reference size " + std::to_string(refSize_) +
                    " is not 1, 2, 4 or 8");
    }
    if (objectCount_ == 0)
        return fail("the trailer is damaged: it declares no objects");
    if (objectCount_ > limits_.maxObjects) {
        return fail("the trailer declares " + std::to_string(objectCount_) +
                    " objects, more than the limit of " + std::to_string(limits_.maxObjects));
    }
    if (topObject_ >= objectCount_) {
        return fail("the trailer is damaged: the top object " + std::to_string(topObject_) +
                    " is not among its " + std::to_string(objectCount_) + " objects");
    }
    // An offset equal to the header size would leave no room for even one object, so it is refused
    // too.
    if (tableOffset_ <= kHeaderSize || tableOffset_ >= trailerStart) {
        return fail("the trailer is damaged: the offset table at " + std::to_string(tableOffset_) +
                    " lies outside the file");
    }
    // Divided rather than multiplied, so a huge count cannot overflow. In the smallest list of 42
    // bytes the trailer starts at 10; with the table at 9 and one-byte offsets, (10 - 9) / 1
    // allows one object.
    if (objectCount_ > (trailerStart - tableOffset_) / offsetSize_) {
        return fail("the trailer is damaged: an offset table of " + std::to_string(objectCount_) +
                    " entries runs into the trailer");
    }
    return true;
}

// Finds an object through the offset table and decodes its marker. The reference must be below
// objectCount_, which readTrailer() checks for the top object and exists() for children. On
// success the payload is never past tableOffset_, so the room left, tableOffset_ - payload, cannot
// wrap below zero; it may be 0.
[[gnu::always_inline]] inline bool BinaryPropertyListReader::header(uint64_t ref, Object* o) {
    const uint64_t at = bigEndian(bytes_.data() + tableOffset_ + ref * offsetSize_, offsetSize_);
    if (at < kHeaderSize || at >= tableOffset_) {
        return fail(objectName(ref) + " lies outside the object area (offset " +
                    std::to_string(at) + ")");
    }
    const uint8_t marker = bytes_[at];
    o->type = marker >> 4;
    o->info = marker & 0xF;
    o->payload = at + 1;
    // Holds for counts up to 14; for types without a count the number is not used.
    o->count = o->info;
    if (o->info == 0xF && isCounted(o->type)) {
        // A count of 15 or more follows as an integer object of 1, 2, 4 or 8 bytes.
        if (at + 1 >= tableOffset_)
            return fail(objectName(ref) + ": its count is cut off");
        const uint8_t countMarker = bytes_[at + 1];
        if (countMarker >> 4 != kInteger || (countMarker & 0xF) > 3) {
            return fail(objectName(ref) + ": its count is not an integer of 1, 2, 4 or 8 bytes");
        }
        // The low nibble is the power of two of the width. Bytes 5F 10 14 give a one-byte count of
        // 20, with the text starting three bytes after the marker.
        const unsigned n = 1u << (countMarker & 0xF);
        if (at + 2 + n > tableOffset_)
            return fail(objectName(ref) + ": its count is cut off");
        o->count = bigEndian(bytes_.data() + at + 2, n);
        // Eight-byte integers are signed in this format, so a set top bit means a negative count.
        if (n == 8 && o->count >> 63)
            return fail(objectName(ref) + ": its count is negative");
        o->payload = at + 2 + n;
    }
    return true;
}

bool BinaryPropertyListReader::tooDeep() {
    return fail("nesting is deeper than " + std::to_string(limits_.maxDepth) + " levels");
}

// Reaching a limit exactly is allowed; only going past it fails. The limit on values is tested
// first and names the error when both are passed.
bool BinaryPropertyListReader::withinLimits(uint64_t values, uint64_t textBytes) {
    if (values > limits_.maxExpandedObjects) {
        return fail("the property list expands to more than " +
                    std::to_string(limits_.maxExpandedObjects) + " values");
    }
    if (textBytes > limits_.maxExpandedTextBytes) {
        return fail("the property list expands to more than " +
                    std::to_string(limits_.maxExpandedTextBytes) + " bytes of text");
    }
    return true;
}

// A child's full figures are added for each reference to it, shared or not. An array of ten
// integers stands for 11 values, so an array naming it twice stands for 1 + 11 + 11 = 23. The
// child must already be built, or its figures would still be zero.
[[gnu::always_inline]] inline bool BinaryPropertyListReader::add(const Facts& child,
                                                                 uint64_t* values,
                                                                 uint64_t* textBytes,
                                                                 uint32_t* height) {
    *values = saturatingAdd(*values, child.expandedValues);
    *textBytes = saturatingAdd(*textBytes, child.expandedTextBytes);
    *height = std::max(*height, child.height);
    // Stopping as soon as a sum passes its limit keeps the walk short.
    if (*values > limits_.maxExpandedObjects || *textBytes > limits_.maxExpandedTextBytes)
        return withinLimits(*values, *textBytes);
    return true;
}

// Works in two steps: the first checks the text and finds its exact UTF-8 length, the second
// writes it. Both must agree on the length of each character, because the second writes into a
// buffer of just that size without checking again.
bool BinaryPropertyListReader::text(uint64_t ref, const Object& o, Facts* facts, ValueText* out) {
    const uint64_t room = tableOffset_ - o.payload;
    const uint8_t* p = bytes_.data() + o.payload;
    uint64_t textBytes = 0;
    if (o.type == kAscii) {
        // Must come before the scan for high bits, which reads all the bytes counted.
        if (o.count > room)
            return fail(objectName(ref) + " runs past the object area");
        if (hasHighBit(p, o.count))
            return fail(objectName(ref) + " is an ASCII string with a byte above 0x7F");
        textBytes = o.count;
    } else {
        // Halving the room avoids overflow from doubling the count. A room of 5 bytes holds 2
        // units.
        if (o.count > room / 2)
            return fail(objectName(ref) + " runs past the object area");
        // Checked and measured first, so that the text is written once, in place.
        for (uint64_t i = 0; i < o.count; ++i) {
            const uint32_t unit = uint32_t{p[2 * i]} << 8 | p[2 * i + 1];
            if (unit < 0x80) {
                textBytes += 1;
            } else if (unit < 0x800) {
                textBytes += 2;
            } else if (unit >= 0xD800 && unit <= 0xDBFF) {
                // At the end of the string 0 stands in for the missing unit; it is outside the
                // low-surrogate range, so a trailing high surrogate is refused by the same test.
                const uint32_t next =
                    i + 1 < o.count ? (uint32_t{p[2 * i + 2]} << 8 | p[2 * i + 3]) : 0;
                if (next < 0xDC00 || next > 0xDFFF)
                    return fail(objectName(ref) + " is a UTF-16 string with a lone surrogate");
                // A pair takes four bytes in UTF-8, and its second unit is skipped so that it is
                // not taken for a lone one.
                textBytes += 4;
                ++i;
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                return fail(objectName(ref) + " is a UTF-16 string with a lone surrogate");
            } else {
                textBytes += 3;
            }
        }
    }
    facts->expandedValues = 1;
    facts->expandedTextBytes = textBytes;
    facts->height = 0;
    // Tested before the buffer is made, so text past the limit is refused without allocating for
    // it.
    if (textBytes > limits_.maxExpandedTextBytes || limits_.maxExpandedObjects < 1)
        return withinLimits(1, textBytes);

    char* to = out->assignUninitialized(textBytes);
    if (o.type == kAscii) {
        // With no bytes to copy, nothing depends on which pointers an empty text gives.
        if (textBytes)
            std::memcpy(to, p, textBytes);
        return true;
    }
    auto put = [&to](uint32_t byte) { *to++ = static_cast<char>(byte); };
    for (uint64_t i = 0; i < o.count; ++i) {
        uint32_t cp = uint32_t{p[2 * i]} << 8 | p[2 * i + 1];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // Reads the next unit without a bounds check: the first step has shown that a low
            // surrogate follows.
            const uint32_t low = uint32_t{p[2 * i + 2]} << 8 | p[2 * i + 3];
            // Each surrogate carries ten bits above 0x10000. For D83D DE00 that is 0x10000 + (0x3D
            // << 10) + 0x200 = 0x1F600, written below as F0 9F 98 80.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            put(cp);
        } else if (cp < 0x800) {
            // The lead byte takes the high bits and the next one the low six: U+00E9 becomes C3
            // A9.
            put(0xC0 | cp >> 6);
            put(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            put(0xE0 | cp >> 12);
            put(0x80 | (cp >> 6 & 0x3F));
            put(0x80 | (cp & 0x3F));
        } else {
            put(0xF0 | cp >> 18);
            put(0x80 | (cp >> 12 & 0x3F));
            put(0x80 | (cp >> 6 & 0x3F));
            put(0x80 | (cp & 0x3F));
        }
    }
    return true;
}

// Builds anything that is not an array or dictionary, and refuses the types a property list cannot
// hold. Each case compares its size with the room before reading the payload.
bool BinaryPropertyListReader::leaf(uint64_t ref, const Object& o, Facts* facts, Value* out) {
    if (o.type == kAscii || o.type == kUtf16)
        return text(ref, o, facts, &out->v_.emplace<ValueText>());
    const uint64_t room = tableOffset_ - o.payload;
    const uint8_t* p = bytes_.data() + o.payload;
    auto failWith = [&](const std::string& what) { return fail(objectName(ref) + what); };
    auto cutOff = [&] { return failWith(" runs past the object area"); };
    auto& v = out->v_;
    switch (o.type) {
        case kSimple:
            if (o.info == 0x8 || o.info == 0x9) {
                v.emplace<bool>(o.info == 0x9);
                break;
            }
            if (o.info == 0x0)
                return failWith(" is a null, which is not a property-list type");
            return failWith(" has the unknown marker " + hexByte(o.info));
        case kInteger: {
            // header() leaves the nibble of an integer alone, so it can be as high as 15 here. The
            // message shifts a 64-bit one for that reason.
            if (o.info > 4) {
                return failWith(" is an integer of " + std::to_string(uint64_t{1} << o.info) +
                                " bytes; only 1, 2, 4, 8 and 16 are known");
            }
            const unsigned n = 1u << o.info;
            if (n > room)
                return cutOff();
            if (n == 16) {
                // Sixteen bytes of two's complement: only what also fits in 64 bits is taken.
                const uint64_t high = bigEndian(p, 8);
                const bool negative = p[8] & 0x80;
                // The upper half must only repeat the sign bit of the lower half. For 2^63 the
                // upper half is 0 while p[8] is 0x80, so it would need to be all ones, and the
                // number is refused rather than turned negative.
                if (high != (negative ? UINT64_MAX : 0))
                    return failWith(" is an integer beyond the 64-bit range");
                v.emplace<int64_t>(static_cast<int64_t>(bigEndian(p + 8, 8)));
                break;
            }
            // 1, 2 and 4 bytes are unsigned; 8 are signed.
            v.emplace<int64_t>(static_cast<int64_t>(bigEndian(p, n)));
            break;
        }
        case kReal:
            if (o.info != 2 && o.info != 3) {
                return failWith(" is a real of " + std::to_string(uint64_t{1} << o.info) +
                                " bytes; only 4 and 8 are known");
            }
            if ((1u << o.info) > room)
                return cutOff();
            // Widening a float to a double is exact, so no precision is lost.
            if (o.info == 2) {
                v.emplace<double>(static_cast<double>(
                    std::bit_cast<float>(static_cast<uint32_t>(bigEndian(p, 4)))));
            } else {
                v.emplace<double>(std::bit_cast<double>(bigEndian(p, 8)));
            }
            break;
        case kDate:
            if (o.info != 3)
                return failWith(" has the unknown marker " + hexByte(0x30 | o.info));
            if (8 > room)
                return cutOff();
            v.emplace<NSDate>(NSDate{std::bit_cast<double>(bigEndian(p, 8))});
            break;
        case kData:
            if (o.count > room)
                return cutOff();
            v.emplace<NSData>(p, o.count);
            break;
        case kUid:
            return failWith(" is a UID, which is not a property-list type");
        case kOrderedSet:
        case kSet:
            return failWith(" is a set, which is not a property-list type");
        default:
            return failWith(" has the unknown marker " +
                            hexByte(static_cast<uint8_t>(o.type << 4 | o.info)));
    }
    // A leaf counts as one value and adds no nesting. Only text() reports text bytes.
    facts->expandedValues = 1;
    facts->expandedTextBytes = 0;
    facts->height = 0;
    // One value can pass the limit only when that limit is 0, so the call is nearly always
    // skipped.
    return limits_.maxExpandedObjects >= 1 || withinLimits(1, 0);
}

// Builds the object at out, or copies it when it was built before. The address of out is
// remembered for later references, so the slot must not move or go away until the walk ends. The
// depth is the number of containers around the object.
bool BinaryPropertyListReader::value(uint64_t ref, size_t depth, Value* out) {
    Facts& facts = fact(ref);
    // The stored height makes a new walk needless. With a limit of 3 levels, an array of plain
    // numbers has height 1: reached again at depth 2 it gives 3 and passes, at depth 3 it gives 4
    // and is refused, just as containerFits() would decide.
    if (facts.state == kBuilt) {
        // Reached again through a shared reference: its value is shared, and only the depth at
        // which it now sits is new.
        if (depth + facts.height > limits_.maxDepth)
            return tooDeep();
        // Text first met as a key was built as bare text, so it has to be wrapped in a value here.
        if (facts.builtAsKey)
            out->v_.emplace<ValueText>(*static_cast<const ValueText*>(facts.built));
        else
            *out = *static_cast<const Value*>(facts.built);
        return true;
    }
    // Only containers enter this state, and they leave it when all their children are built.
    // Meeting it again therefore means the object contains itself.
    if (facts.state == kWalking)
        return fail("object reference cycle through " + objectName(ref));
    Object o;
    if (!header(ref, &o))
        return false;
    // Kept for key(), which may meet this object later and has to know whether it is text.
    facts.type = o.type;
    bool built;
    if (o.type == kArray)
        built = array(ref, o, depth, &facts, out);
    else if (o.type == kDictionary)
        built = dictionary(ref, o, depth, &facts, out);
    else
        built = leaf(ref, o, &facts, out);
    if (!built)
        return false;
    // Set only after success, when the figures add() reads have been recorded.
    facts.state = kBuilt;
    facts.built = out;
    facts.builtAsKey = 0;
    return true;
}

// The counterpart of value() for dictionary keys, which must be text. It takes no depth because
// text adds no nesting. The dictionary's number serves only the error message.
bool BinaryPropertyListReader::key(uint64_t ref, uint64_t dictionary, ValueText* out) {
    auto notText = [&] {
        return fail("dictionary " + objectName(dictionary) + " has a key that is not text");
    };
    Facts& facts = fact(ref);
    if (facts.state == kBuilt) {
        // Has to come before std::get below, which throws if the value holds something other than
        // text.
        if (facts.type != kAscii && facts.type != kUtf16)
            return notText();
        if (facts.builtAsKey)
            *out = *static_cast<const ValueText*>(facts.built);
        else
            *out = std::get<ValueText>(static_cast<const Value*>(facts.built)->v_);
        return true;
    }
    if (facts.state == kWalking)
        return notText();  // a container, being walked
    Object o;
    if (!header(ref, &o))
        return false;
    facts.type = o.type;
    if (o.type != kAscii && o.type != kUtf16)
        return notText();
    if (!text(ref, o, &facts, out))
        return false;
    facts.state = kBuilt;
    facts.built = out;
    facts.builtAsKey = 1;
    return true;
}

// Checks a container before its entries are reserved. An array has one reference per entry, a
// dictionary two. With a limit of 100 values an array may have 99 elements, the container itself
// being the hundredth, and a dictionary 49 entries, or 1 + 98 values.
bool BinaryPropertyListReader::containerFits(uint64_t ref, const Object& o, size_t depth,
                                             unsigned refsPerEntry) {
    // Containers at depth 0 up to the limit less one are accepted. With a limit of 1 the top array
    // passes and an array inside it does not, while plain elements do.
    if (depth >= limits_.maxDepth)
        return tooDeep();
    uint64_t bytes;
    // A dictionary of 20 entries with two-byte references needs 2 * 2 * 20 = 80 bytes. As this
    // product did not overflow, the smaller one in the value check below cannot either.
    if (__builtin_mul_overflow(o.count, refsPerEntry * refSize_, &bytes) ||
        bytes > tableOffset_ - o.payload) {
        return fail(objectName(ref) + " declares " + std::to_string(o.count) +
                    " entries, which run past the object area");
    }
    // Each key and element is at least one value: refused before anything is reserved for them.
    if (o.count >= limits_.maxExpandedObjects / refsPerEntry &&
        !withinLimits(refsPerEntry * o.count + 1, 0)) {
        return false;
    }
    return true;
}

// Must pass before the child's facts or its offset are looked up, as both are indexed by this
// number.
bool BinaryPropertyListReader::exists(uint64_t container, uint64_t child) {
    if (child < objectCount_)
        return true;
    return fail(objectName(container) + " refers to object " + std::to_string(child) +
                ", which does not exist");
}

bool BinaryPropertyListReader::array(uint64_t ref, const Object& o, size_t depth, Facts* facts,
                                     Value* out) {
    if (!containerFits(ref, o, depth, 1))
        return false;
    // Marked before any child is visited, so that a reference back to this array is seen as a
    // cycle.
    facts->state = kWalking;
    auto& array = out->v_.emplace<Value::Array>();
    array.reserve(o.count);
    // Starts at 1 for the array itself.
    uint64_t values = 1, textBytes = 0;
    uint32_t height = 0;
    for (uint64_t i = 0; i < o.count; ++i) {
        const uint64_t child = reference(o.payload + i * refSize_);
        if (!exists(ref, child))
            return false;
        // The block was reserved whole, so elements never move while the walk goes on.
        if (!value(child, depth + 1, &array.emplace_back()))
            return false;
        if (!add(fact(child), &values, &textBytes, &height))
            return false;
    }
    facts->expandedValues = values;
    facts->expandedTextBytes = textBytes;
    // An empty array has height 1, and an array holding only that one has height 2.
    facts->height = height + 1;
    return true;
}

// Builds the entries in a block of their own, because only after the last key is it known whether
// the block can be used as it is or needs sorting. Keys count as values too: a dictionary with one
// number stands for 1 + 1 + 1 = 3.
bool BinaryPropertyListReader::dictionary(uint64_t ref, const Object& o, size_t depth, Facts* facts,
                                          Value* out) {
    if (!containerFits(ref, o, depth, 2))
        return false;
    facts->state = kWalking;
    using Entry = Value::Dictionary::value_type;
    SharedArray<Entry> entries;
    // Reserved whole because the facts of keys and values point into this block; growing it would
    // leave those pointers dangling.
    entries.reserve(o.count);
    uint64_t values = 1, textBytes = 0;
    uint32_t height = 0;
    bool sorted = true;
    // All keys first, then all values: the order of their references.
    for (uint64_t i = 0; i < o.count; ++i) {
        const uint64_t child = reference(o.payload + i * refSize_);
        if (!exists(ref, child))
            return false;
        Entry& entry = entries.emplace_back();
        if (!key(child, ref, &entry.first))
            return false;
        if (!add(fact(child), &values, &textBytes, &height))
            return false;
        // Asks for strictly rising keys, so two equal neighbours also count as unsorted and take
        // the path that removes repeats.
        if (i > 0 && !(entries[i - 1].first < entry.first))
            sorted = false;
    }
    // With the payload at 100, three entries and one-byte references, the keys are at 100 to 102
    // and the values start at 103.
    const uint64_t valuesAt = o.payload + o.count * refSize_;
    for (uint64_t i = 0; i < o.count; ++i) {
        const uint64_t child = reference(valuesAt + i * refSize_);
        if (!exists(ref, child))
            return false;
        if (!value(child, depth + 1, &entries[i].second))
            return false;
        if (!add(fact(child), &values, &textBytes, &height))
            return false;
    }
    facts->expandedValues = values;
    facts->expandedTextBytes = textBytes;
    facts->height = height + 1;
    if (sorted) {
        out->v_.emplace<Value::Dictionary>(
            Value::Dictionary::fromSortedEntries(std::move(entries)));
        return true;
    }
    // Keys out of order or repeated: a sorted copy shares the values, and the block read stays
    // until the end, for the shared references that point into it. A repeated key keeps the
    // last value, as other readers of the format do.
    out->v_.emplace<Value::Dictionary>(
        Value::Dictionary::fromEntries(SharedArray<Entry>(entries.begin(), entries.end())));
    // Done after the copy is made; the block goes to a member because the local variable ends with
    // this call.
    unsortedEntries_.push_back(std::move(entries));
    return true;
}

// Writes to *out only on success; on failure the caller's value stays as it was.
bool BinaryPropertyListReader::read(Value* out, std::string* error) {
    auto failed = [&] {
        unsortedEntries_.clear();
        if (error)
            *error = error_;
        return false;
    };
    if (bytes_.size() > limits_.maxBytes) {
        fail("the property list is " + std::to_string(bytes_.size()) +
             " bytes, more than the limit of " + std::to_string(limits_.maxBytes));
        return failed();
    }
    // The length test comes first, so the comparison and the two version bytes read below lie
    // inside the buffer.
    if (bytes_.size() < kHeaderSize || std::memcmp(bytes_.data(), "bplist", 6) != 0) {
        fail("not a binary property list");
        return failed();
    }
    if (bytes_[6] != '0' || bytes_[7] != '0') {
        fail("binary property list version \"" +
             std::string(reinterpret_cast<const char*>(bytes_.data()) + 6, 2) +
             "\" is not supported, only \"00\"");
        return failed();
    }
    if (!readTrailer())
        return failed();
    // Only the facts of objects that exist are looked at.
    if (objectCount_ <= kInlineFacts) {
        // Zero means kUnseen. Clearing just the facts in use keeps small lists cheap, since the
        // constructor leaves this array unset.
        std::memset(inlineFacts_, 0, objectCount_ * sizeof(Facts));
        facts_ = inlineFacts_;
    } else {
        // Rounds up to whole chunks: 257 objects give (257 + 255) >> 8 = 2. The chunks themselves
        // are still null, and facts_ stays null so that fact() goes through them.
        chunks_.resize((objectCount_ + kChunkSize - 1) >> kChunkBits);
    }
    Value top;
    if (!value(topObject_, 0, &top))
        return failed();
    *out = std::move(top);
    // The walk is over and nothing follows the remembered pointers any more, so the blocks kept
    // for them can go.
    unsortedEntries_.clear();
    return true;
}
