#pragma once
// Helpers for property-list tests, benchmarks and fuzz seeds: hand-assembled binary property
// lists, the hostile shapes they are tested against, and a canonical text form of a value that
// the plistlib bridge script (plistlib_bridge.py) prints and parses the same way.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "Foundation/Value.h"

namespace plisttest {

using Bytes = std::vector<uint8_t>;

inline void appendBigEndian(Bytes& out, uint64_t value, unsigned size) {
    for (unsigned i = size; i-- > 0;)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The 32-byte trailer: five unused bytes, sort version, offset size, reference size, then the
// object count, the top object and the offset of the offset table as 8-byte numbers.
inline Bytes trailer(unsigned offsetSize, unsigned refSize, uint64_t count, uint64_t top,
                     uint64_t tableOffset) {
    Bytes t(6, 0);
    t.push_back(static_cast<uint8_t>(offsetSize));
    t.push_back(static_cast<uint8_t>(refSize));
    appendBigEndian(t, count, 8);
    appendBigEndian(t, top, 8);
    appendBigEndian(t, tableOffset, 8);
    return t;
}

// "bplist00", the objects one after the other, their offset table and a trailer that tells the
// truth about them.
inline Bytes assemble(const std::vector<Bytes>& objects, unsigned refSize, unsigned offsetSize = 1,
                      uint64_t top = 0) {
    Bytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint64_t> offsets;
    for (const auto& o : objects) {
        offsets.push_back(out.size());
        out.insert(out.end(), o.begin(), o.end());
    }
    const uint64_t tableOffset = out.size();
    for (uint64_t off : offsets)
        appendBigEndian(out, off, offsetSize);
    const Bytes t = trailer(offsetSize, refSize, objects.size(), top, tableOffset);
    out.insert(out.end(), t.begin(), t.end());
    return out;
}

enum class TrailerField {
    OffsetSize = 6,
    RefSize = 7,
    ObjectCount = 8,
    Top = 16,
    TableOffset = 24
};

inline void setTrailerField(Bytes& plist, TrailerField field, uint64_t value) {
    if (plist.size() < 32)
        std::abort();  // a test that built no trailer
    const size_t at = plist.size() - 32 + static_cast<size_t>(field);
    const unsigned size =
        field == TrailerField::OffsetSize || field == TrailerField::RefSize ? 1 : 8;
    for (unsigned i = 0; i < size; ++i) {
        plist[at + i] = static_cast<uint8_t>(value >> (8 * (size - 1 - i)));
    }
}

inline unsigned sizeFor(uint64_t v) {
    return v < 256 ? 1 : v < 65536 ? 2 : v < (1ull << 32) ? 4 : 8;
}

// An array holding an array holding ... depth arrays in all, the innermost empty.
inline Bytes nestedArrays(size_t depth) {
    const unsigned refSize = sizeFor(depth - 1);
    std::vector<Bytes> objects;
    for (size_t i = 0; i + 1 < depth; ++i) {
        Bytes a = {0xA1};
        appendBigEndian(a, i + 1, refSize);
        objects.push_back(std::move(a));
    }
    objects.push_back({0xA0});
    const uint64_t approxSize = 8 + depth * (1 + refSize) + 32;
    return assemble(objects, refSize, sizeFor(approxSize), 0);
}

// An integer and `levels` arrays, each holding the one before it twice: about 4 bytes a level,
// 2^levels integers once every shared reference is followed.
inline Bytes expansionBomb(unsigned levels) {
    std::vector<Bytes> objects = {{0x10, 0x01}};
    for (unsigned i = 1; i <= levels; ++i) {
        objects.push_back({0xA2, static_cast<uint8_t>(i - 1), static_cast<uint8_t>(i - 1)});
    }
    return assemble(objects, 1, 1, levels);
}

inline std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0xF]);
    }
    return out;
}

// b:1, i:-5, r:<bits>, d:<bits>, s:<utf-8 hex>, x:<hex>, a(v,v), k(<key hex>=v,...): exact for
// every value, reals and dates by their bits, dictionaries in key order.
inline std::string canonical(const Value& v) {
    char bits[32];
    switch (v.kind()) {
        case Value::Kind::Boolean:
            return *v.asBool() ? "b:1" : "b:0";
        case Value::Kind::Integer:
            return "i:" + std::to_string(*v.asInteger());
        case Value::Kind::Real:
            std::snprintf(bits, sizeof bits, "r:%016llx",
                          static_cast<unsigned long long>(std::bit_cast<uint64_t>(*v.asReal())));
            return bits;
        case Value::Kind::Date:
            std::snprintf(bits, sizeof bits, "d:%016llx",
                          static_cast<unsigned long long>(
                              std::bit_cast<uint64_t>(v.asDate()->timeIntervalSinceReferenceDate)));
            return bits;
        case Value::Kind::Text:
            return "s:" + hex(*v.asText());
        case Value::Kind::Data:
            return "x:" + hex(v.asData()->stringView());
        case Value::Kind::Array: {
            std::string out = "a(";
            const auto& a = *v.asArray();
            for (size_t i = 0; i < a.size(); ++i)
                out += (i ? "," : "") + canonical(a[i]);
            return out + ")";
        }
        case Value::Kind::Dictionary: {
            std::string out = "k(";
            bool first = true;
            for (const auto& [key, entry] : *v.asDictionary()) {
                out += (first ? "" : ",") + hex(key) + "=" + canonical(entry);
                first = false;
            }
            return out + ")";
        }
        default:
            return std::string("?") + Value::kindName(v.kind());
    }
}

}  // namespace plisttest

namespace plisttest {

// A payload record of the size a real contact has: every one of the 22 properties, multi-values
// as arrays of {label, value} pairs, addresses and instant-message accounts as dictionaries,
// dates, and optionally a picture.
inline Value contactRecord(size_t imageBytes = 0) {
    using D = Value::Dictionary;
    using A = Value::Array;
    auto pair = [](const char* label, Value value) {
        return Value(D{{"label", label}, {"value", std::move(value)}});
    };
    D record{
        {"kABPersonKindProperty", 0},
        {"kABPersonFirstNameProperty", "Zoë"},
        {"kABPersonLastNameProperty", "Fernández-Whitaker"},
        {"kABPersonMiddleNameProperty", "Marie"},
        {"kABPersonPrefixProperty", "Dr."},
        {"kABPersonSuffixProperty", "PhD"},
        {"kABPersonFirstNamePhoneticProperty", "Zo-ee"},
        {"kABPersonLastNamePhoneticProperty", "Fer-nan-dez"},
        {"kABPersonMiddleNamePhoneticProperty", "Ma-ree"},
        {"kABPersonOrganizationProperty", "Northwind Traders Ltd."},
        {"kABPersonJobTitleProperty", "Head of Research"},
        {"kABPersonDepartmentProperty", "Applied Chemistry"},
        {"kABPersonEmailProperty",
         A{pair("_$!<Work>!$_", "zoe.fernandez@northwind.example"),
           pair("_$!<Home>!$_", "zoe@fernandez-whitaker.example"), pair("", "z.mw@mail.example")}},
        {"kABPersonPhoneProperty",
         A{pair("_$!<Mobile>!$_", "+44 7700 900123"), pair("_$!<Work>!$_", "+44 20 7946 0958"),
           pair("_$!<WorkFAX>!$_", "+44 20 7946 0959"), pair("_$!<Home>!$_", "+44 113 496 0000")}},
        {"kABPersonAddressProperty", A{pair("_$!<Work>!$_", D{{"Street", "1 Canal Wharf\nUnit 4"},
                                                              {"City", "Leeds"},
                                                              {"State", "West Yorkshire"},
                                                              {"ZIP", "LS11 5PS"},
                                                              {"Country", "United Kingdom"},
                                                              {"CountryCode", "gb"}}),
                                       pair("_$!<Home>!$_", D{{"Street", "Große Straße 12"},
                                                              {"City", "München"},
                                                              {"ZIP", "80331"},
                                                              {"Country", "Deutschland"},
                                                              {"CountryCode", "de"}})}},
        {"kABPersonRelatedNamesProperty",
         A{pair("_$!<Spouse>!$_", "Sam Whitaker"), pair("_$!<Assistant>!$_", "Priya Shah")}},
        {"kABPersonURLProperty", A{pair("_$!<HomePage>!$_", "https://northwind.example/~zoe")}},
        {"kABPersonInstantMessageProperty",
         A{pair("_$!<Work>!$_", D{{"service", "Jabber"}, {"username", "zoe@chat.example"}})}},
        {"kABPersonNoteProperty", "Met at the 2019 conference 🧪; prefers email."},
        {"kABPersonBirthdayProperty", NSDate{-631152000.0}},
        {"kABPersonNicknameProperty", "Zo"},
        {"kABPersonDateProperty", A{pair("_$!<Anniversary>!$_", NSDate{331344000.0})}},
    };
    if (imageBytes) {
        std::vector<uint8_t> image(imageBytes);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(i * 131 + 7);
        const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        std::copy(std::begin(png), std::end(png), image.begin());
        record.emplace("image", NSData(std::move(image)));
    }
    return Value(std::move(record));
}

}  // namespace plisttest

namespace plisttest {

struct Sample {
    const char* why;
    Value value;
};

// Values of every kind, at the edges where the format changes how it writes them.
inline std::vector<Sample> samples() {
    using A = Value::Array;
    using D = Value::Dictionary;
    A manyIntegers;
    for (int i = 0; i < 300; ++i)
        manyIntegers.emplace_back(i * 1000);
    A manyMoreIntegers;
    for (int i = 0; i < 70000; ++i)
        manyMoreIntegers.emplace_back(i);
    A textsOfEveryLength;
    for (size_t n : {1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100}) {
        std::string text(n, 'k');
        for (size_t i = 0; i < n; ++i)
            text[i] = static_cast<char>('a' + (i * 7) % 26);
        std::string lastDiffers = text, firstDiffers = text;
        lastDiffers.back() = '!';
        firstDiffers.front() = '!';
        for (const std::string& t : {text, lastDiffers, firstDiffers, text})
            textsOfEveryLength.emplace_back(t);
    }
    std::vector<uint8_t> bytes300(300);
    for (size_t i = 0; i < bytes300.size(); ++i)
        bytes300[i] = static_cast<uint8_t>(i);
    std::string longAscii(300, 'q');
    std::string longUtf16;
    for (int i = 0; i < 300; ++i)
        longUtf16 += "ж";
    std::vector<Sample> all;
    // One push per case: a single long initializer list trips a false gcc warning.
    auto add = [&all](const char* why, Value value) { all.push_back({why, std::move(value)}); };
    add("true", Value::fromBool(true));
    add("false", Value::fromBool(false));
    add("zero", 0);
    add("largest 1-byte integer", 255);
    add("smallest 2-byte integer", 256);
    add("largest 2-byte integer", 65535);
    add("smallest 4-byte integer", 65536);
    add("largest 4-byte integer", int64_t{4294967295});
    add("smallest 8-byte integer", int64_t{4294967296});
    add("largest integer", INT64_MAX);
    add("minus one: negatives take 8 bytes", -1);
    add("smallest integer", INT64_MIN);
    add("real zero", 0.0);
    add("negative zero keeps its sign", -0.0);
    add("real with a fraction", 1.5);
    add("large real", 1e300);
    add("infinity", -std::numeric_limits<double>::infinity());
    add("the reference date", NSDate{0});
    add("the Unix epoch, before the reference date", NSDate{-978307200.0});
    add("date with half a second", NSDate{750000000.5});
    add("empty text", "");
    add("one ASCII letter", "a");
    add("14 ASCII letters: count in the marker", "abcdefghijklmn");
    add("15 ASCII letters: count as an integer object", "abcdefghijklmno");
    add("300 ASCII letters", longAscii);
    add("Latin letter outside ASCII: UTF-16", "é");
    add("CJK text", "日本語");
    add("emoji outside the BMP: a surrogate pair", "😀");
    add("mixed text", "Zoë 😀 ok");
    add("text with a NUL", std::string("a\0b", 3));
    add("300 Cyrillic letters", longUtf16);
    add("empty data", NSData());
    add("short data", NSData::fromString("abc"));
    add("15 bytes of data", NSData::fromString("0123456789abcde"));
    add("300 bytes of data", NSData(bytes300));
    add("empty array", A{});
    add("empty dictionary", D{});
    add("array of mixed leaves", A{1, "a", Value::fromBool(true), 2.5, NSDate{1.0}});
    // Value(...) around a lone inner array: A{A{}} would copy the inner vector, not nest it.
    add("nested empty arrays", A{Value(A{Value(A{})})});
    add("repeated text, written once", A{"x", "x", "x", "é", "é"});
    add("300 integers: 2-byte references", manyIntegers);
    // The writer starts with 1-byte references and walks again when the objects outgrow them.
    add("70,000 integers: 4-byte references", manyMoreIntegers);
    // Texts are compared and copied in words: lengths on either side of 4, 8, 16, 32 and 64,
    // each twice (written once), and twins that differ only in their last or first byte.
    add("repeated texts of every word length", textsOfEveryLength);
    add("ASCII runs of eight and more around text outside ASCII",
        A{"abcdefghé", "éabcdefgh", "abcdefgh😀ijklmnopq", "Große Straße 12, 80331 München"});
    add("keys outside ASCII, in code point order", D{{"z", 1}, {"é", 2}, {"a", 3}, {"日", 4}});
    add("dictionary of containers", D{{"list", A{1, 2}}, {"map", D{{"k", "v"}}}, {"none", A{}}});
    add("contact payload record", contactRecord());
    add("contact payload record with a picture", contactRecord(300));
    return all;
}

}  // namespace plisttest
