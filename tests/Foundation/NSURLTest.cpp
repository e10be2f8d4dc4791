#include <gtest/gtest.h>

#include "Foundation/NSURL.h"
#include "TemporaryDirectory.h"

namespace {

TEST(NSURL, PartsOfWellFormedURLs) {
    struct Case {
        std::string text;
        std::string scheme;
        std::optional<std::string> host;
        std::string path;
        std::optional<std::string> query;
        const char* why;
    } cases[] = {
        {"cardlet://add/QUJD+w==", "cardlet", "add", "/QUJD+w==", std::nullopt,
         "an import link: Base64 characters stay as they are"},
        {"cardlet://add/QUJD%2Bw%3D%3D", "cardlet", "add", "/QUJD+w==", std::nullopt,
         "the path is decoded"},
        {"cardlet://add", "cardlet", "add", "", std::nullopt, "no path"},
        {"mailto:?subject=Hi%20there&body=x", "mailto", std::nullopt, "",
         "subject=Hi%20there&body=x", "mailto with only a query"},
        {"http://user@example.org:8080/a%20b?q=1#top", "http", "example.org", "/a b", "q=1",
         "user and port are not part of the host"},
        {"tel:+441234", "tel", std::nullopt, "+441234", std::nullopt, "a number"},
    };
    for (const auto& c : cases) {
        auto url = NSURL::URLWithString(c.text);
        ASSERT_TRUE(url) << c.why;
        EXPECT_EQ(url->absoluteString(), c.text) << c.why;
        EXPECT_EQ(url->scheme(), c.scheme) << c.why;
        EXPECT_EQ(url->host(), c.host) << c.why;
        EXPECT_EQ(url->path(), c.path) << c.why;
        EXPECT_EQ(url->query(), c.query) << c.why;
    }
}

TEST(NSURL, RefusesTextThatIsNotAURL) {
    struct Case {
        std::string text;
        const char* why;
    } cases[] = {
        {"", "empty"},
        {"no scheme here", "spaces and no scheme"},
        {"/just/a/path", "no scheme"},
        {"1http://x", "a scheme starts with a letter"},
        {"http://x/a b", "a space must be escaped"},
        {"http://x/%4", "an escape cut short"},
        {"http://x/%zz", "an escape that is not hexadecimal"},
        {"http://x/#a#b", "two fragments"},
        {"http://x:80a/", "a port that is not a number"},
        {"http://x/\xC3\xA9", "bytes outside ASCII must be escaped"},
        {std::string("http://x/") + std::string(NSURL::kMaxLength, 'a'), "longer than the limit"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSURL::URLWithString(c.text), nullptr) << c.why;
}

TEST(NSURL, FileURLOfADirectoryEndsInASlash) {
    TemporaryDirectory dir;
    std::filesystem::create_directory(dir.path() / "my resources");
    auto url = NSURL::fileURLWithPath(dir.path() / "my resources");
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->isFileURL());
    EXPECT_EQ(url->absoluteString(), "file://" + dir.path().string() + "/my%20resources/");
    EXPECT_EQ(url->path(), dir.path().string() + "/my resources/");
    auto file = NSURL::fileURLWithPath(dir.path() / "about.html", false);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->absoluteString().ends_with("/"));
}

}  // namespace
