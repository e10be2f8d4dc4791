/*
 * Checks how NSBundle finds resource files and translated strings. The main bundle's path and the
 * environment belong to the whole process, so the fixture points the bundle at a fresh temporary
 * directory before each of its tests and undoes this afterwards. The last test runs without the
 * fixture and lets the bundle find its directory by itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "Foundation/NSBundle.h"
#include "TemporaryDirectory.h"

namespace {

class Bundle : public ::testing::Test {
  protected:
    void SetUp() override { NSBundle::setMainBundlePath(dir.path()); }
    void TearDown() override {
        // Without this reset, later tests in the same process would look for resources in a
        // directory that belonged to this test.
        NSBundle::setMainBundlePath(std::nullopt);
        ::unsetenv("LANGUAGE");
    }
    TemporaryDirectory dir;
};

TEST_F(Bundle, FindsResourcesInsideItsDirectoryOnly) {
    // The unnamed stream is destroyed at the end of the statement, which closes the file before
    // the bundle looks for it.
    std::ofstream(dir.path() / "about.html") << "<p>x</p>";
    auto bundle = NSBundle::mainBundle();
    EXPECT_EQ(bundle->resourcePath(), dir.path().string());
    EXPECT_EQ(bundle->bundlePath(), bundle->resourcePath());
    EXPECT_EQ(bundle->pathForResource("about", "html"), (dir.path() / "about.html").string());
    EXPECT_EQ(bundle->pathForResource("about.html", ""), (dir.path() / "about.html").string());
    struct Case {
        const char* name;
        const char* why;
    } refused[] = {
        {"missing.html", "no such file"},
        {"../about.html", "a path out of the directory"},
        {"..", "the parent directory"},
        {"", "no name"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(bundle->pathForResource(c.name, ""), std::nullopt) << c.why;
}

TEST_F(Bundle, LocalizedStringsFallBackToTheKey) {
    auto bundle = NSBundle::mainBundle();
    EXPECT_EQ(bundle->localizedStringForKey("OK", "", std::nullopt), "OK");
    EXPECT_EQ(bundle->localizedStringForKey("OK", "Fine", std::nullopt), "Fine");

    std::filesystem::create_directory(dir.path() / "de.lproj");
    std::ofstream(dir.path() / "de.lproj" / "Localizable.strings")
        << "/* buttons */\n\"OK\" = \"Gut\";\n// more\n\"Say \\\"hi\\\"\" = "
           "\"Sag\\n\\\"hallo\\\"\";\n";
    ::setenv("LANGUAGE", "de_DE.UTF-8", 1);
    // The same bundle has already answered for "OK" without a translation, so an earlier miss must
    // not stick.
    EXPECT_EQ(bundle->localizedStringForKey("OK", "", std::nullopt), "Gut")
        << "de_DE falls back to de";
    EXPECT_EQ(bundle->localizedStringForKey("Say \"hi\"", "", std::nullopt), "Sag\n\"hallo\"");
    EXPECT_EQ(bundle->localizedStringForKey("Cancel", "", std::nullopt), "Cancel");
    EXPECT_EQ(bundle->localizedStringForKey("OK", "", "Other"), "OK") << "another table";
}

TEST(BundleSearch, BuildTreeFindsTheSourceResources) {
    // Clears any path set before, so that the bundle's own search is what gets tested.
    NSBundle::setMainBundlePath(std::nullopt);
    auto path = NSBundle::mainBundle()->pathForResource("about", "html");
    ASSERT_TRUE(path);
    EXPECT_TRUE(std::filesystem::exists(*path));
}

}  // namespace
