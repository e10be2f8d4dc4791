#include "Foundation/BinaryPropertyListReader.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kTrailerSize = 32;
constexpr size_t kHeaderSize = 8;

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

bool validSize(unsigned size) {
    return size == 1 || size == 2 || size == 4 || size == 8;
}

bool isCounted(uint8_t type) {
    return type == kData || type == kAscii || type == kUtf16 || type == kArray ||
           type == kOrderedSet || type == kSet || type == kDictionary;
}

uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

bool hasHighBit(const uint8_t* p, uint64_t n) {
    uint64_t i = 0;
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

std::string objectName(uint64_t ref) {
    return "object " + std::to_string(ref);
}

std::string hexByte(uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

}  // namespace

BinaryPropertyListReader::Facts* BinaryPropertyListReader::newChunk(uint64_t index) {
    chunks_[index].reset(new Facts[kChunkSize]());
    return chunks_[index].get();
}

[[gnu::cold, gnu::noinline]] bool BinaryPropertyListReader::fail(std::string what) {
    error_ = std::move(what);
    return false;
}

// Callers have checked that the bytes lie inside the buffer.
[[gnu::always_inline]] static inline uint64_t bigEndian(const uint8_t* p, unsigned size) {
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

[[gnu::always_inline]] inline uint64_t BinaryPropertyListReader::reference(size_t at) const {
    return bigEndian(bytes_.data() + at, refSize_);
}

bool BinaryPropertyListReader::readTrailer() {
    const size_t size = bytes_.size();
    // The smallest property list: header, a one-byte object, a one-byte offset, the trailer.
    if (size < kHeaderSize + 2 + kTrailerSize) {
        return fail("the binary property list is truncated: " + std::to_string(size) + " bytes");
    }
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
    if (tableOffset_ <= kHeaderSize || tableOffset_ >= trailerStart) {
        return fail("the trailer is damaged: the offset table at " + std::to_string(tableOffset_) +
                    " lies outside the file");
    }
    if (objectCount_ > (trailerStart - tableOffset_) / offsetSize_) {
        return fail("the trailer is damaged: an offset table of " + std::to_string(objectCount_) +
                    " entries runs into the trailer");
    }
    return true;
}

[[gnu::always_inline]] inline bool BinaryPropertyListReader::header(uint64_t ref, Facts* h) {
    const uint64_t at = bigEndian(bytes_.data() + tableOffset_ + ref * offsetSize_, offsetSize_);
    if (at < kHeaderSize || at >= tableOffset_) {
        return fail(objectName(ref) + " lies outside the object area (offset " +
                    std::to_string(at) + ")");
    }
    const uint8_t marker = bytes_[at];
    h->type = marker >> 4;
    h->info = marker & 0xF;
    h->payload = at + 1;
    h->count = h->info;
    if (isCounted(h->type) && h->info == 0xF) {
        // A count of 15 or more follows as an integer object of 1, 2, 4 or 8 bytes.
        if (at + 1 >= tableOffset_)
            return fail(objectName(ref) + ": its count is cut off");
        const uint8_t countMarker = bytes_[at + 1];
        if (countMarker >> 4 != kInteger || (countMarker & 0xF) > 3) {
            return fail(objectName(ref) + ": its count is not an integer of 1, 2, 4 or 8 bytes");
        }
        const unsigned n = 1u << (countMarker & 0xF);
        if (at + 2 + n > tableOffset_)
            return fail(objectName(ref) + ": its count is cut off");
        h->count = bigEndian(bytes_.data() + at + 2, n);
        if (n == 8 && h->count >> 63)
            return fail(objectName(ref) + ": its count is negative");
        h->payload = at + 2 + n;
    }
    return true;
}

bool BinaryPropertyListReader::checkLeaf(uint64_t ref, Facts* facts) {
    const Facts& h = *facts;
    const uint64_t room = tableOffset_ - h.payload;
    const uint8_t* p = bytes_.data() + h.payload;
    auto failWith = [&](const std::string& what) { return fail(objectName(ref) + what); };
    auto cutOff = [&] { return failWith(" runs past the object area"); };
    uint64_t textBytes = 0;
    switch (h.type) {
        case kSimple:
            if (h.info == 0x8 || h.info == 0x9)
                break;
            if (h.info == 0x0)
                return failWith(" is a null, which is not a property-list type");
            return failWith(" has the unknown marker " + hexByte(h.info));
        case kInteger: {
            if (h.info > 4) {
                return failWith(" is an integer of " + std::to_string(uint64_t{1} << h.info) +
                                " bytes; only 1, 2, 4, 8 and 16 are known");
            }
            const unsigned n = 1u << h.info;
            if (n > room)
                return cutOff();
            if (n == 16) {
                // Sixteen bytes of two's complement: only what also fits in 64 bits is taken.
                const uint64_t high = bigEndian(p, 8);
                const bool negative = p[8] & 0x80;
                if (high != (negative ? UINT64_MAX : 0)) {
                    return failWith(" is an integer beyond the 64-bit range");
                }
            }
            break;
        }
        case kReal:
            if (h.info != 2 && h.info != 3) {
                return failWith(" is a real of " + std::to_string(uint64_t{1} << h.info) +
                                " bytes; only 4 and 8 are known");
            }
            if ((1u << h.info) > room)
                return cutOff();
            break;
        case kDate:
            if (h.info != 3)
                return failWith(" has the unknown marker " + hexByte(0x30 | h.info));
            if (8 > room)
                return cutOff();
            break;
        case kData:
            if (h.count > room)
                return cutOff();
            break;
        case kAscii:
            if (h.count > room)
                return cutOff();
            if (hasHighBit(p, h.count))
                return failWith(" is an ASCII string with a byte above 0x7F");
            textBytes = h.count;
            break;
        case kUtf16: {
            if (h.count > room / 2)
                return cutOff();
            for (uint64_t i = 0; i < h.count; ++i) {
                const uint32_t unit = uint32_t{p[2 * i]} << 8 | p[2 * i + 1];
                if (unit < 0x80) {
                    textBytes += 1;
                } else if (unit < 0x800) {
                    textBytes += 2;
                } else if (unit >= 0xD800 && unit <= 0xDBFF) {
                    const uint32_t next =
                        i + 1 < h.count ? (uint32_t{p[2 * i + 2]} << 8 | p[2 * i + 3]) : 0;
                    if (next < 0xDC00 || next > 0xDFFF) {
                        return failWith(" is a UTF-16 string with a lone surrogate");
                    }
                    textBytes += 4;
                    ++i;
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    return failWith(" is a UTF-16 string with a lone surrogate");
                } else {
                    textBytes += 3;
                }
            }
            break;
        }
        case kUid:
            return failWith(" is a UID, which is not a property-list type");
        case kOrderedSet:
        case kSet:
            return failWith(" is a set, which is not a property-list type");
        default:
            return failWith(" has the unknown marker " +
                            hexByte(static_cast<uint8_t>(h.type << 4 | h.info)));
    }
    facts->expandedValues = 1;
    facts->expandedTextBytes = textBytes;
    facts->height = 0;
    return true;
}

bool BinaryPropertyListReader::tooDeep() {
    return fail("nesting is deeper than " + std::to_string(limits_.maxDepth) + " levels");
}

bool BinaryPropertyListReader::withinLimits(const Facts& facts) {
    if (facts.expandedValues > limits_.maxExpandedObjects) {
        return fail("the property list expands to more than " +
                    std::to_string(limits_.maxExpandedObjects) + " values");
    }
    if (facts.expandedTextBytes > limits_.maxExpandedTextBytes) {
        return fail("the property list expands to more than " +
                    std::to_string(limits_.maxExpandedTextBytes) + " bytes of text");
    }
    return true;
}

// Called for an object not reached before.
bool BinaryPropertyListReader::check(uint64_t ref, size_t depth) {
    Facts& facts = fact(ref);
    if (!header(ref, &facts))
        return false;
    if (facts.type != kArray && facts.type != kDictionary) {
        if (!checkLeaf(ref, &facts))
            return false;
    } else if (!checkContainer(ref, &facts, depth)) {
        return false;
    }
    if (!withinLimits(facts))
        return false;
    facts.state = kChecked;
    return true;
}

bool BinaryPropertyListReader::checkContainer(uint64_t ref, Facts* facts, size_t depth) {
    if (depth >= limits_.maxDepth)
        return tooDeep();
    const bool dict = facts->type == kDictionary;
    const uint64_t count = facts->count;
    const uint64_t payload = facts->payload;
    uint64_t entryBytes;
    if (__builtin_mul_overflow(count, dict ? 2 * refSize_ : refSize_, &entryBytes) ||
        entryBytes > tableOffset_ - payload) {
        return fail(objectName(ref) + " declares " + std::to_string(count) +
                    " entries, which run past the object area");
    }
    facts->state = kWalking;
    uint64_t values = 1, textBytes = 0;
    uint32_t height = 0;
    const uint64_t refs = dict ? 2 * count : count;
    for (uint64_t i = 0; i < refs; ++i) {
        const uint64_t child = reference(payload + i * refSize_);
        if (child >= objectCount_) {
            return fail(objectName(ref) + " refers to object " + std::to_string(child) +
                        ", which does not exist");
        }
        const Facts& c = fact(child);
        if (c.state == kUnseen) {
            if (!check(child, depth + 1))
                return false;
        } else if (c.state == kWalking) {
            return fail("object reference cycle through " + objectName(child));
        } else if (depth + 1 + c.height > limits_.maxDepth) {
            // Reached again through a shared reference: its figures are known, only the depth
            // at which it now sits is new.
            return tooDeep();
        }
        if (dict && i < count && c.type != kAscii && c.type != kUtf16)
            return fail("dictionary " + objectName(ref) + " has a key that is not text");
        values = saturatingAdd(values, c.expandedValues);
        textBytes = saturatingAdd(textBytes, c.expandedTextBytes);
        height = std::max(height, c.height);
        // Stopping as soon as the sum passes the limit keeps the walk short.
        if (values > limits_.maxExpandedObjects || textBytes > limits_.maxExpandedTextBytes)
            break;
    }
    facts->expandedValues = values;
    facts->expandedTextBytes = textBytes;
    facts->height = height + 1;
    return true;
}

void BinaryPropertyListReader::buildText(uint64_t ref, ValueText* out) {
    const Facts& h = fact(ref);  // checked in the first pass
    const auto* u = bytes_.data() + h.payload;
    if (h.type == kAscii) {
        char* to = out->assignUninitialized(h.count);
        if (h.count)
            std::memcpy(to, u, h.count);
        return;
    }
    // The first pass measured the UTF-8 length, so the text is written in place.
    char* to = out->assignUninitialized(h.expandedTextBytes);
    auto put = [&to](uint32_t byte) { *to++ = static_cast<char>(byte); };
    for (uint64_t i = 0; i < h.count; ++i) {
        uint32_t cp = uint32_t{u[2 * i]} << 8 | u[2 * i + 1];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            const uint32_t low = uint32_t{u[2 * i + 2]} << 8 | u[2 * i + 3];
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            put(cp);
        } else if (cp < 0x800) {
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
}

// Values are made where they will stay: a container's elements in its block, text in place.
void BinaryPropertyListReader::build(uint64_t ref, Value* out) {
    const Facts& h = fact(ref);  // checked in the first pass
    const uint8_t* p = bytes_.data() + h.payload;
    auto& v = out->v_;
    switch (h.type) {
        case kSimple:
            v.emplace<bool>(h.info == 0x9);
            return;
        case kInteger: {
            const unsigned n = 1u << h.info;
            // 1, 2 and 4 bytes are unsigned; 8 are signed; of 16 the low 8 carry the value.
            v.emplace<int64_t>(static_cast<int64_t>(n == 16 ? bigEndian(p + 8, 8) : bigEndian(p, n)));
            return;
        }
        case kReal:
            if (h.info == 2) {
                v.emplace<double>(static_cast<double>(
                    std::bit_cast<float>(static_cast<uint32_t>(bigEndian(p, 4)))));
            } else {
                v.emplace<double>(std::bit_cast<double>(bigEndian(p, 8)));
            }
            return;
        case kDate:
            v.emplace<NSDate>(NSDate{std::bit_cast<double>(bigEndian(p, 8))});
            return;
        case kData:
            v.emplace<NSData>(p, h.count);
            return;
        case kAscii:
        case kUtf16:
            buildText(ref, &v.emplace<ValueText>());
            return;
        case kArray: {
            auto& array = v.emplace<Value::Array>();
            array.reserve(h.count);
            for (uint64_t i = 0; i < h.count; ++i)
                build(reference(h.payload + i * refSize_), &array.emplace_back());
            return;
        }
        case kDictionary: {
            SharedArray<Value::Dictionary::value_type> entries;
            entries.reserve(h.count);
            const size_t values = h.payload + h.count * refSize_;
            for (uint64_t i = 0; i < h.count; ++i) {
                auto& entry = entries.emplace_back();
                buildText(reference(h.payload + i * refSize_), &entry.first);
                build(reference(values + i * refSize_), &entry.second);
            }
            // Keys usually come sorted and are then taken as they are; a repeated key keeps the
            // last value, as other readers of the format do.
            v.emplace<Value::Dictionary>(Value::Dictionary::fromEntries(std::move(entries)));
            return;
        }
    }
}

bool BinaryPropertyListReader::read(Value* out, std::string* error) {
    auto failed = [&] {
        if (error)
            *error = error_;
        return false;
    };
    if (bytes_.size() > limits_.maxBytes) {
        fail("the property list is " + std::to_string(bytes_.size()) +
             " bytes, more than the limit of " + std::to_string(limits_.maxBytes));
        return failed();
    }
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
        std::memset(inlineFacts_, 0, objectCount_ * sizeof(Facts));
        facts_ = inlineFacts_;
    } else {
        chunks_.resize((objectCount_ + kChunkSize - 1) >> kChunkBits);
    }
    if (!check(topObject_, 0))
        return failed();
    *out = Value();
    build(topObject_, out);
    return true;
}
