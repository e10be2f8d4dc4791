#include "Classes/NSData-Base64.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Foundation/AsciiBytes.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12-bit value, so that one lookup writes half a group.
struct PairTable {
    std::array<char, 2 * 4096> chars{};
    constexpr PairTable() {
        for (int i = 0; i < 4096; ++i) {
            chars[2 * i] = kAlphabet[i >> 6];
            chars[2 * i + 1] = kAlphabet[i & 63];
        }
    }
};
constexpr PairTable kPairs;

// Decoding tables, one per position in a group of four: each maps a character to its 6-bit value
// already shifted into place in a 24-bit word. Anything that is not an alphabet character maps
// to a value with kNotAlphabet set, so one OR over four lookups tells whether the whole group
// can be taken at once.
constexpr uint32_t kNotAlphabet = 0x01000000;

struct DecodeTables {
    std::array<uint32_t, 256> at[4]{};
    std::array<int8_t, 256> value{};  // 0..63, or -1
    constexpr DecodeTables() {
        for (int c = 0; c < 256; ++c)
            value[c] = -1;
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
        for (int c = 0; c < 256; ++c) {
            for (int p = 0; p < 4; ++p) {
                at[p][c] =
                    value[c] < 0 ? kNotAlphabet : static_cast<uint32_t>(value[c]) << (18 - 6 * p);
            }
        }
    }
};
constexpr DecodeTables kDecode;

inline void writeGroup(char* out, uint32_t n) {
    std::memcpy(out, &kPairs.chars[2 * (n >> 12)], 2);
    std::memcpy(out + 2, &kPairs.chars[2 * (n & 0xFFF)], 2);
}

inline uint32_t load24(const uint8_t* p) {
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

inline uint64_t load64BigEndian(const uint8_t* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    return word;
}

// Two characters of a 12-bit value as one 16-bit unit in memory order.
inline uint64_t pairUnit(uint32_t twelveBits) {
    uint16_t unit;
    std::memcpy(&unit, &kPairs.chars[2 * twelveBits], 2);
    return unit;
}

// Writes the full groups of [in, in + groups * 3) to out; answers the end of what was written.
char* encodeGroups(const uint8_t* in, size_t groups, char* out) {
    // Two groups per round from one 8-byte load (of which 6 bytes are used), written as one
    // 8-byte store; the load may only run while two more bytes lie beyond the pair of groups.
    if constexpr (std::endian::native == std::endian::little) {
        while (groups >= 3) {
            const uint64_t word = load64BigEndian(in);
            const auto g0 = static_cast<uint32_t>(word >> 40) & 0xFFFFFF;
            const auto g1 = static_cast<uint32_t>(word >> 16) & 0xFFFFFF;
            const uint64_t chars = pairUnit(g0 >> 12) | (pairUnit(g0 & 0xFFF) << 16) |
                                   (pairUnit(g1 >> 12) << 32) | (pairUnit(g1 & 0xFFF) << 48);
            std::memcpy(out, &chars, 8);
            in += 6;
            out += 8;
            groups -= 2;
        }
    }
    while (groups > 0) {
        writeGroup(out, load24(in));
        in += 3;
        out += 4;
        --groups;
    }
    return out;
}

// The last one or two bytes, padded with "=".
char* encodeTail(const uint8_t* in, size_t remaining, char* out) {
    const uint32_t b0 = in[0];
    const uint32_t b1 = remaining > 1 ? in[1] : 0;
    out[0] = kAlphabet[b0 >> 2];
    out[1] = kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
    out[2] = remaining > 1 ? kAlphabet[(b1 & 0x0F) << 2] : '=';
    out[3] = '=';
    return out + 4;
}

}  // namespace

std::string base64Encoding(const NSData& data) {
    return base64EncodingWithLineLength(data, 0);
}

std::string base64EncodingWithLineLength(const NSData& data, unsigned lineLength) {
    const size_t length = data.length();
    if (length == 0)
        return {};
    const size_t groups = (length + 2) / 3;
    // A line ends after the group that brings it to lineLength characters or more.
    const size_t groupsPerLine = lineLength == 0 ? 0 : (size_t{lineLength} + 3) / 4;
    const size_t breaks = groupsPerLine == 0 ? 0 : groups / groupsPerLine;

    std::string text;
    text.resize(groups * 4 + breaks);
    char* out = text.data();
    const uint8_t* in = data.bytes();
    const size_t fullGroups = length / 3;
    const size_t tail = length % 3;

    if (groupsPerLine == 0) {
        out = encodeGroups(in, fullGroups, out);
        if (tail)
            out = encodeTail(in + fullGroups * 3, tail, out);
        return text;
    }
    size_t done = 0;
    while (done < fullGroups) {
        const size_t n = std::min(groupsPerLine, fullGroups - done);
        out = encodeGroups(in + done * 3, n, out);
        done += n;
        if (n == groupsPerLine)
            *out++ = '\n';
    }
    if (tail) {
        out = encodeTail(in + fullGroups * 3, tail, out);
        if ((fullGroups + 1) % groupsPerLine == 0)
            *out++ = '\n';
    }
    return text;
}

NSData dataWithBase64EncodedString(std::optional<std::string_view> text) {
    if (!text || text->empty())
        return NSData();
    const auto* in = reinterpret_cast<const unsigned char*>(text->data());
    const size_t length = text->size();

    // Room for every character being an alphabet character, plus slack for whole-word stores.
    std::vector<uint8_t> bytes(length / 4 * 3 + 8);
    uint8_t* out = bytes.data();

    uint8_t pending[4];
    int count = 0;
    size_t i = 0;
    while (i < length) {
        // Whole groups of four alphabet characters at a time while nothing is pending.
        if (count == 0) {
            while (i + 8 <= length) {
                const uint32_t a = kDecode.at[0][in[i]] | kDecode.at[1][in[i + 1]] |
                                   kDecode.at[2][in[i + 2]] | kDecode.at[3][in[i + 3]];
                const uint32_t b = kDecode.at[0][in[i + 4]] | kDecode.at[1][in[i + 5]] |
                                   kDecode.at[2][in[i + 6]] | kDecode.at[3][in[i + 7]];
                if ((a | b) & kNotAlphabet)
                    break;
                out[0] = static_cast<uint8_t>(a >> 16);
                out[1] = static_cast<uint8_t>(a >> 8);
                out[2] = static_cast<uint8_t>(a);
                out[3] = static_cast<uint8_t>(b >> 16);
                out[4] = static_cast<uint8_t>(b >> 8);
                out[5] = static_cast<uint8_t>(b);
                out += 6;
                i += 8;
            }
            if (i >= length)
                break;
        }
        const unsigned char c = in[i++];
        const int8_t v = kDecode.value[c];
        if (v >= 0) {
            pending[count++] = static_cast<uint8_t>(v);
            if (count == 4) {
                out[0] = static_cast<uint8_t>((pending[0] << 2) | (pending[1] >> 4));
                out[1] = static_cast<uint8_t>((pending[1] << 4) | (pending[2] >> 2));
                out[2] = static_cast<uint8_t>((pending[2] << 6) | pending[3]);
                out += 3;
                count = 0;
            }
            continue;
        }
        if (c & 0x80)
            return NSData();
        if (c != '=')
            continue;  // blanks, line breaks and other punctuation are skipped

        // "=" ends the text: keep what the pending values make up.
        if (count >= 1) {
            // With a single pending value the low two bits come from no input; they are zero.
            *out++ = static_cast<uint8_t>((pending[0] << 2) | (count >= 2 ? pending[1] >> 4 : 0));
        }
        if (count == 3)
            *out++ = static_cast<uint8_t>((pending[1] << 4) | (pending[2] >> 2));
        count = 0;
        if (hasHighBit(in + i, length - i))
            return NSData();
        break;
    }
    // Without "=", an incomplete final group is dropped.
    bytes.resize(static_cast<size_t>(out - bytes.data()));
    return NSData(std::move(bytes));
}

NSData initWithBase64EncodedString(std::optional<std::string_view> text) {
    return dataWithBase64EncodedString(text);
}

bool hasPrefix(const NSData& data, const NSData* prefix) {
    if (!prefix || prefix->empty() || prefix->length() > data.length())
        return false;
    return std::memcmp(data.bytes(), prefix->bytes(), prefix->length()) == 0;
}

bool hasPrefixBytes(const NSData& data, const void* bytes, unsigned length) {
    if (!bytes || length == 0 || length > data.length())
        return false;
    return std::memcmp(data.bytes(), bytes, length) == 0;
}
