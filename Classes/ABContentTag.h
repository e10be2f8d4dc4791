#pragma once
// A tag of a stored card's bytes, for telling whether the card changed since it was read: FNV-1a
// over the bytes, with their length. Header-only, so that the EDS module, which links no Cardlet
// code, tags cards the same way.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

inline std::string ABContentTag(std::string_view bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char tag[48];
    std::snprintf(tag, sizeof tag, "%016llx-%zu", static_cast<unsigned long long>(hash),
                  bytes.size());
    return tag;
}
