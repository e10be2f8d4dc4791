/*
 * Checks the Base64 encoder and decoder and the prefix tests on NSData. Encoded text is compared
 * with fixed vectors and with referenceEncode, a slow and simple second encoder, and is then
 * decoded to get the first bytes back. Further tables fix where line breaks fall and what the
 * decoder does with blanks, padding, cut-off groups and non-ASCII text. Random input comes from
 * fixed seeds, so a failure repeats on the next run.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Classes/NSData-Base64.h"

namespace {

NSData bytesOf(std::string_view text) {
    return NSData::fromString(text);
}

std::string textOf(const NSData& data) {
    return std::string(data.stringView());
}

// A bit-at-a-time encoder written straight from RFC 4648, to check the table-driven one against.
std::string referenceEncode(const std::vector<uint8_t>& bytes) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Used characters are never cleared from bits: they move up and out, and the mask with 63
    // hides them. For "f" (0x66) the loop writes 0x66 >> 2 = 25, "Z", and two bits stay. These are
    // shifted up by four to give 32, "g", and padding makes "Zg==".
    uint32_t bits = 0;
    int count = 0;
    for (uint8_t b : bytes) {
        bits = (bits << 8) | b;
        count += 8;
        // Between bytes 0, 2 or 4 bits are left over, so a byte completes one character, or two
        // when four bits were waiting (4 + 8 = 12).
        while (count >= 6) {
            out += alphabet[(bits >> (count - 6)) & 63];
            count -= 6;
        }
    }
    if (count > 0)
        out += alphabet[(bits << (6 - count)) & 63];
    while (out.size() % 4)
        out += '=';
    return out;
}

std::vector<uint8_t> randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}

}  // namespace

TEST(Base64, Rfc4648TestVectorsBothWays) {
    struct Case {
        const char* bytes;
        const char* text;
    } cases[] = {
        // RFC 4648 section 10.
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64Encoding(bytesOf(c.bytes)), c.text) << c.bytes;
        EXPECT_EQ(textOf(dataWithBase64EncodedString(c.text)), c.bytes) << c.text;
        EXPECT_EQ(textOf(initWithBase64EncodedString(c.text)), c.bytes) << c.text;
    }
    // Every 6-bit value, in both directions: 0x00 0x10 0x83 ... spells the whole alphabet.
    std::vector<uint8_t> all;
    for (int i = 0; i < 64; i += 4) {
        // Packs four neighbouring values into 24 bits. For i = 0 the values 0, 1, 2, 3 give
        // 0x001083, the bytes 0x00 0x10 0x83. Sixteen rounds make 48 bytes, which encode to the 64
        // characters without padding.
        const uint32_t n = (i << 18) | ((i + 1) << 12) | ((i + 2) << 6) | (i + 3);
        all.insert(all.end(), {uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    }
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    EXPECT_EQ(base64Encoding(NSData(all)), alphabet);
    EXPECT_EQ(dataWithBase64EncodedString(alphabet).vector(), all);
}

TEST(Base64, AgreesWithAReferenceEncoderAndRoundTripsAtEveryLength) {
    // Lengths around the encoder's four-group rounds and the decoder's eight-character rounds.
    for (size_t n = 0; n < 200; ++n) {
        // The length is also the seed, so lengths get different bytes, yet a failure at length n
        // can be repeated from n alone.
        const auto bytes = randomBytes(n, static_cast<unsigned>(n));
        const std::string text = base64Encoding(NSData(bytes));
        ASSERT_EQ(text, referenceEncode(bytes)) << "length " << n;
        ASSERT_EQ(dataWithBase64EncodedString(text).vector(), bytes) << "length " << n;
        // The same bytes once more with line breaks in the text, which the decoder has to skip.
        const std::string lines = base64EncodingWithLineLength(NSData(bytes), 76);
        ASSERT_EQ(dataWithBase64EncodedString(lines).vector(), bytes) << "lines, length " << n;
    }
}

TEST(Base64, LineBreaksFollowTheGroupThatFillsTheLine) {
    // A break comes after the group that brings the line to lineLength or beyond, so groups are
    // never split and a length of 6 acts like 8. Nine bytes make 12 characters: 8 and a break,
    // then 4, which stay short of 6 and get no break.
    struct Case {
        size_t bytes;
        unsigned lineLength;
        std::vector<size_t> lines;  // characters per line; a trailing "\n" after each listed
        bool endsWithBreak;
        const char* why;
    } cases[] = {
        {57, 76, {76}, true, "57 bytes are exactly one 76-character line, then a line break"},
        {58, 76, {76, 4}, false, "one more byte starts a second line, left open"},
        {114, 76, {76, 76}, true, "two full lines"},
        {6, 1, {4, 4}, true, "a line length under a group breaks after every group"},
        {9, 6, {8, 4}, false, "6 is reached only by the second group: lines of 8"},
        {9, 8, {8, 4}, false, "8 is reached exactly by the second group"},
        {3, 4, {4}, true, "the last group too ends its line"},
        {1, 4, {4}, true, "a padded last group counts as a group"},
        {100, 0, {136}, false, "line length 0 makes no breaks"},
        {0, 76, {}, false, "an empty buffer gives the empty text"},
    };
    for (const auto& c : cases) {
        const auto bytes = randomBytes(c.bytes, 7);
        const std::string text = base64EncodingWithLineLength(NSData(bytes), c.lineLength);
        std::string expected;
        const std::string flat = referenceEncode(bytes);
        size_t at = 0;
        // Cuts the unbroken reference text into the listed lines. A break follows each line but
        // the last, and the last one too if endsWithBreak is set.
        for (size_t i = 0; i < c.lines.size(); ++i) {
            expected += flat.substr(at, c.lines[i]);
            at += c.lines[i];
            if (i + 1 < c.lines.size() || c.endsWithBreak)
                expected += '\n';
        }
        EXPECT_EQ(text, expected) << c.why;
    }
}

TEST(Base64, ReadingSkipsStopsAndDrops) {
    // Six bits are pending per character and only a whole group or the first "=" turns them into
    // bytes. In "Zm9vY=" the lone "Y" is 24, and 24 << 2 = 96 is the backquote; without the "=" it
    // is dropped. A non-ASCII character anywhere empties the result, even behind the padding.
    struct Case {
        std::optional<std::string_view> text;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"Zm9v\nYmFy", "foobar", "a line break between groups is skipped"},
        {" Z m 9 v\tY\r\nm F y ", "foobar", "blanks inside groups are skipped"},
        {"Zm9v*Ym-Fy.", "foobar", "other punctuation is skipped"},
        {"Zm9vYg==", "foob", "two pending values give one byte"},
        {"Zm9vYmE=", "fooba", "three pending values give two bytes"},
        {"Zm9vYg==Zm9v", "foob", "everything after the first = is ignored"},
        {"Zm9v=Zm9v", "foo", "= with nothing pending ends without a byte"},
        {"Zm9vYg", "foo", "an incomplete final group without = is dropped"},
        {"Zm9vY", "foo", "a single pending value without = is dropped"},
        {"Zm9vY=", "foo`", "= after a single value makes one byte from it (low bits zero)"},
        {"====", "", "only padding"},
        {"", "", "the empty text"},
        {std::nullopt, "", "no text"},
        {"Zm9v\xC3\xA9", "", "a non-ASCII character empties the result"},
        {"Zm9vYg==\xC3\xA9", "", "also after the first ="},
        {"\x80Zm9v", "", "also a lone high byte at the start"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textOf(dataWithBase64EncodedString(c.text)), c.bytes) << c.why;
    }
}

TEST(Base64, ReadingLongTextsWithNoiseAnywhere) {
    // The decoder takes whole groups at a time until something else turns up; noise at every
    // offset checks that it falls back and picks up again correctly.
    const auto bytes = randomBytes(3000, 11);
    const std::string clean = base64Encoding(NSData(bytes));
    for (size_t at = 0; at < 40; ++at) {
        std::string noisy = clean;
        // The step exceeds the one or two characters put in, so the loop gets ahead of the growing
        // text and ends. For at = 0 breaks go in before characters 0, 35 and 70 of the clean text,
        // which are different places within a group.
        for (size_t i = at; i < noisy.size(); i += 37 + at)
            noisy.insert(i, at % 2 ? " " : "\r\n");
        ASSERT_EQ(dataWithBase64EncodedString(noisy).vector(), bytes) << "noise from " << at;
    }
}

TEST(Base64, PrefixTests) {
    const NSData data = bytesOf("bplist00abc");
    const NSData empty;
    const NSData same = bytesOf("bplist00abc");
    const NSData start = bytesOf("bplist");
    const NSData longer = bytesOf("bplist00abcd");
    const NSData other = bytesOf("bplisT");
    struct Case {
        // A pointer, so that "no prefix" can stand in the table as nullptr beside an empty buffer.
        const NSData* prefix;
        bool answer;
        const char* why;
    } cases[] = {
        {&start, true, "a true prefix"},     {&same, true, "the whole buffer"},
        {&other, false, "a differing byte"}, {&longer, false, "longer than the buffer"},
        {&empty, false, "an empty prefix"},  {nullptr, false, "no prefix"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hasPrefix(data, c.prefix), c.answer) << c.why;
        // The byte version needs a buffer to take its pointer and length from; its own null case
        // is checked after the loop.
        if (c.prefix) {
            EXPECT_EQ(hasPrefixBytes(data, c.prefix->bytes(), c.prefix->length()), c.answer)
                << c.why;
        }
    }
    EXPECT_FALSE(hasPrefixBytes(data, nullptr, 3)) << "no bytes";
    // An empty prefix counts as no match, unlike in std::string_view::starts_with, where it
    // matches everything. Callers must not expect the standard behaviour.
    EXPECT_FALSE(hasPrefixBytes(data, "bp", 0)) << "length 0";
    EXPECT_FALSE(hasPrefix(empty, &start)) << "an empty buffer has no prefix";
}
