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

void putBigEndian(std::vector<uint8_t>* out, uint64_t value, unsigned size) {
    for (unsigned i = size; i-- > 0;)
        out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// An integer object: non-negative numbers in the fewest of 1, 2, 4 bytes (read as unsigned) or in
// 8; negative numbers always in 8, the only size read as signed.
void putInteger(std::vector<uint8_t>* out, int64_t value) {
    const unsigned size = value < 0 ? 8 : bytesFor(static_cast<uint64_t>(value));
    out->push_back(static_cast<uint8_t>(0x10 | log2Of(size)));
    putBigEndian(out, static_cast<uint64_t>(value), size);
}

// A marker with its count: in the low nibble when below 15, else 0xF and an integer object.
void putMarker(std::vector<uint8_t>* out, uint8_t type, uint64_t count) {
    if (count < 15) {
        out->push_back(static_cast<uint8_t>(type << 4 | count));
        return;
    }
    out->push_back(static_cast<uint8_t>(type << 4 | 0xF));
    putInteger(out, static_cast<int64_t>(count));
}

// Checks UTF-8 and counts the UTF-16 units it becomes; answers false for malformed text
// (overlong forms, surrogates, beyond U+10FFFF, truncated sequences).
bool measureUtf8(std::string_view text, bool* ascii, size_t* utf16Units) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const auto* end = p + text.size();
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
void putUtf16(std::vector<uint8_t>* out, std::string_view text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const auto* end = p + text.size();
    auto unit = [out](uint32_t u) {
        out->push_back(static_cast<uint8_t>(u >> 8));
        out->push_back(static_cast<uint8_t>(u));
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
}

uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

uint64_t hashBytes(std::string_view bytes) {
    uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a; the leaves shared are short
    for (unsigned char c : bytes)
        h = (h ^ c) * 0x100000001b3ULL;
    return h;
}

}  // namespace

bool BinaryPropertyListWriter::fail(std::string what) {
    error_ = std::move(what);
    return false;
}

bool BinaryPropertyListWriter::sameLeaf(const Object& a, const Object& b) const {
    // A text is stored as Ascii or Utf16 once measured; a new one to look up is always Ascii.
    auto text = [](Type t) { return t == Type::Ascii || t == Type::Utf16; };
    const bool sameType = a.type == b.type || (text(a.type) && text(b.type));
    return sameType && a.boolean == b.boolean && a.bits == b.bits && a.bytes == b.bytes;
}

void BinaryPropertyListWriter::growSlots() {
    std::vector<uint32_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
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

uint64_t BinaryPropertyListWriter::addLeaf(Object object, bool* added) {
    if ((sharedLeaves_ + 1) * 2 > slots_.size())
        growSlots();
    const size_t mask = slots_.size() - 1;
    size_t i = object.hash & mask;
    while (uint32_t s = slots_[i]) {
        const Object& other = objects_[s - 1];
        if (other.hash == object.hash && sameLeaf(other, object)) {
            *added = false;
            return s - 1;
        }
        i = (i + 1) & mask;
    }
    const uint64_t ref = objects_.size();
    objects_.push_back(object);
    slots_[i] = static_cast<uint32_t>(ref + 1);
    ++sharedLeaves_;
    *added = true;
    return ref;
}

bool BinaryPropertyListWriter::flattenText(std::string_view text, uint64_t* ref) {
    Object o{Type::Ascii};
    o.bytes = text;
    o.hash = hashBytes(text);
    bool added;
    *ref = addLeaf(o, &added);
    if (!added)
        return true;
    bool ascii;
    size_t units;
    if (!measureUtf8(text, &ascii, &units))
        return fail("text is not valid UTF-8");
    Object& stored = objects_[*ref];
    stored.type = ascii ? Type::Ascii : Type::Utf16;
    stored.length = ascii ? text.size() : units;
    estimatedSize_ += 10 + (ascii ? text.size() : units * 2);
    return true;
}

bool BinaryPropertyListWriter::flatten(const Value& value, size_t depth, uint64_t* ref) {
    auto leaf = [&](Object o, uint64_t tag) {
        o.hash = mix(o.bits * 31 + tag + (o.boolean ? 7 : 0));
        bool added;
        *ref = addLeaf(o, &added);
        if (added)
            estimatedSize_ += 9;
        return true;
    };
    switch (value.kind()) {
        case Value::Kind::Null:
        case Value::Kind::MultiValue:
            return fail(std::string(Value::kindName(value.kind())) +
                        " is not a property-list type");
        case Value::Kind::Boolean: {
            Object o{Type::Boolean};
            o.boolean = *value.asBool();
            return leaf(o, 1);
        }
        case Value::Kind::Integer: {
            Object o{Type::Integer};
            o.bits = static_cast<uint64_t>(*value.asInteger());
            return leaf(o, 2);
        }
        case Value::Kind::Real: {
            Object o{Type::Real};
            o.bits = std::bit_cast<uint64_t>(*value.asReal());  // -0.0 and 0.0 stay apart
            return leaf(o, 3);
        }
        case Value::Kind::Date: {
            Object o{Type::Date};
            o.bits = std::bit_cast<uint64_t>(value.asDate()->timeIntervalSinceReferenceDate);
            return leaf(o, 4);
        }
        case Value::Kind::Text:
            return flattenText(*value.asText(), ref);
        case Value::Kind::Data: {
            // Not shared: finding an equal blob would mean hashing every picture byte.
            const NSData& data = *value.asData();
            Object o{Type::Data};
            o.bytes = data.stringView();
            o.length = data.length();
            *ref = objects_.size();
            objects_.push_back(o);
            estimatedSize_ += 10 + data.length();
            return true;
        }
        case Value::Kind::Array: {
            if (depth >= maxDepth_) {
                return fail("nesting is deeper than " + std::to_string(maxDepth_) + " levels");
            }
            const Value::Array& array = *value.asArray();
            Object o{Type::Array};
            o.length = array.size();
            o.firstChild = children_.size();
            *ref = objects_.size();
            objects_.push_back(o);
            children_.resize(children_.size() + array.size());
            estimatedSize_ += 10 + array.size() * 4;
            for (size_t i = 0; i < array.size(); ++i) {
                uint64_t child;
                if (!flatten(array[i], depth + 1, &child)) {
                    errorPath_.push_back(std::to_string(i));
                    return false;
                }
                children_[o.firstChild + i] = child;
            }
            return true;
        }
        case Value::Kind::Dictionary: {
            if (depth >= maxDepth_) {
                return fail("nesting is deeper than " + std::to_string(maxDepth_) + " levels");
            }
            const Value::Dictionary& dict = *value.asDictionary();
            Object o{Type::Dictionary};
            o.length = dict.size();
            o.firstChild = children_.size();
            *ref = objects_.size();
            objects_.push_back(o);
            children_.resize(children_.size() + 2 * dict.size());
            estimatedSize_ += 10 + dict.size() * 8;
            // All keys first, then all values: the layout other writers of the format use.
            size_t i = 0;
            for (const auto& [key, entry] : dict) {
                uint64_t child;
                if (!flattenText(key, &child)) {
                    errorPath_.push_back(key + " (key)");
                    return false;
                }
                children_[o.firstChild + i++] = child;
            }
            for (const auto& [key, entry] : dict) {
                uint64_t child;
                if (!flatten(entry, depth + 1, &child)) {
                    errorPath_.push_back(key);
                    return false;
                }
                children_[o.firstChild + i++] = child;
            }
            return true;
        }
    }
    return fail("unknown value kind");
}

void BinaryPropertyListWriter::writeObject(const Object& o, std::vector<uint8_t>* out) const {
    switch (o.type) {
        case Type::Boolean:
            out->push_back(o.boolean ? 0x09 : 0x08);
            return;
        case Type::Integer:
            putInteger(out, static_cast<int64_t>(o.bits));
            return;
        case Type::Real:
            out->push_back(0x23);
            putBigEndian(out, o.bits, 8);
            return;
        case Type::Date:
            out->push_back(0x33);
            putBigEndian(out, o.bits, 8);
            return;
        case Type::Ascii:
        case Type::Data:
            putMarker(out, o.type == Type::Ascii ? 0x5 : 0x4, o.bytes.size());
            out->insert(out->end(), o.bytes.begin(), o.bytes.end());
            return;
        case Type::Utf16:
            putMarker(out, 0x6, o.length);
            putUtf16(out, o.bytes);
            return;
        case Type::Array:
        case Type::Dictionary: {
            const bool dict = o.type == Type::Dictionary;
            putMarker(out, dict ? 0xD : 0xA, o.length);
            const size_t refs = dict ? 2 * o.length : o.length;
            for (size_t i = 0; i < refs; ++i)
                putBigEndian(out, children_[o.firstChild + i], refSize_);
            return;
        }
    }
}

bool BinaryPropertyListWriter::write(const Value& root, std::vector<uint8_t>* out,
                                     std::string* error) {
    objects_.clear();
    children_.clear();
    slots_.clear();
    sharedLeaves_ = 0;
    estimatedSize_ = 0;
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

    const uint64_t count = objects_.size();
    refSize_ = bytesFor(count - 1);
    const size_t start = out->size();
    out->reserve(start + sizeof kHeader + estimatedSize_ + count * 9 + 32);
    out->insert(out->end(), std::begin(kHeader), std::end(kHeader));

    std::vector<uint64_t> offsets(count);
    for (size_t i = 0; i < count; ++i) {
        offsets[i] = out->size() - start;
        writeObject(objects_[i], out);
    }
    const uint64_t tableOffset = out->size() - start;
    // Offsets grow with the index, so the last one is the largest.
    const unsigned offsetSize = bytesFor(offsets.back());
    for (uint64_t offset : offsets)
        putBigEndian(out, offset, offsetSize);

    // Trailer: five unused bytes, the sort version, the two sizes and three 8-byte numbers.
    out->insert(out->end(), 6, 0);
    out->push_back(static_cast<uint8_t>(offsetSize));
    out->push_back(static_cast<uint8_t>(refSize_));
    putBigEndian(out, count, 8);
    putBigEndian(out, top, 8);
    putBigEndian(out, tableOffset, 8);
    return true;
}
