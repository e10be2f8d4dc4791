/*
 * Checks how URL texts are split, refused and built. Most tests walk a table whose rows carry an
 * input, the expected result and a reason that is printed on failure, so a new rule usually needs
 * just a new row. Parsing gives either a URL whose parts are read back one by one, or nothing at
 * all for malformed text. File URLs go the other way, from a path to an escaped text, and the last
 * test covers the two escaping helpers on their own.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "Foundation/NSURL.h"

namespace {
using Opt = std::optional<std::string>;
}

TEST(NSURL, PartsOfValidUrls) {
    struct Case {
        const char* text;
        Opt scheme, host;
        std::string path;
        Opt query, fragment;
        const char* why;
    } cases[] = {
        {"cardlet://add/QUJD", "cardlet", "add", "/QUJD", {}, {}, "an import link"},
        {"cardlet://add", "cardlet", "add", "", {}, {}, "no path at all"},
        {"cardlet://add/", "cardlet", "add", "/", {}, {}, "the root path"},
        {"cardlet://ADD/x", "cardlet", "ADD", "/x", {}, {}, "the host keeps its letter case"},
        {"cardlet://add/ab%2Bc%2fd%3D",
         "cardlet",
         "add",
         "/ab+c/d=",
         {},
         {},
         "escapes decoded in the path, either hex case"},
        {"cardlet://add/abc/",
         "cardlet",
         "add",
         "/abc/",
         {},
         {},
         "a trailing slash is kept: Base64 text may end in one"},
        {"cardlet://add/a+b=", "cardlet", "add", "/a+b=", {}, {}, "a plus sign stays a plus"},
        {"http://user:pw@example.com:8080/a%20b?q=1&r=%20#frag", "http", "example.com", "/a b",
         "q=1&r=%20", "frag", "every part; the query is left escaped"},
        {"http://[::1]:80/x", "http", "[::1]", "/x", {}, {}, "an IPv6 literal host"},
        {"http://ex%41mple.org", "http", "exAmple.org", "", {}, {}, "escapes decoded in the host"},
        {"mailto:someone@example.com?subject=Hi%20there",
         "mailto",
         {},
         "someone@example.com",
         "subject=Hi%20there",
         {},
         "no authority"},
        {"relative/path?x", {}, {}, "relative/path", "x", {}, "a relative reference"},
        {"//host/p", {}, "host", "/p", {}, {}, "a network-path reference"},
        {"file:///tmp/a%20b", "file", "", "/tmp/a b", {}, {}, "an empty host"},
    };
    for (const auto& c : cases) {
        auto url = NSURL::URLWithString(c.text);
        // ASSERT, since the lines below dereference the URL. A failure here ends the whole table.
        ASSERT_TRUE(url) << c.why;
        EXPECT_EQ(url->scheme(), c.scheme) << c.why;
        EXPECT_EQ(url->host(), c.host) << c.why;
        // The path comes back decoded: "/ab%2Bc%2fd%3D" reads as "/ab+c/d=". An escaped slash can
        // then no longer be told from a real one.
        EXPECT_EQ(url->path(), c.path) << c.why;
        // The query keeps its escapes, so "r=%20" stays as written and a decoded "&" cannot be
        // mistaken for a separator.
        EXPECT_EQ(url->query(), c.query) << c.why;
        EXPECT_EQ(url->fragment(), c.fragment) << c.why;
        // The full text is returned as given, not rebuilt from the decoded parts: "ex%41mple.org"
        // keeps its escape although host() reads "exAmple.org".
        EXPECT_EQ(url->absoluteString(), c.text) << c.why;
    }
    auto full = NSURL::URLWithString("http://user:pw@example.com:8080/");
    // The user part is everything before the "@", password included.
    EXPECT_EQ(full->user(), "user:pw");
    EXPECT_EQ(full->port(), 8080);
}

TEST(NSURL, InvalidTextsGiveNoUrl) {
    // Each row breaks one rule, so a failing reason points to the check that let the text through.
    struct Case {
        const char* text;
        const char* why;
    } cases[] = {
        {"cardlet://add/a b", "a blank"},
        {"cardlet://add/ab\ncd", "a line break"},
        {"cardlet://add/%zz", "a % without hexadecimal digits"},
        {"cardlet://add/ab%4", "a % cut short at the end"},
        {"cardlet://add/\xC3\xA9", "a non-ASCII character"},
        {"cardlet://add/\"x\"", "quotes"},
        {"cardlet://add/<x>", "angle brackets"},
        {"cardlet://add/a\\b", "a backslash"},
        {"cardlet://add/{x}|^`", "braces, bar, caret, backtick"},
        {"cardlet://add/[x]", "brackets outside a host"},
        {"cardlet://add/a#b#c", "a second # in the fragment"},
        {"http://example.com:99999/", "a port beyond 65535"},
        {"http://example.com:8x/", "a port with a letter"},
        {"http://[::1/", "an unclosed IPv6 literal"},
        {"http://[::1]x/", "text after an IPv6 literal"},
        {"1http://x", "a scheme must start with a letter"},
        {"ht tp://x", "a blank in the scheme"},
    };
    for (const auto& c : cases) {
        // The parser must refuse such texts as a whole; it neither repairs them nor returns the
        // parts before the offending character.
        EXPECT_FALSE(NSURL::URLWithString(c.text)) << c.why;
    }
}

TEST(NSURL, FileUrls) {
    // The second argument says whether the path is a directory, so the file system need not be
    // asked and the path need not exist.
    auto file = NSURL::fileURLWithPath("/tmp/a b/é.html", false);
    ASSERT_TRUE(file);
    // Non-ASCII letters are escaped byte by byte: é is C3 A9 in UTF-8 and becomes "%C3%A9". The
    // slashes stay, as they separate the path's parts.
    EXPECT_EQ(file->absoluteString(), "file:///tmp/a%20b/%C3%A9.html");
    EXPECT_EQ(file->path(), "/tmp/a b/é.html");
    EXPECT_TRUE(file->isFileURL());

    auto dir = NSURL::fileURLWithPath("/tmp/res", true);
    EXPECT_EQ(dir->absoluteString(), "file:///tmp/res/") << "a directory URL ends in /";

    // Asking the file system: the temporary directory is a directory, a file in it is not.
    const auto tmp = std::filesystem::temp_directory_path();
    // Without the second argument the disk decides. A path that does not exist counts as a file
    // and gets no slash.
    EXPECT_EQ(NSURL::fileURLWithPath(tmp.string())->absoluteString().back(), '/');
    EXPECT_NE(NSURL::fileURLWithPath((tmp / "no-such-file.txt").string())->absoluteString().back(),
              '/');

    // A relative path is taken against the working directory.
    auto relative = NSURL::fileURLWithPath("x/y.txt", false);
    EXPECT_EQ(relative->path(), (std::filesystem::current_path() / "x/y.txt").string());
}

TEST(NSURL, PercentHelpers) {
    // A malformed escape gives no result ({}), which differs from the empty text, whose decoded
    // form is "".
    struct Case {
        const char* text;
        Opt decoded;
        const char* why;
    } cases[] = {
        {"a%2Bb+c", "a+b+c", "an escape decoded, a plus left alone"},
        {"%e2%82%ac", "\xE2\x82\xAC", "lower-case hexadecimal, UTF-8 bytes"},
        {"100%", {}, "a % at the end"},
        {"%G1", {}, "not hexadecimal"},
        {"", "", "the empty text"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stringByRemovingPercentEncoding(c.text), c.decoded) << c.why;
    }
    // The second argument names characters to leave alone besides the usual unreserved ones. So
    // "/" and "~" stay, the blank becomes %20, and "%" becomes %25 so that decoding gives the same
    // text back.
    EXPECT_EQ(stringByAddingPercentEncoding("a b/c%d~", "/"), "a%20b/c%25d~");
}
