/*
 * Loads pages into a web screen, from a resource file or from a string handed over, and follows
 * them into the web view that is made when the view is first asked for. The fixture gives each
 * test a directory of its own and points the process-wide main bundle at it, so a test writes its
 * files first and then makes the screen by name. A page that cannot be read still gives a usable
 * screen, with an empty page.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "UIKit/UIWebView.h"
#include "kit/MyWebViewController.h"

namespace {

// A resource directory of its own for each test, the main bundle pointed at it.
struct WebFixture : ::testing::Test {
    void SetUp() override {
        // The process id and the test name keep runs that go on at the same time out of each
        // other's files.
        dir = std::filesystem::temp_directory_path() /
              ("cardlet-kit-web-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same name may have left behind.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        NSBundle::setMainBundlePath(dir);
    }
    void TearDown() override {
        // The bundle path is shared by the whole process, so it is reset before the directory it
        // names is removed.
        NSBundle::setMainBundlePath(std::nullopt);
        std::filesystem::remove_all(dir);
    }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::shared_ptr<MyWebViewController> fromBundle(std::string_view name,
                                                    std::optional<std::string> title) {
        return make<MyWebViewController>(
            [&](MyWebViewController& s) { return s.initWithBundleHtml(name, title); });
    }
    std::filesystem::path dir;
};

}  // namespace

TEST_F(WebFixture, ResourcePageWithTheApplicationDirectoryAsBase) {
    const std::string page = "<p>Caf\xC3\xA9 \xE2\x98\x95</p><img src=\"person.png\">";
    write("about.html", page);
    auto screen = fromBundle("about.html", std::string("About Cardlet"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "About Cardlet");
    EXPECT_EQ(screen->html(), page);
    ASSERT_TRUE(screen->baseURL());
    const std::string base = screen->baseURL()->absoluteString();
    EXPECT_TRUE(screen->baseURL()->isFileURL());
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(base.back(), '/') << "a directory, so that person.png resolves inside it";
    // Appending an empty name adds a closing separator. Paths compare piece by piece, so without
    // it the bundle path would differ from a base that ends in a slash.
    EXPECT_EQ(std::filesystem::path(screen->baseURL()->path()),
              std::filesystem::path(NSBundle::mainBundle()->bundlePath()) / "");

    EXPECT_FALSE(screen->isViewLoaded()) << "the page is loaded only when the view is needed";
    auto web = std::dynamic_pointer_cast<UIWebView>(screen->view());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->frame(), CGRectZero);
    EXPECT_EQ(web->html(), page);
    EXPECT_EQ(web->baseURL(), screen->baseURL());
    EXPECT_EQ(web->loadCount(), 1u);
}

TEST_F(WebFixture, UnreadablePagesGiveAnEmptyPageAndNoMessage) {
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte, so the text is
    // invalid.
    write("bad.html", "<p>\xC3\x28</p>");
    // One byte over the limit, the smallest size that is refused.
    write("big.html", std::string(MyWebViewController::kMaxPageBytes + 1, 'a'));
    std::filesystem::create_directories(dir / "folder.html");
    // This page exists and can be read, so it is its place beside the resource directory that
    // leads to the empty result.
    write("../outside.html", "<p>outside</p>");
    struct Case {
        std::string name;
        const char* why;
    } cases[] = {
        {"missing.html", "no such file"},
        {"bad.html", "not UTF-8"},
        {"big.html", "larger than a page may be"},
        {"folder.html", "a directory"},
        {"../outside.html", "outside the resource directory"},
        {"", "no name"},
    };
    NSLogCapture log;
    for (const auto& c : cases) {
        auto screen = fromBundle(c.name, std::string("About"));
        ASSERT_TRUE(screen) << c.why;
        EXPECT_EQ(screen->title(), "About") << c.why;
        EXPECT_EQ(screen->html(), std::nullopt) << c.why;
        auto web = std::dynamic_pointer_cast<UIWebView>(screen->view());
        ASSERT_TRUE(web) << c.why;
        // The screen reports no page at all, while the web view is given an empty string.
        EXPECT_EQ(web->html(), "") << c.why;
    }
    EXPECT_TRUE(log.lines().empty());
    // The file lies outside dir, so TearDown does not remove it.
    std::filesystem::remove(dir.parent_path() / "outside.html");
}

TEST(MyWebViewController, PageHandedOverHasNoBase) {
    auto screen = make<MyWebViewController>([](MyWebViewController& s) {
        return s.initWithHTML("<img src=\"person.png\">", std::string());
    });
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), " ") << "an empty title shows as a space";
    EXPECT_EQ(screen->baseURL(), nullptr);
    auto web = std::dynamic_pointer_cast<UIWebView>(screen->view());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->html(), "<img src=\"person.png\">");
    // Without a base the relative image name has nothing to resolve against; the markup is still
    // passed on unchanged.
    EXPECT_EQ(web->baseURL(), nullptr);
}
