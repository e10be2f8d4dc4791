#include "Foundation/BinaryPropertyListWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Foundation/AsciiBytes.h"
#include "Foundation/MultiValue.h"

namespace {

constexpr uint8_t kHeader[] = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};

// The most of the file's buffer that a writer keeps between writes.
constexpr size_t kKeepBytes = 64 * 1024;
// Data at least this long is copied straight from the value into the finished file (a picture),
// shorter data through the buffer like everything else.
constexpr size_t kBlobBytes = 512;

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
[[gnu::always_inline]] inline uint8_t* putBigEndian(uint8_t* p, uint64_t value, unsigned size) {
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
[[gnu::noinline]] uint8_t* putLongMarker(uint8_t* p, uint8_t type, uint64_t count) {
    *p++ = static_cast<uint8_t>(type << 4 | 0xF);
    return putInteger(p, static_cast<int64_t>(count));
}

[[gnu::always_inline]] inline uint8_t* putMarker(uint8_t* p, uint8_t type, uint64_t count) {
    if (count < 15) {
        *p++ = static_cast<uint8_t>(type << 4 | count);
        return p;
    }
    return putLongMarker(p, type, count);
}

// Checks UTF-8 and counts the UTF-16 units it becomes; answers false for malformed text
// (overlong forms, surrogates, beyond U+10FFFF, truncated sequences). Called only for text with a
// byte above 0x7F: plain ASCII is found while the text is hashed and never comes here.
bool measureUtf8(std::string_view text, size_t* utf16Units) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const auto* end = p + text.size();
    size_t units = 0;
    while (p < end) {
        // Runs of ASCII, the most of any text, eight bytes at a time.
        if (end - p >= 8 && !hasHighBit(p, 8)) {
            p += 8;
            units += 8;
            continue;
        }
        const uint8_t b = *p;
        if (b < 0x80) {
            ++p;
            ++units;
            continue;
        }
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
        if (end - p >= 8 && !hasHighBit(p, 8)) {
            // Eight ASCII bytes become eight units: each byte moved to the low half of 16 bits.
            uint64_t word;
            std::memcpy(&word, p, 8);
            for (int half = 0; half < 2; ++half, word >>= 32) {
                uint64_t units = word & 0xFFFFFFFFULL;
                units = (units | units << 16) & 0x0000FFFF0000FFFFULL;
                units = (units | units << 8) & 0x00FF00FF00FF00FFULL;
                if constexpr (std::endian::native == std::endian::little)
                    units <<= 8;  // stored low byte first: 0, then the character
                std::memcpy(out, &units, 8);
                out += 8;
            }
            p += 8;
            continue;
        }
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
[[gnu::always_inline]] inline uint32_t hashText(std::string_view text, bool* nonAscii) {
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

[[gnu::always_inline]] inline bool sameBytes(const char* p, const char* q, size_t n) {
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
[[gnu::always_inline]] inline uint8_t* putBytes(uint8_t* out, const char* in, size_t n) {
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

// Offsets of one size, big-endian.
template <unsigned Size>
uint8_t* putAll(uint8_t* p, const std::vector<uint64_t>& values) {
    for (uint64_t v : values)
        p = putBigEndian(p, v, Size);
    return p;
}

}  // namespace

bool BinaryPropertyListWriter::fail(std::string what) {
    error_ = std::move(what);
    return false;
}

void BinaryPropertyListWriter::grow(size_t n) {
    const size_t inUse = buffer_ ? used() : 0;
    // Room to spare past a long text, for the offset table that follows it.
    const size_t capacity = std::max(2 * capacity_, inUse + n + 4096);
    // Default-initialised: not zeroed, since what is used is written before it is read.
    std::unique_ptr<uint8_t[]> larger(new uint8_t[capacity]);
    if (inUse > 0)
        std::memcpy(larger.get(), buffer_.get(), inUse);
    buffer_ = std::move(larger);
    capacity_ = capacity;
    cursor_ = buffer_.get() + inUse;
    end_ = buffer_.get() + capacity_;
}

inline void BinaryPropertyListWriter::putRef(size_t at, uint64_t ref) {
    if (refSize_ == 1)
        buffer_[at] = static_cast<uint8_t>(ref);
    else
        putBigEndian(buffer_.get() + at, ref, refSize_);
}

[[gnu::always_inline]] inline bool BinaryPropertyListWriter::newObject(uint64_t* ref) {
    if (offsets_.size() == refLimit_) {
        restart_ = true;
        return false;
    }
    *ref = offsets_.size();
    offsets_.push_back(static_cast<uint64_t>(used() + skipped_));
    return true;
}

template <class Slot>
void BinaryPropertyListWriter::growTable(std::vector<Slot>* slots) const {
    std::vector<Slot> old(std::max<size_t>(16, 2 * slots->size()));
    old.swap(*slots);
    const size_t mask = slots->size() - 1;
    for (const Slot& s : old) {
        if (s.generation != generation_)
            continue;
        size_t i = s.hash & mask;
        while ((*slots)[i].generation == generation_)
            i = (i + 1) & mask;
        (*slots)[i] = s;
    }
}

bool BinaryPropertyListWriter::flattenScalar(Type type, uint64_t bits, uint64_t* ref) {
    if ((scalarCount_ + 1) * 2 > scalars_.size())
        growTable(&scalars_);
    const uint32_t hash = hashScalar(static_cast<uint8_t>(type), bits);
    const size_t mask = scalars_.size() - 1;
    size_t i = hash & mask;
    for (; scalars_[i].generation == generation_; i = (i + 1) & mask) {
        const ScalarSlot& other = scalars_[i];
        if (other.hash == hash && other.type == type && other.bits == bits) {
            *ref = other.ref;
            return true;
        }
    }
    if (!newObject(ref))
        return false;
    scalars_[i] = {bits, *ref, generation_, hash, type};
    ++scalarCount_;
    uint8_t* p = room(9);
    switch (type) {
        case Type::Boolean:
            *p++ = bits ? 0x09 : 0x08;
            break;
        case Type::Integer:
            p = putInteger(p, static_cast<int64_t>(bits));
            break;
        case Type::Real:
            *p++ = 0x23;
            p = putBigEndian(p, bits, 8);
            break;
        case Type::Date:
            *p++ = 0x33;
            p = putBigEndian(p, bits, 8);
            break;
    }
    cursor_ = p;
    return true;
}

[[gnu::always_inline]] inline bool BinaryPropertyListWriter::flattenText(std::string_view text,
                                                                         uint64_t* ref) {
    if ((textCount_ + 1) * 2 > texts_.size())
        growTable(&texts_);
    bool nonAscii;
    const uint32_t hash = hashText(text, &nonAscii);
    TextSlot* slots = texts_.data();
    const size_t mask = texts_.size() - 1;
    size_t i = hash & mask;
    for (; slots[i].generation == generation_; i = (i + 1) & mask) {
        const TextSlot& other = slots[i];
        if (other.hash == hash && other.size == text.size() &&
            sameBytes(other.bytes, text.data(), text.size())) {
            *ref = other.ref;
            return true;
        }
    }
    size_t units = text.size();
    if (nonAscii && !measureUtf8(text, &units))
        return fail("text is not valid UTF-8");
    if (!newObject(ref))
        return false;
    slots[i] = {text.data(), text.size(), *ref, generation_, hash};
    ++textCount_;
    if (!nonAscii) {
        uint8_t* p = putMarker(room(10 + text.size()), 0x5, text.size());
        cursor_ = putBytes(p, text.data(), text.size());
    } else {
        uint8_t* p = putMarker(room(10 + 2 * units), 0x6, units);
        cursor_ = putUtf16(p, text);
    }
    return true;
}

bool BinaryPropertyListWriter::flatten(const Value& value, size_t depth, uint64_t* ref) {
    switch (value.kind()) {
        case Value::Kind::Null:
        case Value::Kind::MultiValue:
            return fail(std::string(Value::kindName(value.kind())) +
                        " is not a property-list type");
        case Value::Kind::Boolean:
            return flattenScalar(Type::Boolean, *value.asBool() ? 1 : 0, ref);
        case Value::Kind::Integer:
            return flattenScalar(Type::Integer, static_cast<uint64_t>(*value.asInteger()), ref);
        case Value::Kind::Real:
            // By bits: -0.0 and 0.0 stay apart, and a NaN finds itself.
            return flattenScalar(Type::Real, std::bit_cast<uint64_t>(*value.asReal()), ref);
        case Value::Kind::Date:
            return flattenScalar(
                Type::Date, std::bit_cast<uint64_t>(value.asDate()->timeIntervalSinceReferenceDate),
                ref);
        case Value::Kind::Text:
            return flattenText(*value.asText(), ref);
        case Value::Kind::Data: {
            // Not shared: finding an equal blob would mean hashing every picture byte.
            const NSData& data = *value.asData();
            if (!newObject(ref))
                return false;
            if (data.length() < kBlobBytes) {
                uint8_t* p = putMarker(room(10 + data.length()), 0x4, data.length());
                cursor_ = putBytes(p, reinterpret_cast<const char*>(data.bytes()), data.length());
                return true;
            }
            cursor_ = putMarker(room(10), 0x4, data.length());
            blobs_.push_back({used(), data.bytes(), data.length()});
            skipped_ += data.length();
            return true;
        }
        case Value::Kind::Array: {
            if (depth >= maxDepth_) {
                return fail("nesting is deeper than " + std::to_string(maxDepth_) + " levels");
            }
            const Value::Array& array = *value.asArray();
            const size_t n = array.size();
            if (!newObject(ref))
                return false;
            // The references are filled in as the elements are written after them.
            uint8_t* p = putMarker(room(10 + n * refSize_), 0xA, n);
            size_t at = static_cast<size_t>(p - buffer_.get());
            cursor_ = p + n * refSize_;
            for (size_t i = 0; i < n; ++i, at += refSize_) {
                uint64_t child;
                if (!flatten(array[i], depth + 1, &child)) {
                    if (!restart_)
                        errorPath_.push_back(std::to_string(i));
                    return false;
                }
                putRef(at, child);
            }
            return true;
        }
        case Value::Kind::Dictionary: {
            if (depth >= maxDepth_) {
                return fail("nesting is deeper than " + std::to_string(maxDepth_) + " levels");
            }
            const Value::Dictionary& dict = *value.asDictionary();
            const size_t n = dict.size();
            if (!newObject(ref))
                return false;
            uint8_t* p = putMarker(room(10 + 2 * n * refSize_), 0xD, n);
            size_t at = static_cast<size_t>(p - buffer_.get());
            cursor_ = p + 2 * n * refSize_;
            // All keys first, then all values: the layout other writers of the format use.
            for (const auto& [key, entry] : dict) {
                uint64_t child;
                if (!flattenText(key, &child)) {
                    if (!restart_)
                        errorPath_.push_back(key.str() + " (key)");
                    return false;
                }
                putRef(at, child);
                at += refSize_;
            }
            for (const auto& [key, entry] : dict) {
                uint64_t child;
                if (!flatten(entry, depth + 1, &child)) {
                    if (!restart_)
                        errorPath_.push_back(key.str());
                    return false;
                }
                putRef(at, child);
                at += refSize_;
            }
            return true;
        }
    }
    return fail("unknown value kind");
}

bool BinaryPropertyListWriter::writeAll(const Value& root, uint64_t* top) {
    cursor_ = buffer_.get();
    end_ = buffer_.get() + capacity_;
    offsets_.clear();
    blobs_.clear();
    skipped_ = 0;
    textCount_ = 0;
    scalarCount_ = 0;
    restart_ = false;
    if (++generation_ == 0) {
        // After 2^32 walks the generations come round again: forget every old one.
        std::fill(texts_.begin(), texts_.end(), TextSlot{});
        std::fill(scalars_.begin(), scalars_.end(), ScalarSlot{});
        generation_ = 1;
    }
    if (texts_.empty())
        texts_.resize(256);
    std::memcpy(room(sizeof kHeader), kHeader, sizeof kHeader);
    cursor_ += sizeof kHeader;
    return flatten(root, 0, top);
}

bool BinaryPropertyListWriter::writeFile(const Value& root, size_t* size, std::string* error) {
    // Nearly every property list has fewer than 256 objects, so references start at one byte;
    // a larger one is walked again with wider references, at most three times.
    refSize_ = 1;
    refLimit_ = 256;
    uint64_t top;
    bool written;
    while (!(written = writeAll(root, &top)) && restart_) {
        refSize_ *= 2;
        refLimit_ = refSize_ == 8 ? UINT64_MAX : uint64_t{1} << (8 * refSize_);
    }
    if (!written) {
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

    const uint64_t count = offsets_.size();
    const uint64_t tableOffset = static_cast<uint64_t>(used() + skipped_);
    // Offsets grow with the index, so the last one is the largest.
    const unsigned offsetSize = bytesFor(offsets_.back());
    uint8_t* p = room(count * offsetSize + 32);
    switch (offsetSize) {
        case 1:
            p = putAll<1>(p, offsets_);
            break;
        case 2:
            p = putAll<2>(p, offsets_);
            break;
        case 4:
            p = putAll<4>(p, offsets_);
            break;
        default:
            p = putAll<8>(p, offsets_);
            break;
    }

    // Trailer: five unused bytes, the sort version, the two sizes and three 8-byte numbers.
    std::memset(p, 0, 6);
    p += 6;
    *p++ = static_cast<uint8_t>(offsetSize);
    *p++ = static_cast<uint8_t>(refSize_);
    p = putBigEndian(p, count, 8);
    p = putBigEndian(p, top, 8);
    p = putBigEndian(p, tableOffset, 8);
    cursor_ = p;
    *size = used() + skipped_;
    return true;
}

void BinaryPropertyListWriter::assemble(uint8_t* to) const {
    size_t from = 0;
    for (const Blob& blob : blobs_) {
        std::memcpy(to, buffer_.get() + from, blob.at - from);
        to += blob.at - from;
        std::memcpy(to, blob.bytes, blob.length);
        to += blob.length;
        from = blob.at;
    }
    std::memcpy(to, buffer_.get() + from, used() - from);
}

bool BinaryPropertyListWriter::write(const Value& root, NSData* out, std::string* error) {
    size_t size = 0;
    if (!writeFile(root, &size, error))
        return false;
    *out = NSData::withBytesWrittenBy(size, [this](uint8_t* bytes) { assemble(bytes); });
    return true;
}

void BinaryPropertyListWriter::releaseLargeBuffers() {
    // A writer kept for reuse holds on to the buffers of ordinary property lists only.
    constexpr size_t kKeep = 4096;
    blobs_.clear();  // they point into values the caller may now drop
    if (capacity_ > kKeepBytes) {
        buffer_.reset();
        capacity_ = 0;
        cursor_ = end_ = nullptr;
    }
    auto release = [](auto& v) {
        if (v.capacity() > kKeep)
            std::decay_t<decltype(v)>().swap(v);
    };
    release(offsets_);
    release(texts_);  // a walk makes new tables when it finds none
    release(scalars_);
    release(errorPath_);
}
