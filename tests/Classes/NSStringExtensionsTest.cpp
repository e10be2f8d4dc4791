/*
 * Checks two escaping helpers: one leaves the characters that have a meaning in URLs alone, and
 * urlencode also escapes "&", "=" and "?" so that a text fits into a single query value.
 */
#include <gtest/gtest.h>

#include "Classes/NSString-Extensions.h"

TEST(PercentEscapes, KeepsUrlCharactersAndEscapesTheRest) {
    struct Case {
        const char* in;
        const char* out;
        const char* why;
    } cases[] = {
        {"Aa0-_.!~*'()", "Aa0-_.!~*'()", "unreserved characters stay"},
        {";/?:@&=$,", ";/?:@&=$,", "reserved characters with a meaning in URLs stay"},
        {"a b\nc", "a%20b%0Ac", "space and line break"},
        {"\"<>%", "%22%3C%3E%25", "quotes, angle brackets and the percent sign"},
        {"#+", "%23%2B", "'#' would end the URL, '+' reads as a space"},
        {"caf\xC3\xA9", "caf%C3%A9", "non-ASCII as its UTF-8 bytes"},
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80", "a character outside the BMP"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stringByAddingPercentEscapesUsingEncoding(c.in, NSUTF8StringEncoding), c.out)
            << c.why;
    }
}

TEST(UrlEncode, QuerySeparatorsBecomeLowerCaseEscapes) {
    // "x=1 & y" is first escaped to "x=1%20&%20y", then "=" becomes %3d and "&" becomes %26. The
    // other order would escape the new percent signs again and give %253d. The letter case of the
    // hex shows which step wrote an escape: %2B comes from the first, %3d from the second.
    struct Case {
        const char* in;
        const char* out;
        const char* why;
    } cases[] = {
        {"a&b=c?d", "a%26b%3dc%3fd", "the three separators, lower-case hex"},
        {"x=1 & y", "x%3d1%20%26%20y", "escaping first, replacements after"},
        {"100%", "100%25", "an existing percent sign is escaped, not replaced"},
        {"+44 20 7946 0000", "%2B44%2020%207946%200000", "a phone number keeps its plus"},
        {"", "", "empty text"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(urlencode(c.in, NSUTF8StringEncoding), c.out) << c.why;
    }
}
