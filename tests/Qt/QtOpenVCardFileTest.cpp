// A vCard file given to the window (by the desktop, or by its path on the command line) goes on
// as a file: URL, to this instance or to the one already running; other files and hosts do not.
// The window then shows the receive screen of each of its cards in turn.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "Classes/VCardTestSupport.h"
#include "Foundation/NSURL.h"
#include "Qt/QtLaunchOptions.h"
#include "Qt/QtLinkForwarding.h"
#include "cli/CardletProcess.h"

namespace {

TEST(QtOpenVCardFile, APathOfARegularFileBecomesItsFileUrl) {
    const TemporaryDirectory directory;
    const std::filesystem::path& dir = directory.path();
    ASSERT_FALSE(dir.empty());
    const auto vcf = dir / "Jane Doe.vcf";
    std::ofstream(vcf) << "BEGIN:VCARD\r\nN:Doe;Jane\r\nEND:VCARD\r\n";

    std::string error;
    auto options = QtLaunchOptions::parse({vcf.string()}, &error);
    ASSERT_TRUE(options) << error;
    ASSERT_EQ(options->links.size(), 1u);
    const auto url = NSURL::URLWithString(options->links[0]);
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->isFileURL());
    EXPECT_EQ(url->path(), vcf.string());
    EXPECT_EQ(options->links[0].find(' '), std::string::npos) << "escaped: " << options->links[0];

    struct Refused {
        std::string argument;
        const char* why;
    };
    const Refused refused[] = {
        {(dir / "missing.vcf").string(), "a file that is not there"},
        {dir.string(), "a directory"},
        {"/dev/null", "a device"},
    };
    for (const Refused& r : refused) {
        EXPECT_FALSE(QtLaunchOptions::parse({r.argument}, &error)) << r.why;
        EXPECT_NE(error.find("not a cardlet: link"), std::string::npos) << r.why << ": " << error;
    }
}

TEST(QtOpenVCardFile, OnlyLocalFileUrlsGoOnBesidesCardletLinks) {
    struct Case {
        const char* text;
        bool accepted;
        const char* why;
    };
    const Case cases[] = {
        {"file:///home/jane/Jane%20Doe.vcf", true, "a local file"},
        {"file://localhost/tmp/a.vcf", true, "the local host named"},
        {"FILE:///tmp/a.vcf", true, "the scheme in another case"},
        {"file://example.org/tmp/a.vcf", false, "a file on another host"},
        {"file:a.vcf", false, "a relative path"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(QtCheckCardletLink(c.text, &why) != nullptr, c.accepted) << c.why << ": " << why;
    }
}

}  // namespace

namespace {

// The binary in the window (offscreen, driven by a script): a file of two cards opened by its
// path; the first card imported, the second cancelled.
TEST(QtOpenVCardFile, TheWindowImportsTheCardsOfAFileOneAfterTheOther) {
    vcardtest::TemporaryDirectory root;
    const auto vcf = root / "two.vcf";
    vcardtest::writeFile(vcf,
                         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lovelace;Ada\r\nEND:VCARD\r\n"
                         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane\r\nEND:VCARD\r\n");
    const auto script = root / "steps.txt";
    vcardtest::writeFile(script,
                         "wait 50\ntap right\nwait workers\ntap alert OK\nwait 50\ntap left\n"
                         "wait 50\n");
    const std::string data = (root / "data").string();
    const auto run = clitest::runCardlet(
        root.path(), {"--data-dir", data, "--script", script.string(), "--screenshots",
                      (root / "shots").string(), vcf.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto contacts = clitest::runCardlet(root.path(), {"--data-dir", data, "contacts"});
    EXPECT_EQ(contacts.out, "1\tAda Lovelace\n") << contacts.err;
}

}  // namespace
