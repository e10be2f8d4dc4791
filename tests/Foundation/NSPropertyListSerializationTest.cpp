/*
 * Tests the binary property-list writer and reader together and apart: values are written and read
 * back, written bytes are compared with layouts worked out by hand and with a golden file, and
 * hand-assembled lists are given to the reader alone. Small helpers wrap the two calls and pick
 * sizes and counts out of the trailer, so a test can check how something was stored and not just
 * that it comes back. Cases sit in tables whose "why" text names the one that failed.
 */
#include "Foundation/NSPropertyListSerialization.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "Foundation/MultiValue.h"
#include "Foundation/PlistTestSupport.h"

using namespace plisttest;
using A = Value::Array;
using D = Value::Dictionary;

namespace {

// A refused write is recorded as a test failure with its message, and the caller goes on with
// empty bytes.
Bytes write(const Value& v) {
    std::string error;
    auto data =
        NSPropertyListSerialization::dataFromPropertyList(v, NSPropertyListFormat::Binary, &error);
    EXPECT_TRUE(data) << error;
    return data ? data->vector() : Bytes{};
}

// Failure shows as a null Value; a caller that wants the reason passes error, otherwise it is
// dropped.
Value read(const Bytes& bytes, std::string* error = nullptr) {
    std::string ignored;
    return NSPropertyListSerialization::propertyListFromData(NSData(bytes), {},
                                                             error ? error : &ignored);
}

const Bytes kHeader = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};

// The integers take indexes 0 to count - 1, so the null sits at index count: "/300" for 300.
Value manyThenNull(int count) {
    A values;
    for (int i = 0; i < count; ++i)
        values.emplace_back(i);
    values.emplace_back(Value());
    return values;
}

// Counts arrays, not levels below the top: nested(1) is an empty array, nested(3) is [[[]]]. v
// must be a Value for A{v} to wrap it; a plain A in its place would be copied and the depth would
// not grow.
Value nested(size_t depth) {
    Value v = A{};
    for (size_t i = 1; i < depth; ++i)
        v = A{v};
    return v;
}

// The trailer is the last 32 bytes, so size - 26 is its byte 6. This and the two helpers below
// need bytes that hold a whole trailer, since the subtraction is unsigned.
unsigned trailerOffsetSize(const Bytes& b) {
    return b[b.size() - 26];
}
unsigned trailerRefSize(const Bytes& b) {
    return b[b.size() - 25];
}
// Reads trailer bytes 8 to 15, most significant first: ending in 0x01 0x2D they give 1 * 256 + 45
// = 301.
uint64_t trailerObjectCount(const Bytes& b) {
    uint64_t n = 0;
    for (size_t i = b.size() - 24; i < b.size() - 16; ++i)
        n = n << 8 | b[i];
    return n;
}

}  // namespace

// Three comparisons, each stricter about something: == on the value, the canonical text for the
// bits of reals and dates, and a second write for the stored form.
TEST(PropertyListRoundTrip, EveryKindComesBackEqual) {
    for (const auto& s : samples()) {
        const Bytes bytes = write(s.value);
        std::string error;
        const Value back = read(bytes, &error);
        EXPECT_TRUE(back.hasValue()) << s.why << ": " << error;
        EXPECT_EQ(back, s.value) << s.why;
        // Bits, not just ==: -0.0 == 0.0, and the sign must survive.
        EXPECT_EQ(canonical(back), canonical(s.value)) << s.why;
        EXPECT_EQ(write(back), bytes) << s.why << ": writing what was read gives the same bytes";
    }
}

// A NaN is unequal even to itself, so only its bits can be compared. The low 0x123 would be lost
// if either side replaced it with a standard NaN.
TEST(PropertyListRoundTrip, NotANumberKeepsItsBits) {
    const double nan = std::bit_cast<double>(uint64_t{0x7FF8000000000123});
    const Value back = read(write(A{nan}));
    // Stops the test here on a failed read, before the null pointer would be dereferenced below.
    ASSERT_NE(back.asArray(), nullptr);
    EXPECT_EQ(std::bit_cast<uint64_t>(*(*back.asArray())[0].asReal()), 0x7FF8000000000123u);
}

TEST(PropertyListWriter, BytesMatchHandComputedLayouts) {
    // Each object is laid out by hand from the format: marker nibbles, big-endian payloads,
    // one-byte offsets from the start of the file, and the trailer.
    struct Case {
        const char* why;
        Value value;
        // In the shared-text dictionary the header takes 8 bytes and the dictionary 5 (marker, two
        // key references, two value references), so "a" starts at 0x0D, "b" at 0x0F and the
        // integer at 0x11. The table follows at 0x13. References 1, 2 are the keys and 3, 1 the
        // values, so "b" points back to the text object of key "a".
        Bytes objects, offsets, trailer;
    } cases[] = {
        {"true is the marker 0x09", Value::fromBool(true), {0x09}, {0x08}, trailer(1, 1, 1, 0, 9)},
        {"256 needs two bytes", 256, {0x11, 0x01, 0x00}, {0x08}, trailer(1, 1, 1, 0, 11)},
        {"-1 is 8 bytes of two's complement",
         -1,
         {0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {0x08},
         trailer(1, 1, 1, 0, 17)},
        {"2^32 needs eight bytes",
         int64_t{1} << 32,
         {0x13, 0, 0, 0, 0x01, 0, 0, 0, 0},
         {0x08},
         trailer(1, 1, 1, 0, 17)},
        {"1.5 as an 8-byte real",
         1.5,
         {0x23, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0},
         {0x08},
         trailer(1, 1, 1, 0, 17)},
        {"half a second after the reference date",
         NSDate{0.5},
         {0x33, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0},
         {0x08},
         trailer(1, 1, 1, 0, 17)},
        {"e-acute as one UTF-16 unit", "é", {0x61, 0x00, 0xE9}, {0x08}, trailer(1, 1, 1, 0, 11)},
        {"U+1F600 as a surrogate pair",
         "😀",
         {0x62, 0xD8, 0x3D, 0xDE, 0x00},
         {0x08},
         trailer(1, 1, 1, 0, 13)},
        {"15 letters: marker 0x5F then the count as the integer 0x10 0x0F",
         "abcdefghijklmno",
         concat({{0x5F, 0x10, 0x0F},
                 Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o'}}),
         {0x08},
         trailer(1, 1, 1, 0, 26)},
        {"three bytes of data",
         NSData::fromString("abc"),
         {0x43, 'a', 'b', 'c'},
         {0x08},
         trailer(1, 1, 1, 0, 12)},
        {"empty dictionary", D{}, {0xD0}, {0x08}, trailer(1, 1, 1, 0, 9)},
        {"dictionary: keys, then values; the text \"a\" shared by a key and a value",
         D{{"a", 1}, {"b", "a"}},
         {0xD2, 0x01, 0x02, 0x03, 0x01, 0x51, 'a', 0x51, 'b', 0x10, 0x01},
         {0x08, 0x0D, 0x0F, 0x11},
         trailer(1, 1, 4, 0, 0x13)},
        {"equal containers are not shared",
         A{A{}, A{}},
         {0xA2, 0x01, 0x02, 0xA0, 0xA0},
         {0x08, 0x0B, 0x0C},
         trailer(1, 1, 3, 0, 0x0D)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(write(c.value), concat({kHeader, c.objects, c.offsets, c.trailer})) << c.why;
    }
}

TEST(PropertyListWriter, SizesGrowOnlyAtTheirBoundaries) {
    // The integers all differ, so none is shared and n of them make n + 1 objects with the array.
    auto integers = [](int n) {
        A a;
        for (int i = 0; i < n; ++i)
            a.emplace_back(1000 + i);
        return Value(a);
    };
    // [data, 1]: the array takes 3 bytes at offset 8, the data 3 + n bytes from 11, so the
    // integer, the last object, starts at 14 + n.
    auto integerAfterData = [](size_t n) { return Value(A{NSData(Bytes(n, 0)), 1}); };
    struct Case {
        const char* why;
        Value value;
        // refSize follows from the highest object index, offsetSize from where the last object
        // starts. With data of 241 bytes that is 14 + 241 = 255, with 242 it is 256. The 3 bytes
        // before the data hold for lengths 15 to 255: a shorter count fits in the marker, a longer
        // one needs two bytes.
        unsigned refSize, offsetSize;
    } cases[] = {
        {"255 objects: references up to 254", integers(254), 1, 2},
        {"256 objects: references up to 255 still fit a byte", integers(255), 1, 2},
        {"257 objects: reference 256 needs two bytes", integers(256), 2, 2},
        {"last object at offset 255: offsets fit a byte, though the table starts at 257",
         integerAfterData(241), 1, 1},
        {"last object at offset 256", integerAfterData(242), 1, 2},
    };
    for (const auto& c : cases) {
        const Bytes bytes = write(c.value);
        EXPECT_EQ(trailerRefSize(bytes), c.refSize) << c.why;
        EXPECT_EQ(trailerOffsetSize(bytes), c.offsetSize) << c.why;
        EXPECT_EQ(read(bytes), c.value) << c.why;
    }
}

// Long data is copied straight into the finished file rather than through the writer's buffer:
// the offsets after it, the offset table and the references must come out as if it had not been.
TEST(PropertyListWriter, LongDataLandsWhereItBelongs) {
    auto data = [](size_t n, uint8_t fill) { return Value(NSData(Bytes(n, fill))); };
    // Odd indexes hold data of 601 to 899 bytes, 112,500 in all, which pushes offsets past 65535.
    // With the array there are 301 objects, too many for one-byte references.
    A wide;
    for (int i = 0; i < 300; ++i)
        wide.emplace_back(i % 2 ? data(600 + i, static_cast<uint8_t>(i)) : Value(i));
    struct Case {
        const char* why;
        Value value;
        // A lone object starts at 8 however long it is, hence 1 for the data at the top. In the
        // three-element array the integer starts at 8 + 4 + 516 + 70006 = 70534, and sizes go from
        // 2 straight to 4.
        unsigned offsetSize;  // for where the last object starts
    } cases[] = {
        {"long and short data between texts",
         D{{"a", data(600, 1)},
           {"b", "text"},
           {"c", A{data(1000, 2), data(511, 3), "x", data(512, 4), data(70000, 5)}}},
         2},
        {"long data at the top", data(100000, 6), 1},
        {"after the last long data the offsets need four bytes", A{data(512, 7), data(70000, 8), 1},
         4},
        {"long data among more objects than one-byte references tell apart", wide, 4},
    };
    for (const auto& c : cases) {
        const Bytes bytes = write(c.value);
        std::string error;
        EXPECT_EQ(read(bytes, &error), c.value) << c.why << ": " << error;
        EXPECT_EQ(trailerOffsetSize(bytes), c.offsetSize) << c.why;
        EXPECT_EQ(write(read(bytes)), bytes) << c.why;
    }
}

TEST(PropertyListWriter, EqualLeavesAreWrittenOnce) {
    struct Case {
        const char* why;
        Value value;
        // Containers count too. The last case has one array, two dictionaries, the keys "label"
        // and "value", and the texts "w", "1" and "2": 8 objects.
        uint64_t objects;
    } cases[] = {
        {"array, \"x\", 1, \"é\", 1.0: texts and numbers shared",
         A{"x", "x", 1, 1, "é", "é", 1.0, 1.0}, 5},
        {"true, 1 and 1.0 are three kinds", A{Value::fromBool(true), 1, 1.0, Value::fromBool(true)},
         4},
        {"0.0 and -0.0 differ in their bits", A{0.0, -0.0}, 3},
        {"equal data is not looked for", A{NSData::fromString("a"), NSData::fromString("a")}, 3},
        {"keys of different dictionaries shared",
         A{D{{"label", "w"}, {"value", "1"}}, D{{"label", "w"}, {"value", "2"}}}, 8},
    };
    for (const auto& c : cases) {
        const Bytes bytes = write(c.value);
        EXPECT_EQ(trailerObjectCount(bytes), c.objects) << c.why;
        EXPECT_EQ(read(bytes), c.value) << c.why;
    }
}

TEST(PropertyListWriter, ContactMatchesGoldenFile) {
    // tests/data/plist/contact.bplist was written by Python's plistlib (FMT_BINARY) from the same
    // record, contactRecord(64), through plistlib_bridge.py: our layout and sizes agree with it.
    std::ifstream in(CARDLET_TEST_DATA "/plist/contact.bplist", std::ios::binary);
    ASSERT_TRUE(in) << "missing golden file";
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Bytes golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(write(contactRecord(64)), golden);
    EXPECT_EQ(read(golden), contactRecord(64));
}

TEST(PropertyListWriter, RefusesWhatIsNotAPropertyList) {
    auto emails = std::make_shared<MultiValue>(0x101);
    emails->add("a@b.example", std::string("_$!<Work>!$_"));
    struct Case {
        const char* why;
        Value value;
        // Looked for as a part of the message, so a case without a path leaves the path unchecked.
        // Paths mix keys and indexes from 0: "/a/1/1" is key "a", its second element, and the
        // second element of that.
        const char* error;
    } cases[] = {
        {"a null", Value(), "null is not a property-list type (at the top level)"},
        {"a multi-value in a record",
         D{{"kABPersonEmailProperty", Value(std::shared_ptr<const MultiValue>(emails))}},
         "multi-value is not a property-list type (at /kABPersonEmailProperty)"},
        {"a null deep inside", D{{"a", A{1, A{2, Value()}}}},
         "null is not a property-list type (at /a/1/1)"},
        {"text that is not UTF-8", D{{"k", std::string("ok\xFF")}},
         "text is not valid UTF-8 (at /k)"},
        {"a key that is not UTF-8", D{{std::string("\xC3"), 1}}, "text is not valid UTF-8"},
        {"a surrogate written in UTF-8", "\xED\xA0\x80", "text is not valid UTF-8"},
        {"an overlong UTF-8 form", "\xC0\xAF", "text is not valid UTF-8"},
        {"a code point beyond U+10FFFF", "\xF4\x90\x80\x80", "text is not valid UTF-8"},
        {"a cut-off UTF-8 sequence", "ab\xE6\x97", "text is not valid UTF-8"},
        {"nesting deeper than the reader accepts", nested(513), "nesting is deeper than 512"},
        // Past 256 objects the writer walks again with wider references: the path is still one.
        {"a null after 300 objects", manyThenNull(300),
         "null is not a property-list type (at /300)"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so a message left by an earlier one cannot satisfy the search.
        std::string error;
        EXPECT_FALSE(NSPropertyListSerialization::dataFromPropertyList(
            c.value, NSPropertyListFormat::Binary, &error))
            << c.why;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.why << ": " << error;
    }
    std::string error;
    // The integer 1 is accepted in the binary format, so the refusal can only come from the format
    // asked for.
    EXPECT_FALSE(
        NSPropertyListSerialization::dataFromPropertyList(1, NSPropertyListFormat::XML, &error));
    EXPECT_NE(error.find("only the binary"), std::string::npos) << error;
}

// Each thread keeps one writer for all its writes: what a write (or a refused one) leaves in it
// must not show in the next, nor in another thread's.
TEST(PropertyListWriter, WritesAfterOthersAndOnOtherThreadsAreTheSame) {
    const std::vector<Sample> cases = samples();
    // The reference bytes, written on this thread in sample order; later writes are compared with
    // them.
    std::vector<Bytes> alone;
    for (const auto& c : cases)
        alone.push_back(write(c.value));

    std::string error;
    // The null comes after a key, an integer and a text, so the write is refused partway through
    // its walk.
    ASSERT_FALSE(NSPropertyListSerialization::dataFromPropertyList(
        D{{"a", A{1, "x", Value()}}}, NSPropertyListFormat::Binary, &error));
    // The test and decrement in one step let an unsigned index reach 0 without wrapping. Going
    // backwards gives each write a different predecessor from the first pass.
    for (size_t i = cases.size(); i-- > 0;)
        EXPECT_EQ(write(cases[i].value), alone[i]) << cases[i].why << ", written in reverse";

    std::vector<std::thread> threads;
    // Shared by the four threads, hence atomic; counting gives one failure at the end instead of
    // one for each differing write.
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (size_t i = 0; i < cases.size(); ++i) {
                    // Each round still visits every sample once, but from a shifted start: thread
                    // 2 in round 3 begins at 2 * 7 + 3 = 17. Threads in the same round thus tend
                    // to be writing different samples.
                    const size_t k = (i + t * 7 + round) % cases.size();
                    if (write(cases[k].value) != alone[k])
                        ++mismatches;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}

// 512 arrays are the deepest accepted; the refusal test covers 513.
TEST(PropertyListWriter, NestingAtTheLimitIsWrittenAndRead) {
    const Value deep = nested(512);
    std::string error;
    EXPECT_EQ(read(write(deep), &error), deep) << error;
}

TEST(PropertyListReader, AcceptsFormsOtherWritersUse) {
    struct Case {
        const char* why;
        // assemble takes the objects, the reference size, then the offset size (1 unless given)
        // and the top object (0 unless given). References are indexes into the object list, not
        // byte positions.
        Bytes bytes;
        // For the repeated key, {0xD2, 1, 1, 2, 3} names object 1 ("k") as both keys and objects 2
        // and 3 as values, so 2 overwrites 1. In the last case object 5, the array [9], is both
        // the value of "z" and the second element of the top array: sorting the keys must not mix
        // up which value belongs to which.
        Value expected;
    } cases[] = {
        {"a 4-byte real", assemble({{0x22, 0x3F, 0xC0, 0x00, 0x00}}, 1), 1.5},
        {"a 16-byte integer within 64 bits (-2)",
         assemble({concat({{0x14}, Bytes(15, 0xFF), {0xFE}})}, 1), -2},
        {"a 16-byte integer, small and positive",
         assemble({concat({{0x14}, Bytes(15, 0), {0x07}})}, 1), 7},
        {"a 1-byte integer is unsigned", assemble({{0x10, 0xFF}}, 1), 255},
        {"a short count written as an integer object",
         assemble({{0x5F, 0x11, 0x00, 0x02, 'h', 'i'}}, 1), "hi"},
        {"8-byte references and offsets",
         assemble({concat({{0xA1}, Bytes(7, 0), {0x01}}), {0x09}}, 8, 8), A{Value::fromBool(true)}},
        {"top object last, not first", assemble({{0x51, 'k'}, {0xA1, 0x00}}, 1, 1, 1), A{"k"}},
        {"an object no one refers to", assemble({{0x10, 0x05}, {0x70}}, 1), 5},
        {"a repeated key keeps the last value",
         assemble({{0xD2, 1, 1, 2, 3}, {0x51, 'k'}, {0x10, 1}, {0x10, 2}}, 1), D{{"k", 2}}},
        {"keys out of order", assemble({{0xD2, 1, 2, 3, 3}, {0x51, 'z'}, {0x51, 'a'}, {0x09}}, 1),
         D{{"a", Value::fromBool(true)}, {"z", Value::fromBool(true)}}},
        {"a shared array, reached twice at different depths",
         assemble({{0xA2, 1, 2}, {0xA1, 2}, {0xA1, 3}, {0x10, 9}}, 1),
         A{Value(A{Value(A{9})}), A{9}}},
        {"keys that are also values: one text object read both ways",
         assemble({{0xD2, 1, 2, 2, 1}, {0x51, 'a'}, {0x51, 'b'}}, 1), D{{"a", "b"}, {"b", "a"}}},
        {"a text read as a value first, then as a key",
         assemble({{0xA2, 1, 2}, {0x51, 'k'}, {0xD1, 1, 3}, {0x10, 1}}, 1), A{"k", D{{"k", 1}}}},
        {"a value shared out of a dictionary whose keys came out of order",
         assemble({{0xA2, 1, 5},
                   {0xD2, 2, 3, 5, 4},
                   {0x51, 'z'},
                   {0x51, 'a'},
                   {0x10, 7},
                   {0xA1, 6},
                   {0x10, 9}},
                  1),
         A{D{{"a", 7}, {"z", A{9}}}, A{9}}},
    };
    for (const auto& c : cases) {
        std::string error;
        const Value v = read(c.bytes, &error);
        EXPECT_EQ(v, c.expected) << c.why << ": " << error;
    }
}

TEST(PropertyListReader, ReportsTheFormatFound) {
    // Starts as the other format, so that Binary afterwards can only come from the call.
    NSPropertyListFormat format = NSPropertyListFormat::XML;
    std::string error;
    const Value v = NSPropertyListSerialization::propertyListFromData(
        NSData(write(D{{"k", "v"}})), NSPropertyListMutabilityOptions::Immutable, &format, &error);
    EXPECT_EQ(v, Value(D{{"k", "v"}})) << error;
    EXPECT_EQ(format, NSPropertyListFormat::Binary);

    // Set again because the successful read above changed it to Binary.
    format = NSPropertyListFormat::XML;
    const Value none = NSPropertyListSerialization::propertyListFromData(
        NSData::fromString("<?xml version=\"1.0\"?><plist/>"),
        NSPropertyListMutabilityOptions::Immutable, &format, &error);
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(format, NSPropertyListFormat::XML) << "left alone on failure";
    EXPECT_EQ(error, "not a binary property list");
}
