// What a command loads: the dynamic loader's own account (LD_DEBUG=files) of every shared object
// a run of the built binary opened, so that a command that needs neither the window nor vCards
// is seen not to load Qt, the contacts library, glib, GIO, ICU, libjpeg, libqrencode or zlib,
// and the vCard commands are seen to load the contacts library (which shows that the check sees
// what is loaded).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AddressBook/ABRecord.h"
#include "Classes/ABPersonSerializer.h"
#include "Classes/ImportLink.h"

#include "CardletProcess.h"

namespace {

namespace fs = std::filesystem;

// Shared objects of the window's and the vCard layer's chains, and of what only sending uses:
// the picture, the QR code and the desktop portal (GIO).
const std::vector<std::string> kHeavy = {"libQt6", "libebook",    "libglib", "libgobject", "libgio",
                                         "libicu", "libqrencode", "libjpeg", "libz.so"};

class LoadedLibrariesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "cardlet-libs-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        root = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // The file names of the shared objects a run loaded; the run must succeed.
    std::vector<std::string> loadedBy(const std::vector<std::string>& args) {
        const fs::path log = root / "ld";
        std::vector<std::string> all = {"--data-dir", (root / "data").string()};
        all.insert(all.end(), args.begin(), args.end());
        clitest::CardletProcess run(root, all,
                                    {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + log.string()});
        EXPECT_TRUE(run.started());
        const clitest::ProcessResult result = run.finish();
        EXPECT_EQ(result.status, 0) << result.err;
        std::vector<std::string> names;
        std::ifstream in(log.string() + "." + std::to_string(run.pid()));
        EXPECT_TRUE(in) << "the loader wrote no account";
        // "     1234:	file=libsqlite3.so.0 [0];  needed by ./cardlet [0]"
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find("file=");
            if (at == std::string::npos)
                continue;
            const size_t end = line.find_first_of(" [", at);
            names.push_back(fs::path(line.substr(at + 5, end - at - 5)).filename().string());
        }
        EXPECT_FALSE(names.empty()) << "the loader's account lists nothing";
        return names;
    }

    static bool anyStartsWith(const std::vector<std::string>& names, const std::string& prefix) {
        for (const std::string& name : names) {
            if (name.starts_with(prefix))
                return true;
        }
        return false;
    }

    std::string plainLink() {
        ABRecordRef person = ABPersonCreate();
        CFErrorRef error;
        EXPECT_TRUE(ABRecordSetValue(person, kABPersonFirstNameProperty, Value("Jane"), &error));
        EXPECT_TRUE(ABRecordSetValue(person, kABPersonLastNameProperty, Value("Doe"), &error));
        auto writer = alloc<ABPersonSerializer>();
        EXPECT_TRUE(writer->initWithPerson(person));
        return importLinkWithPayload(writer->serialized().value_or(""));
    }

    fs::path root;
};

TEST_F(LoadedLibrariesTest, CommandsWithoutWindowOrVcardsLoadNeitherLayer) {
    const std::string link = plainLink();
    const std::vector<std::vector<std::string>> runs = {
        {"--version"}, {"contacts"}, {"show", link}, {"receive", link}, {"options"}};
    for (const auto& args : runs) {
        const std::vector<std::string> names = loadedBy(args);
        for (const std::string& heavy : kHeavy)
            EXPECT_FALSE(anyStartsWith(names, heavy)) << args.front() << " loaded " << heavy;
    }
}

TEST_F(LoadedLibrariesTest, VcardCommandsLoadTheContactsLibraryButNotTheWindow) {
    const fs::path file = root / "one.vcf";
    std::ofstream(file) << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\n"
                           "END:VCARD\r\n";
    const std::vector<std::vector<std::string>> runs = {{"import", file.string()}, {"export"}};
    for (const auto& args : runs) {
        const std::vector<std::string> names = loadedBy(args);
        EXPECT_TRUE(anyStartsWith(names, "libebook-contacts")) << args.front();
        EXPECT_FALSE(anyStartsWith(names, "libQt6")) << args.front();
    }
}

#ifdef CARDLET_WITH_QT
// The window needs Qt Gui but not Qt Network: its single-instance socket is a plain one, so the
// window's start maps neither Qt Network nor the proxy and Kerberos libraries that come with it.
TEST_F(LoadedLibrariesTest, TheWindowLoadsQtGuiButNotQtNetworkAndItsChain) {
    const std::vector<std::string> names = loadedBy({"--screenshot", (root / "shot.png").string()});
    EXPECT_TRUE(anyStartsWith(names, "libQt6Gui"));
    for (const char* network : {"libQt6Network", "libproxy", "libgssapi_krb5", "libkrb5"})
        EXPECT_FALSE(anyStartsWith(names, network)) << "the window loaded " << network;
}
#endif

}  // namespace
