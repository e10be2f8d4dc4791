#include "Foundation/BinaryPropertyListWriter.h"

#include <bit>
#include <cstring>

#include "Foundation/MultiValue.h"

namespace {

constexpr uint8_t kHeader[] = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};

// Bytes needed for an unsigned number in the format's sizes 1, 2, 4, 8.
unsigned bytesFor(uint64_t value) {
    if (value < (uint64_t{1} << 8))
        return 1;
    if (value < (uint64_t{1} << 16))
        return 2;
    if (value < (uint64_t{1} << 32))
        return 4;
    return 8;
}

unsigned log2Of(unsigned size) {
    return size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3;
}

// Big-endian numbers of 1, 2, 4 or 8 bytes, stored at p; answers the end.
uint8_t* putBigEndian(uint8_t* p, uint64_t value, unsigned size) {
    switch (size) {
        case 1:
            *p = static_cast<uint8_t>(value);
            break;
        case 2: {
            const uint16_t v = __builtin_bswap16(static_cast<uint16_t>(value));
            std::memcpy(p, &v, 2);
            break;
        }
        case 4: {
            const uint32_t v = __builtin_bswap32(static_cast<uint32_t>(value));
            std::memcpy(p, &v, 4);
            break;
        }
        default: {
            const uint64_t v = __builtin_bswap64(value);
            std::memcpy(p, &v, 8);
            break;
        }
    }
    return p + size;
}

// An integer object: non-negative numbers in the fewest of 1, 2, 4 bytes (read as unsigned) or in
// 8; negative numbers always in 8, the only size read as signed.
unsigned integerSize(int64_t value) {
    return value < 0 ? 8 : bytesFor(static_cast<uint64_t>(value));
}

uint8_t* putInteger(uint8_t* p, int64_t value) {
    const unsigned size = integerSize(value);
    *p++ = static_cast<uint8_t>(0x10 | log2Of(size));
    return putBigEndian(p, static_cast<uint64_t>(value), size);
}

// A marker with its count: in the low nibble when below 15, else 0xF and an integer object.
size_t markerSize(uint64_t count) {
    return count < 15 ? 1 : 2 + integerSize(static_cast<int64_t>(count));
}

uint8_t* putMarker(uint8_t* p, uint8_t type, uint64_t count) {
    if (count < 15) {
        *p++ = static_cast<uint8_t>(type << 4 | count);
        return p;
    }
    *p++ = static_cast<uint8_t>(type << 4 | 0xF);
    return putInteger(p, static_cast<int64_t>(count));
}

bool hasHighBit(const uint8_t* p, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL)
            return true;
    }
    for (; i < n; ++i) {
        if (p[i] & 0x80)
            return true;
    }
    return false;
}

// Checks UTF-8 and counts the UTF-16 units it becomes; answers false for malformed text
// (overlong forms, surrogates, beyond U+10FFFF, truncated sequences).
bool measureUtf8(std::string_view text, bool* ascii, size_t* utf16Units) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const auto* end = p + text.size();
    if (!hasHighBit(p, text.size())) {
        *ascii = true;
        *utf16Units = text.size();
        return true;
    }
    size_t units = 0;
    bool onlyAscii = true;
    while (p < end) {
        const uint8_t b = *p;
        if (b < 0x80) {
            ++p;
            ++units;
            continue;
        }
        onlyAscii = false;
        unsigned extra;
        uint32_t cp;
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (static_cast<size_t>(end - p) <= extra)
            return false;
        for (unsigned i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (p[i] & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000))
            return false;
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        units += cp >= 0x10000 ? 2 : 1;
        p += extra + 1;
    }
    *ascii = onlyAscii;
    *utf16Units = units;
    return true;
}

// Text already checked by measureUtf8, as UTF-16 big-endian.
uint8_t* putUtf16(uint8_t* out, std::string_view text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const auto* end = p + text.size();
    auto unit = [&out](uint32_t u) {
        *out++ = static_cast<uint8_t>(u >> 8);
        *out++ = static_cast<uint8_t>(u);
    };
    while (p < end) {
        const uint8_t b = *p;
        uint32_t cp;
        if (b < 0x80) {
            cp = b;
            p += 1;
        } else if (b < 0xE0) {
            cp = (b & 0x1Fu) << 6 | (p[1] & 0x3Fu);
            p += 2;
        } else if (b < 0xF0) {
            cp = (b & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
            p += 3;
        } else {
            cp = (b & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
            p += 4;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 | cp >> 10);
            unit(0xDC00 | (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

__extension__ typedef unsigned __int128 Wide;

// The two halves of a 128-bit product folded together: one multiplication that mixes every bit
// of both words.
uint64_t fold(uint64_t a, uint64_t b) {
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

constexpr uint64_t kSeed0 = 0x9E3779B97F4A7C15ULL;
constexpr uint64_t kSeed1 = 0xD6E8FEB86659FD93ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

uint64_t load64(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

uint32_t load32(const char* p) {
    uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

uint32_t narrow(uint64_t h) {
    return static_cast<uint32_t>(h ^ h >> 32);
}

// A hash of text for the table of shared leaves. The same loads tell whether any byte is beyond
// ASCII (*nonAscii), so that text of plain ASCII, nearly all of it, is never looked at again.
uint32_t hashText(std::string_view text, bool* nonAscii) {
    const char* p = text.data();
    size_t n = text.size();
    uint64_t a;
    uint64_t b;
    if (n <= 16) {
        // Two loads that overlap in the middle cover every byte: no byte-wise tail.
        if (n >= 8) {
            a = load64(p);
            b = load64(p + n - 8);
        } else if (n >= 4) {
            a = load32(p);
            b = load32(p + n - 4);
        } else if (n > 0) {
            a = uint64_t{static_cast<uint8_t>(p[0])} << 16 |
                uint64_t{static_cast<uint8_t>(p[n / 2])} << 8 | static_cast<uint8_t>(p[n - 1]);
            b = 0;
        } else {
            a = b = 0;
        }
        *nonAscii = ((a | b) & kHighBits) != 0;
        return narrow(fold(a ^ kSeed0 ^ n, b ^ kSeed1));
    }
    uint64_t h = kSeed0 ^ n;
    uint64_t seen = 0;
    for (; n > 16; p += 16, n -= 16) {
        a = load64(p);
        b = load64(p + 8);
        seen |= a | b;
        h = fold(a ^ kSeed1, b ^ h);
    }
    // The last sixteen bytes, overlapping the words before.
    a = load64(p + n - 16);
    b = load64(p + n - 8);
    seen |= a | b;
    *nonAscii = (seen & kHighBits) != 0;
    return narrow(fold(a ^ kSeed1, b ^ h) ^ h);
}

uint32_t hashScalar(uint8_t type, uint64_t bits) {
    return narrow(fold(bits ^ kSeed0, kSeed1 ^ type));
}

bool sameBytes(const char* p, const char* q, size_t n) {
    if (n > 64)
        return std::memcmp(p, q, n) == 0;
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8) {
            if (load64(p + i) != load64(q + i))
                return false;
        }
        return load64(p + n - 8) == load64(q + n - 8);
    }
    if (n >= 4)
        return load32(p) == load32(q) && load32(p + n - 4) == load32(q + n - 4);
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != q[i])
            return false;
    }
    return true;
}

// memcpy for the short texts that most are, without a call: copies that overlap in the middle.
uint8_t* putBytes(uint8_t* out, const char* in, size_t n) {
    if (n >= 8 && n <= 16) {
        std::memcpy(out, in, 8);
        std::memcpy(out + n - 8, in + n - 8, 8);
    } else if (n > 16 && n <= 32) {
        std::memcpy(out, in, 16);
        std::memcpy(out + n - 16, in + n - 16, 16);
    } else if (n >= 4 && n < 8) {
        std::memcpy(out, in, 4);
        std::memcpy(out + n - 4, in + n - 4, 4);
    } else if (n > 0) {
        std::memcpy(out, in, n);
    }
    return out + n;
}

constexpr uint64_t kIndexBits = 0xFFFFFFFFULL;

}  // namespace

bool BinaryPropertyListWriter::fail(std::string what) {
    error_ = std::move(what);
    return false;
}

void BinaryPropertyListWriter::makeRoomForLeaf() {
    if ((sharedLeaves_ + 1) * 2 > slots_.size())
        growSlots();
}

void BinaryPropertyListWriter::growSlots() {
    std::vector<uint64_t> old = std::move(slots_);
    slots_.assign(old.size() * 2, 0);
    const uint64_t live = uint64_t{generation_} << 32;
    const size_t mask = slots_.size() - 1;
    for (uint64_t s : old) {
        if ((s & ~kIndexBits) != live)
            continue;
        size_t i = objects_[(s & kIndexBits) - 1].hash & mask;
        while (slots_[i])
            i = (i + 1) & mask;
        slots_[i] = s;
    }
}

size_t BinaryPropertyListWriter::addChildren(size_t count) {
    const size_t first = childCount_;
    childCount_ += count;
    if (childCount_ > children_.size())
        children_.resize(std::max(childCount_, 2 * children_.size()));
    return first;
}

uint64_t BinaryPropertyListWriter::shareScalar(Type type, uint64_t bits, unsigned size) {
    makeRoomForLeaf();
    const uint32_t hash = hashScalar(static_cast<uint8_t>(type), bits);
    const uint64_t live = uint64_t{generation_} << 32;
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    for (uint64_t s; ((s = slots_[i]) & ~kIndexBits) == live; i = (i + 1) & mask) {
        const uint64_t ref = (s & kIndexBits) - 1;
        const Object& other = objects_[ref];
        if (other.hash == hash && other.type == type && other.bits == bits)
            return ref;
    }
    const uint64_t ref = objects_.size();
    objects_.emplace_back(bits, nullptr, 0, type).hash = hash;
    slots_[i] = live | (ref + 1);
    ++sharedLeaves_;
    bodyBytes_ += size;
    return ref;
}

bool BinaryPropertyListWriter::flattenText(std::string_view text, uint64_t* ref) {
    makeRoomForLeaf();
    bool nonAscii;
    const uint32_t hash = hashText(text, &nonAscii);
    const uint64_t live = uint64_t{generation_} << 32;
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    for (uint64_t s; ((s = slots_[i]) & ~kIndexBits) == live; i = (i + 1) & mask) {
        const uint64_t other = (s & kIndexBits) - 1;
        const Object& o = objects_[other];
        if (o.hash == hash && (o.type == Type::Ascii || o.type == Type::Utf16) &&
            o.bits == text.size() && sameBytes(o.bytes, text.data(), text.size())) {
            *ref = other;
            return true;
        }
    }
    size_t units = text.size();
    if (nonAscii) {
        bool ascii;
        if (!measureUtf8(text, &ascii, &units))
            return fail("text is not valid UTF-8");
    }
    *ref = objects_.size();
    objects_.emplace_back(text.size(), text.data(), units, nonAscii ? Type::Utf16 : Type::Ascii)
        .hash = hash;
    slots_[i] = live | (*ref + 1);
    ++sharedLeaves_;
    bodyBytes_ += markerSize(units) + (nonAscii ? 2 * units : units);
    return true;
}

bool BinaryPropertyListWriter::flatten(const Value& value, size_t depth, uint64_t* ref) {
    switch (value.kind()) {
        case Value::Kind::Null:
        case Value::Kind::MultiValue:
            return fail(std::string(Value::kindName(value.kind())) +
                        " is not a property-list type");
        case Value::Kind::Boolean:
            *ref = shareScalar(Type::Boolean, *value.asBool() ? 1 : 0, 1);
            return true;
        case Value::Kind::Integer: {
            const int64_t i = *value.asInteger();
            *ref = shareScalar(Type::Integer, static_cast<uint64_t>(i), 1 + integerSize(i));
            return true;
        }
        case Value::Kind::Real:
            // By bits: -0.0 and 0.0 stay apart, and a NaN finds itself.
            *ref = shareScalar(Type::Real, std::bit_cast<uint64_t>(*value.asReal()), 9);
            return true;
        case Value::Kind::Date:
            *ref = shareScalar(
                Type::Date, std::bit_cast<uint64_t>(value.asDate()->timeIntervalSinceReferenceDate),
                9);
            return true;
        case Value::Kind::Text:
            return flattenText(*value.asText(), ref);
        case Value::Kind::Data: {
            // Not shared: finding an equal blob would mean hashing every picture byte.
            const NSData& data = *value.asData();
            *ref = objects_.size();
            objects_.emplace_back(data.length(), reinterpret_cast<const char*>(data.bytes()),
                                  data.length(), Type::Data);
            bodyBytes_ += markerSize(data.length()) + data.length();
            return true;
        }
        case Value::Kind::Array: {
            if (depth >= maxDepth_) {
                return fail("nesting is deeper than " + std::to_string(maxDepth_) + " levels");
            }
            const Value::Array& array = *value.asArray();
            const size_t firstChild = addChildren(array.size());
            *ref = objects_.size();
            objects_.emplace_back(firstChild, nullptr, array.size(), Type::Array);
            bodyBytes_ += markerSize(array.size());
            refCount_ += array.size();
            for (size_t i = 0; i < array.size(); ++i) {
                uint64_t child;
                if (!flatten(array[i], depth + 1, &child)) {
                    errorPath_.push_back(std::to_string(i));
                    return false;
                }
                children_[firstChild + i] = child;
            }
            return true;
        }
        case Value::Kind::Dictionary: {
            if (depth >= maxDepth_) {
                return fail("nesting is deeper than " + std::to_string(maxDepth_) + " levels");
            }
            const Value::Dictionary& dict = *value.asDictionary();
            const size_t firstChild = addChildren(2 * dict.size());
            *ref = objects_.size();
            objects_.emplace_back(firstChild, nullptr, dict.size(), Type::Dictionary);
            bodyBytes_ += markerSize(dict.size());
            refCount_ += 2 * dict.size();
            // All keys first, then all values: the layout other writers of the format use.
            size_t i = firstChild;
            for (const auto& [key, entry] : dict) {
                uint64_t child;
                if (!flattenText(key, &child)) {
                    errorPath_.push_back(key.str() + " (key)");
                    return false;
                }
                children_[i++] = child;
            }
            for (const auto& [key, entry] : dict) {
                uint64_t child;
                if (!flatten(entry, depth + 1, &child)) {
                    errorPath_.push_back(key.str());
                    return false;
                }
                children_[i++] = child;
            }
            return true;
        }
    }
    return fail("unknown value kind");
}

// The size of a leaf, or of a container without its references.
size_t BinaryPropertyListWriter::objectSize(const Object& o) const {
    switch (o.type) {
        case Type::Boolean:
            return 1;
        case Type::Integer:
            return 1 + integerSize(static_cast<int64_t>(o.bits));
        case Type::Real:
        case Type::Date:
            return 9;
        case Type::Ascii:
        case Type::Data:
            return markerSize(o.bits) + o.bits;
        case Type::Utf16:
            return markerSize(o.length) + 2 * o.length;
        case Type::Array:
        case Type::Dictionary:
            return markerSize(o.length);
    }
    return 0;
}

template <unsigned RefSize>
void BinaryPropertyListWriter::writeObjects(uint8_t* base, unsigned offsetSize,
                                            uint8_t* offsetTable) const {
    uint8_t* p = base + sizeof kHeader;
    for (const Object& o : objects_) {
        offsetTable = putBigEndian(offsetTable, static_cast<uint64_t>(p - base), offsetSize);
        switch (o.type) {
            case Type::Boolean:
                *p++ = o.bits ? 0x09 : 0x08;
                break;
            case Type::Integer:
                p = putInteger(p, static_cast<int64_t>(o.bits));
                break;
            case Type::Real:
                *p++ = 0x23;
                p = putBigEndian(p, o.bits, 8);
                break;
            case Type::Date:
                *p++ = 0x33;
                p = putBigEndian(p, o.bits, 8);
                break;
            case Type::Ascii:
            case Type::Data:
                p = putMarker(p, o.type == Type::Ascii ? 0x5 : 0x4, o.bits);
                p = putBytes(p, o.bytes, o.bits);
                break;
            case Type::Utf16:
                p = putUtf16(putMarker(p, 0x6, o.length), {o.bytes, o.bits});
                break;
            case Type::Array:
            case Type::Dictionary: {
                const bool dict = o.type == Type::Dictionary;
                p = putMarker(p, dict ? 0xD : 0xA, o.length);
                const uint64_t* ref = children_.data() + o.bits;
                const uint64_t* end = ref + (dict ? 2 * o.length : o.length);
                for (; ref != end; ++ref)
                    p = putBigEndian(p, *ref, RefSize);
                break;
            }
        }
    }
}

bool BinaryPropertyListWriter::write(const Value& root, std::vector<uint8_t>* out,
                                     std::string* error) {
    objects_.clear();
    childCount_ = 0;
    sharedLeaves_ = 0;
    if (++generation_ == 0) {
        // After 2^32 writes the generations come round again: forget every old one.
        std::fill(slots_.begin(), slots_.end(), 0);
        generation_ = 1;
    }
    if (slots_.empty())
        slots_.assign(256, 0);
    bodyBytes_ = sizeof kHeader;
    refCount_ = 0;

    uint64_t top;
    const bool flattened = flatten(root, 0, &top);
    if (!flattened) {
        if (error) {
            std::string path;
            for (auto it = errorPath_.rbegin(); it != errorPath_.rend(); ++it)
                path += "/" + *it;
            *error = error_ + (path.empty() ? " (at the top level)" : " (at " + path + ")");
        }
        error_.clear();
        errorPath_.clear();
        return false;
    }

    // Every size is known from the walk, so the file is laid out once, in a buffer of its exact
    // length.
    const uint64_t count = objects_.size();
    const unsigned refSize = bytesFor(count - 1);
    const uint64_t tableOffset = bodyBytes_ + refCount_ * refSize;
    // Offsets grow with the index, so the last one is the largest.
    const Object& last = objects_.back();
    uint64_t lastSize = objectSize(last);
    if (last.type == Type::Array)
        lastSize += last.length * refSize;
    else if (last.type == Type::Dictionary)
        lastSize += 2 * last.length * refSize;
    const unsigned offsetSize = bytesFor(tableOffset - lastSize);

    const size_t start = out->size();
    out->resize(start + tableOffset + count * offsetSize + 32);
    uint8_t* base = out->data() + start;
    std::memcpy(base, kHeader, sizeof kHeader);
    uint8_t* offsetTable = base + tableOffset;
    switch (refSize) {
        case 1:
            writeObjects<1>(base, offsetSize, offsetTable);
            break;
        case 2:
            writeObjects<2>(base, offsetSize, offsetTable);
            break;
        case 4:
            writeObjects<4>(base, offsetSize, offsetTable);
            break;
        default:
            writeObjects<8>(base, offsetSize, offsetTable);
            break;
    }

    // Trailer: five unused bytes, the sort version, the two sizes and three 8-byte numbers.
    uint8_t* p = offsetTable + count * offsetSize;
    std::memset(p, 0, 6);
    p += 6;
    *p++ = static_cast<uint8_t>(offsetSize);
    *p++ = static_cast<uint8_t>(refSize);
    p = putBigEndian(p, count, 8);
    p = putBigEndian(p, top, 8);
    putBigEndian(p, tableOffset, 8);
    return true;
}

void BinaryPropertyListWriter::releaseLargeBuffers() {
    // A writer kept for reuse holds on to the buffers of ordinary property lists only.
    constexpr size_t kKeep = 4096;
    auto release = [](auto& v) {
        if (v.capacity() > kKeep)
            std::decay_t<decltype(v)>().swap(v);
    };
    release(objects_);
    release(children_);
    release(slots_);  // write() makes a new one when it finds none
    release(errorPath_);
}
