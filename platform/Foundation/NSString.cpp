/*
 * Escapes text for URLs byte by byte, using a table built at compile time of the characters that
 * stay as they are.
 */
#include "Foundation/NSString.h"

#include <array>

namespace {

constexpr std::array<bool, 256> makeUnreserved() {
    std::array<bool, 256> keep{};
    for (int c = 'A'; c <= 'Z'; ++c)
        keep[c] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        keep[c] = true;
    for (int c = '0'; c <= '9'; ++c)
        keep[c] = true;
    for (char c : std::string_view("-_.!~*'();/?:@&=$,"))
        keep[static_cast<unsigned char>(c)] = true;
    return keep;
}
constexpr auto kKeep = makeUnreserved();

}  // namespace

std::string stringByAddingPercentEscapesUsingEncoding(std::string_view text, NSStringEncoding) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        // "%" is not in the table, so text that is already escaped is escaped again: "%20" becomes
        // "%2520".
        if (kKeep[byte]) {
            out += ch;
            continue;
        }
        // High half first: the two-byte character 0xC3 0xA9 becomes "%C3%A9".
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    return out;
}
