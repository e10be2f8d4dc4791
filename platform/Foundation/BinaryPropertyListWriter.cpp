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

uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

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

uint64_t hashBytes(std::string_view bytes) {
    const char* p = bytes.data();
    const size_t size = bytes.size();
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ size;
    if (size >= 8) {
        size_t n = size;
        for (; n > 8; p += 8, n -= 8)
            h = mix(h ^ load64(p)) * 0x9E3779B97F4A7C15ULL;
        // The last eight bytes, overlapping the words before: no byte-wise tail.
        return mix(h ^ load64(bytes.data() + size - 8));
    }
    uint64_t tail = 0;
    if (size >= 4) {
        tail = uint64_t{load32(p)} << 32 | load32(p + size - 4);
    } else if (size > 0) {
        tail = uint64_t{static_cast<uint8_t>(p[0])} << 16 |
               uint64_t{static_cast<uint8_t>(p[size / 2])} << 8 | static_cast<uint8_t>(p[size - 1]);
    }
    return mix(h ^ tail);
}

}  // namespace

bool BinaryPropertyListWriter::fail(std::string what) {
    error_ = std::move(what);
    return false;
}

void BinaryPropertyListWriter::growSlots() {
    std::vector<uint32_t> old = std::move(slots_);
    slots_.assign(old.size() * 2, 0);
    const size_t mask = slots_.size() - 1;
    for (uint32_t s : old) {
        if (!s)
            continue;
        size_t i = objects_[s - 1].hash & mask;
        while (slots_[i])
            i = (i + 1) & mask;
        slots_[i] = s;
    }
}

uint64_t BinaryPropertyListWriter::shareLeaf(Type type, uint64_t bits, std::string_view bytes,
                                             uint64_t hash, bool* added) {
    if ((sharedLeaves_ + 1) * 2 > slots_.size())
        growSlots();
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    // Texts are stored as Ascii or Utf16 once measured; one to look up always comes as Ascii.
    auto sameType = [type](Type t) {
        return t == type || (type == Type::Ascii && t == Type::Utf16);
    };
    while (uint32_t s = slots_[i]) {
        const Object& other = objects_[s - 1];
        if (other.hash == hash && sameType(other.type) && other.bits == bits &&
            other.bytes == bytes) {
            *added = false;
            return s - 1;
        }
        i = (i + 1) & mask;
    }
    const uint64_t ref = objects_.size();
    Object& o = objects_.emplace_back(type);
    o.bits = bits;
    o.bytes = bytes;
    o.hash = hash;
    slots_[i] = static_cast<uint32_t>(ref + 1);
    ++sharedLeaves_;
    *added = true;
    return ref;
}

bool BinaryPropertyListWriter::flattenText(std::string_view text, uint64_t* ref) {
    bool added;
    *ref = shareLeaf(Type::Ascii, 0, text, hashBytes(text), &added);
    if (!added)
        return true;
    bool ascii;
    size_t units;
    if (!measureUtf8(text, &ascii, &units))
        return fail("text is not valid UTF-8");
    Object& stored = objects_[*ref];
    stored.type = ascii ? Type::Ascii : Type::Utf16;
    stored.length = ascii ? text.size() : units;
    return true;
}

bool BinaryPropertyListWriter::flatten(const Value& value, size_t depth, uint64_t* ref) {
    auto leaf = [&](Type type, uint64_t bits) {
        bool added;
        *ref = shareLeaf(type, bits, {}, mix(bits * 31 + static_cast<uint64_t>(type)), &added);
        return true;
    };
    switch (value.kind()) {
        case Value::Kind::Null:
        case Value::Kind::MultiValue:
            return fail(std::string(Value::kindName(value.kind())) +
                        " is not a property-list type");
        case Value::Kind::Boolean:
            return leaf(Type::Boolean, *value.asBool() ? 1 : 0);
        case Value::Kind::Integer:
            return leaf(Type::Integer, static_cast<uint64_t>(*value.asInteger()));
        case Value::Kind::Real:
            // By bits: -0.0 and 0.0 stay apart, and a NaN finds itself.
            return leaf(Type::Real, std::bit_cast<uint64_t>(*value.asReal()));
        case Value::Kind::Date:
            return leaf(Type::Date,
                        std::bit_cast<uint64_t>(value.asDate()->timeIntervalSinceReferenceDate));
        case Value::Kind::Text:
            return flattenText(*value.asText(), ref);
        case Value::Kind::Data: {
            // Not shared: finding an equal blob would mean hashing every picture byte.
            const NSData& data = *value.asData();
            *ref = objects_.size();
            Object& o = objects_.emplace_back(Type::Data);
            o.bytes = data.stringView();
            o.length = data.length();
            return true;
        }
        case Value::Kind::Array: {
            if (depth >= maxDepth_) {
                return fail("nesting is deeper than " + std::to_string(maxDepth_) + " levels");
            }
            const Value::Array& array = *value.asArray();
            const size_t firstChild = children_.size();
            *ref = objects_.size();
            Object& o = objects_.emplace_back(Type::Array);
            o.length = array.size();
            o.firstChild = firstChild;  // o is not used past here: objects_ grows below
            children_.resize(children_.size() + array.size());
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
            const size_t firstChild = children_.size();
            *ref = objects_.size();
            Object& o = objects_.emplace_back(Type::Dictionary);
            o.length = dict.size();
            o.firstChild = firstChild;  // o is not used past here: objects_ grows below
            children_.resize(children_.size() + 2 * dict.size());
            // All keys first, then all values: the layout other writers of the format use.
            size_t i = 0;
            for (const auto& [key, entry] : dict) {
                uint64_t child;
                if (!flattenText(key, &child)) {
                    errorPath_.push_back(key.str() + " (key)");
                    return false;
                }
                children_[firstChild + i++] = child;
            }
            for (const auto& [key, entry] : dict) {
                uint64_t child;
                if (!flatten(entry, depth + 1, &child)) {
                    errorPath_.push_back(key.str());
                    return false;
                }
                children_[firstChild + i++] = child;
            }
            return true;
        }
    }
    return fail("unknown value kind");
}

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
            return markerSize(o.bytes.size()) + o.bytes.size();
        case Type::Utf16:
            return markerSize(o.length) + 2 * o.length;
        case Type::Array:
            return markerSize(o.length) + o.length * refSize_;
        case Type::Dictionary:
            return markerSize(o.length) + 2 * o.length * refSize_;
    }
    return 0;
}

uint8_t* BinaryPropertyListWriter::writeObject(const Object& o, uint8_t* p) const {
    switch (o.type) {
        case Type::Boolean:
            *p++ = o.bits ? 0x09 : 0x08;
            return p;
        case Type::Integer:
            return putInteger(p, static_cast<int64_t>(o.bits));
        case Type::Real:
            *p++ = 0x23;
            return putBigEndian(p, o.bits, 8);
        case Type::Date:
            *p++ = 0x33;
            return putBigEndian(p, o.bits, 8);
        case Type::Ascii:
        case Type::Data:
            p = putMarker(p, o.type == Type::Ascii ? 0x5 : 0x4, o.bytes.size());
            if (!o.bytes.empty())
                std::memcpy(p, o.bytes.data(), o.bytes.size());
            return p + o.bytes.size();
        case Type::Utf16:
            return putUtf16(putMarker(p, 0x6, o.length), o.bytes);
        case Type::Array:
        case Type::Dictionary: {
            const bool dict = o.type == Type::Dictionary;
            p = putMarker(p, dict ? 0xD : 0xA, o.length);
            const size_t refs = dict ? 2 * o.length : o.length;
            for (size_t i = 0; i < refs; ++i)
                p = putBigEndian(p, children_[o.firstChild + i], refSize_);
            return p;
        }
    }
    return p;
}

bool BinaryPropertyListWriter::write(const Value& root, std::vector<uint8_t>* out,
                                     std::string* error) {
    objects_.clear();
    children_.clear();
    slots_.assign(256, 0);  // keeps the buffer of an earlier write
    sharedLeaves_ = 0;
    error_.clear();
    errorPath_.clear();

    uint64_t top;
    if (!flatten(root, 0, &top)) {
        if (error) {
            std::string path;
            for (auto it = errorPath_.rbegin(); it != errorPath_.rend(); ++it)
                path += "/" + *it;
            *error = error_ + (path.empty() ? " (at the top level)" : " (at " + path + ")");
        }
        return false;
    }

    // Sizes first, so that the file is laid out once, in a buffer of its exact length.
    const uint64_t count = objects_.size();
    refSize_ = bytesFor(count - 1);
    offsets_.resize(count);
    std::vector<uint64_t>& offsets = offsets_;
    uint64_t at = sizeof kHeader;
    for (size_t i = 0; i < count; ++i) {
        offsets[i] = at;
        at += objectSize(objects_[i]);
    }
    const uint64_t tableOffset = at;
    // Offsets grow with the index, so the last one is the largest.
    const unsigned offsetSize = bytesFor(offsets.back());

    const size_t start = out->size();
    out->resize(start + tableOffset + count * offsetSize + 32);
    uint8_t* p = out->data() + start;
    std::memcpy(p, kHeader, sizeof kHeader);
    p += sizeof kHeader;
    for (const Object& o : objects_)
        p = writeObject(o, p);
    for (uint64_t offset : offsets)
        p = putBigEndian(p, offset, offsetSize);

    // Trailer: five unused bytes, the sort version, the two sizes and three 8-byte numbers.
    std::memset(p, 0, 6);
    p += 6;
    *p++ = static_cast<uint8_t>(offsetSize);
    *p++ = static_cast<uint8_t>(refSize_);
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
    release(slots_);
    release(offsets_);
    release(errorPath_);
}
