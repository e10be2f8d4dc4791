// The binary property-list reader against malformed and hostile input: each is refused with an
// error that names the fault, and none crashes, hangs or allocates without bound (the asan preset
// runs these too).
#include <gtest/gtest.h>

#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/PlistTestSupport.h"

using namespace plisttest;

namespace {

// Encodes the sample contact with the library's own writer, so the tests have a realistic
// well-formed file to damage or to read under tighter limits. A failed encoding gives an empty
// vector, and the writer's error text is dropped.
Bytes validContact() {
    std::string error;
    auto data = NSPropertyListSerialization::dataFromPropertyList(
        contactRecord(), NSPropertyListFormat::Binary, &error);
    return data ? data->vector() : Bytes{};
}

// Takes the list by value because setTrailerField edits in place: the caller's trueOnly stays
// intact and can be reused for the next case.
Bytes withTrailerField(Bytes plist, TrailerField field, uint64_t value) {
    setTrailerField(plist, field, value);
    return plist;
}

// One true, its offset entry replaced.
Bytes trueAtOffset(uint8_t offset) {
    // The layout is 8 header bytes, the marker 0x09 at byte 8, then a one-byte offset table at
    // byte 9 whose entry is normally 8. Overwriting that byte moves the object without touching
    // the trailer.
    Bytes plist = assemble({{0x09}}, 1);
    plist[9] = offset;  // the offset table follows the header (8) and the object (1)
    return plist;
}

// A long text and two arrays of 255 references each to the one before: about 4.5 KB that would
// become 65,025 copies of a 4,000-byte text.
Bytes textBomb() {
    // 0x5F marks ASCII text whose length follows as an integer object: 0x11 announces two bytes,
    // and 0x0FA0 is 4000.
    Bytes text = {0x5F, 0x11, 0x0F, 0xA0};
    text.insert(text.end(), 4000, 'a');
    // 0xAF is an array with its count in a following integer, here the one byte 0xFF, so 255
    // one-byte references must follow.
    Bytes first = {0xAF, 0x10, 0xFF}, second = {0xAF, 0x10, 0xFF};
    first.insert(first.end(), 255, 0);
    second.insert(second.end(), 255, 1);
    // The second array starts at byte 8 + 4004 + 258 = 4270, so offsets need two bytes. Object 2
    // is the top: it leads to object 1 255 times, and each of those to the text 255 times.
    return assemble({text, first, second}, 1, 2, 2);
}

// Cuts bytes off the end, so the last 32 bytes no longer line up with the trailer's fields. The
// drop must not exceed the size, since the subtraction is unsigned.
Bytes truncated(Bytes plist, size_t drop) {
    plist.resize(plist.size() - drop);
    return plist;
}

}  // namespace

TEST(PropertyListHostileInput, EachIsRefusedWithItsReason) {
    // A 42-byte file: header 8, object 1, offset table 1, trailer 32. The trailer cases each
    // change one field of it. An object count of 3, for example, claims table bytes 9 to 11, while
    // the trailer starts at byte 10.
    const Bytes trueOnly = assemble({{0x09}}, 1);
    // Forty objects: 2 bytes for the integer and 39 * 3 for the arrays make 119, plus header 8,
    // offset table 40 and trailer 32, which is 199 bytes.
    const Bytes bomb = expansionBomb(39);
    ASSERT_LE(bomb.size(), 200u) << "the bomb is meant to be tiny";
    struct Case {
        const char* why;
        Bytes bytes;
        const char* error;
    } cases[] = {
        // Header and trailer.
        {"no bytes", {}, "not a binary property list"},
        {"text, not a property list", Bytes{'h', 'e', 'l', 'l', 'o'}, "not a binary property list"},
        {"another format version",
         concat({Bytes{'b', 'p', 'l', 'i', 's', 't', '1', '5'}, Bytes(40, 0)}),
         "version \"15\" is not supported"},
        {"header and part of a trailer",
         concat({Bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0'}, Bytes(20, 0)}), "truncated"},
        {"last bytes of the trailer cut off", truncated(validContact(), 5), "trailer is damaged"},
        {"offset size 3", withTrailerField(trueOnly, TrailerField::OffsetSize, 3), "offset size 3"},
        {"reference size 0", withTrailerField(trueOnly, TrailerField::RefSize, 0),
         "reference size 0"},
        {"no objects", withTrailerField(trueOnly, TrailerField::ObjectCount, 0), "no objects"},
        {"a huge declared object count",
         withTrailerField(trueOnly, TrailerField::ObjectCount, uint64_t{1} << 62),
         "more than the limit"},
        {"more objects than the offset table holds",
         withTrailerField(trueOnly, TrailerField::ObjectCount, 3), "runs into the trailer"},
        {"top object out of range", withTrailerField(trueOnly, TrailerField::Top, 7),
         "top object 7"},
        {"offset table past the end of the file",
         withTrailerField(trueOnly, TrailerField::TableOffset, 1000000), "lies outside the file"},
        {"offset table inside the header", withTrailerField(trueOnly, TrailerField::TableOffset, 4),
         "lies outside the file"},
        // Offsets and references.
        {"object offset past the end", trueAtOffset(200), "lies outside the object area"},
        {"object offset into the header", trueAtOffset(3), "lies outside the object area"},
        {"object offset into the offset table", trueAtOffset(9), "lies outside the object area"},
        {"reference to an object that does not exist", assemble({{0xA1, 0x05}}, 1),
         "refers to object 5, which does not exist"},
        {"an array that holds itself", assemble({{0xA1, 0x00}}, 1), "cycle"},
        {"a cycle through a dictionary", assemble({{0xD1, 1, 2}, {0x51, 'k'}, {0xA1, 0x00}}, 1),
         "cycle"},
        // Counts and sizes.
        {"a huge declared array count",
         assemble({{0xAF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, 1),
         "run past the object area"},
        {"a huge declared dictionary count",
         assemble({{0xDF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, 1),
         "run past the object area"},
        {"a huge declared data length",
         assemble({{0x4F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, 1),
         "runs past the object area"},
        {"a huge declared UTF-16 length",
         assemble({{0x6F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, 1),
         "runs past the object area"},
        {"a negative count", assemble({{0x4F, 0x13, 0xFF, 0, 0, 0, 0, 0, 0, 0x01}}, 1),
         "count is negative"},
        {"a count that is not an integer", assemble({{0x5F, 0x51, 'a'}}, 1),
         "count is not an integer"},
        {"a count cut off", assemble({{0x5F, 0x12, 0x00}}, 1), "count is cut off"},
        {"a text longer than what follows", assemble({{0x55, 'a', 'b'}}, 1), "runs past"},
        {"an 8-byte integer cut off", assemble({{0x13, 0x00, 0x01}}, 1), "runs past"},
        // Nesting and expansion.
        {"arrays nested 100,000 deep", nestedArrays(100000), "nesting is deeper than 512 levels"},
        {"a shared array reached deeper than the limit",
         // The top holds a chain of 200 arrays (from object 400), checked first, and a chain of
         // 399 that ends in that same chain: 599 deep, found without walking it again.
         [] {
             // Objects 0 to 598 each hold the next one, 599 is empty and 600 is the top. Neither
             // the 200 arrays from object 400 nor the 399 before them pass 512 alone; only their
             // sum does, so a depth remembered for a shared array has to be added to the depth at
             // which it is reached.
             std::vector<Bytes> objects;
             for (int i = 0; i < 599; ++i) {
                 // References take two bytes, high byte first, because the indices go past 255:
                 // object 399 holds 0x01 0x90, which is 400.
                 objects.push_back(
                     {0xA1, static_cast<uint8_t>((i + 1) >> 8), static_cast<uint8_t>(i + 1)});
             }
             // Object 599 ends the chain. Without it the top would become object 599, and object
             // 598 would refer back to it, making a cycle instead of deep nesting.
             objects.push_back({0xA0});
             Bytes top = {0xA2, 0x01, 0x90, 0x00, 0x01};  // refs 400 (a chain of 200) and 1
             objects.push_back(top);
             // Two-byte references match the ones written above, two-byte offsets are needed
             // because the top starts at byte 1806, and 600 is the index of the array pushed last.
             return assemble(objects, 2, 2, 600);
         }(),
         "nesting is deeper than 512 levels"},
        {"a 199-byte expansion bomb: 2^39 values", bomb, "expands to more than"},
        {"a text expansion bomb", textBomb(), "bytes of text"},
        // Text.
        {"an ASCII string with a byte above 0x7F", assemble({{0x52, 'a', 0xE9}}, 1),
         "ASCII string with a byte above 0x7F"},
        {"a lone high surrogate", assemble({{0x61, 0xD8, 0x00}}, 1), "lone surrogate"},
        {"a high surrogate followed by a letter", assemble({{0x62, 0xD8, 0x3D, 0x00, 0x41}}, 1),
         "lone surrogate"},
        {"a lone low surrogate", assemble({{0x62, 0xDC, 0x00, 0x00, 0x41}}, 1), "lone surrogate"},
        // Types this platform does not have in property lists.
        {"a set", assemble({{0xC1, 0x01}, {0x09}}, 1), "is a set"},
        {"an ordered set", assemble({{0xB0}}, 1), "is a set"},
        {"a UID", assemble({{0x80, 0x01}}, 1), "is a UID"},
        {"a null object", assemble({{0x00}}, 1), "is a null"},
        {"a fill byte", assemble({{0x0F}}, 1), "unknown marker 0x0F"},
        {"a UTF-8 string marker", assemble({{0x71, 'a'}}, 1), "unknown marker 0x71"},
        {"a date marker of the wrong size", assemble({{0x32, 0, 0, 0, 0}}, 1),
         "unknown marker 0x32"},
        {"an integer key", assemble({{0xD1, 1, 2}, {0x10, 1}, {0x09}}, 1),
         "has a key that is not text"},
        {"a data key", assemble({{0xD1, 1, 2}, {0x41, 'k'}, {0x09}}, 1),
         "has a key that is not text"},
        {"2^64 in 16 bytes", assemble({concat({{0x14}, Bytes(7, 0), {0x01}, Bytes(8, 0)})}, 1),
         "beyond the 64-bit range"},
        {"2^63 in 16 bytes: positive, beyond int64",
         assemble({concat({{0x14}, Bytes(8, 0), {0x80}, Bytes(7, 0)})}, 1),
         "beyond the 64-bit range"},
        {"an integer of 32 bytes", assemble({concat({{0x15}, Bytes(32, 0)})}, 1),
         "integer of 32 bytes"},
        {"a real of 2 bytes", assemble({{0x21, 0, 0}}, 1), "real of 2 bytes"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that a message left by one case cannot satisfy the next.
        std::string error;
        // The empty braces ask for the default limits, which the depth and expansion cases rely
        // on.
        const Value v =
            NSPropertyListSerialization::propertyListFromData(NSData(c.bytes), {}, &error);
        // A refusal shows as a null value. EXPECT rather than ASSERT lets the remaining cases run
        // after one fails.
        EXPECT_TRUE(v.isNull()) << c.why;
        // Matches only a fragment, so the wording around it may change, but the refusal must still
        // be for the intended reason.
        EXPECT_NE(error.find(c.error), std::string::npos)
            << c.why << ": expected \"" << c.error << "\", got \"" << error << "\"";
    }
}

// Reads one valid contact under different limits. Each refusing row lowers a single limit and
// leaves the others at their defaults, so the expected message shows that this limit was the one
// applied.
TEST(PropertyListHostileInput, LimitsAreTheCallers) {
    const Bytes contact = validContact();
    struct Case {
        const char* why;
        NSPropertyListSerialization::Limits limits;
        const char* error;  // nullptr: read
    } cases[] = {
        {"the defaults", {}, nullptr},
        {"fewer bytes than the contact has", {.maxBytes = contact.size() - 1}, "bytes, more than"},
        {"fewer objects", {.maxObjects = 10}, "objects, more than the limit of 10"},
        {"shallower nesting: the contact nests 3 deep",
         {.maxDepth = 2},
         "nesting is deeper than 2"},
        {"fewer values", {.maxExpandedObjects = 50}, "expands to more than 50 values"},
        {"less text", {.maxExpandedTextBytes = 100}, "more than 100 bytes of text"},
    };
    for (const auto& c : cases) {
        std::string error;
        const Value v =
            NSPropertyListSerialization::propertyListFromData(NSData(contact), c.limits, &error);
        if (!c.error) {
            // Under the defaults the contact must survive writing and reading unchanged, which
            // also shows that the refusals in the other rows come from the limits and not from the
            // file.
            EXPECT_EQ(v, contactRecord()) << c.why << ": " << error;
        } else {
            EXPECT_TRUE(v.isNull()) << c.why;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.why << ": " << error;
        }
    }
}

// ASCII text is checked a word at a time with overlapping tails: a byte above 0x7F must be found
// wherever it sits, in text of every length around the word sizes.
TEST(PropertyListHostileInput, AHighByteAnywhereInAsciiTextIsFound) {
    for (uint8_t length = 1; length <= 20; ++length) {
        // The low half of the marker holds lengths up to 14, and 0xF means that the length
        // follows. Length 14 gives 0x5E; length 15 gives 0x5F 0x10 0x0F.
        Bytes text = {static_cast<uint8_t>(0x50 | (length < 15 ? length : 0xF))};
        if (length >= 15)
            text.insert(text.end(), {0x10, length});
        // Taken before the letters are added, so it is the index of the first letter: 1 for short
        // texts, 3 when a separate count is present.
        const size_t first = text.size();
        text.insert(text.end(), length, 'a');
        std::string error;
        // The unmodified text must be accepted first; otherwise the refusals below could come from
        // a wrongly built marker or count.
        EXPECT_TRUE(NSPropertyListSerialization::propertyListFromData(NSData(assemble({text}, 1)),
                                                                      {}, &error)
                        .hasValue())
            << "plain ASCII of " << int(length) << " bytes: " << error;
        for (uint8_t at = 0; at < length; ++at) {
            // A fresh copy for each position keeps exactly one high byte in the text, so an
            // earlier one cannot hide a position that the check misses.
            Bytes bad = text;
            bad[first + at] = 0xC3;
            // The string is shared by all positions of this length, so a message left from the
            // previous one could otherwise satisfy the search below.
            error.clear();
            const Value v = NSPropertyListSerialization::propertyListFromData(
                NSData(assemble({bad}, 1)), {}, &error);
            // The casts make the stream print numbers; a uint8_t would come out as a character.
            EXPECT_TRUE(v.isNull()) << "length " << int(length) << ", high byte at " << int(at);
            EXPECT_NE(error.find("above 0x7F"), std::string::npos) << error;
        }
    }
}
