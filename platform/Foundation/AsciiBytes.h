#pragma once
// Whether any of n bytes is above 0x7F, that is, whether they are not all ASCII. Checked eight
// bytes at a time; the few bytes past the last whole word are covered by one more load that
// overlaps the words before, so there is no byte-by-byte tail. Kept in line: property lists
// check every text with it, and callers that ask about a fixed eight bytes get a single test.
#include <cstddef>
#include <cstdint>
#include <cstring>

[[gnu::always_inline]] inline bool hasHighBit(const uint8_t* p, size_t n) noexcept {
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    auto word = [p](size_t at) {
        uint64_t w;
        std::memcpy(&w, p + at, 8);
        return w;
    };
    if (n >= 8) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            if (word(i) & kHigh)
                return true;
        }
        // The last eight bytes, overlapping those before.
        return i < n && (word(n - 8) & kHigh);
    }
    if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        return (a | b) & 0x80808080u;
    }
    uint8_t any = 0;
    for (size_t i = 0; i < n; ++i)
        any |= p[i];
    return any & 0x80;
}
