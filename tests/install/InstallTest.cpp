// `cmake --install` of the built tree into a temporary prefix: the binaries, the desktop entry
// and icon, the shell completions, the manual pages and the service unit, each in the place its
// reader looks; and each of those read by its real reader (bash -n, zsh -n, man -l,
// systemd-analyze verify).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/TemporaryDirectory.h"
#include "install/Outcome.h"

namespace {

using installtest::Outcome;
using installtest::readWhole;
using installtest::run;

class InstallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        prefix = dir.path() / "prefix";
        const Outcome installed = run(
            {CARDLET_CMAKE_COMMAND, "--install", CARDLET_BINARY_DIR, "--prefix", prefix.string()},
            dir.path());
        ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    }

    std::set<std::string> installedFiles() const {
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix)) {
            if (!entry.is_directory())
                files.insert(std::filesystem::relative(entry.path(), prefix).string());
        }
        return files;
    }

    TemporaryDirectory dir;
    std::filesystem::path prefix;
};

TEST_F(InstallTest, PutsEveryFileWhereItsReaderLooks) {
    const std::set<std::string> files = installedFiles();
    for (const char* expected : {
             "bin/cardlet",
             "share/applications/cardlet.desktop",
             "share/icons/hicolor/256x256/apps/cardlet.png",
             "share/cardlet/resources/about.html",
             "share/bash-completion/completions/cardlet",
             "share/zsh/site-functions/_cardlet",
             "share/man/man1/cardlet.1",
#ifdef CARDLET_WITH_VCARD_SERVICE
             "bin/cardlet-vcard-service",
             "share/man/man8/cardlet-vcard-service.8",
             "lib/systemd/system/cardlet-vcard-service.service",
#endif
         }) {
        EXPECT_TRUE(files.count(expected)) << expected << " is not installed";
    }
    // The installed binary finds its resources beside it, not in the source tree.
    const Outcome version = run({(prefix / "bin/cardlet").string(), "--version"}, dir.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("cardlet ")) << version.out;
    EXPECT_NE(readWhole(prefix / "share/applications/cardlet.desktop").find("\nExec=cardlet %u\n"),
              std::string::npos)
        << "the launcher runs the installed name";
}

TEST_F(InstallTest, CompletionsLoadAndKnowEveryCommand) {
    const auto bash = prefix / "share/bash-completion/completions/cardlet";
    const auto zsh = prefix / "share/zsh/site-functions/_cardlet";
    const Outcome bashCheck = run({"bash", "-n", bash.string()}, dir.path());
    EXPECT_EQ(bashCheck.status, 0) << bashCheck.err;
    const Outcome zshCheck = run({"zsh", "-n", zsh.string()}, dir.path());
    EXPECT_EQ(zshCheck.status, 0) << "zsh -n (scripts/setup installs zsh): " << zshCheck.err;

    // Every command of the help, so that a new command is not forgotten in either script.
    const Outcome help = run({(prefix / "bin/cardlet").string(), "--help"}, dir.path());
    const std::string bashText = readWhole(bash), zshText = readWhole(zsh);
    const size_t commandsStart = help.out.find("\nCommands");
    ASSERT_NE(commandsStart, std::string::npos) << help.out;
    std::istringstream lines(help.out.substr(commandsStart));
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    int commands = 0;
    while (std::getline(lines, line)) {
        if (!line.starts_with("  ") || line.starts_with("   "))
            continue;
        const std::string command = line.substr(2, line.find(' ', 2) - 2);
        ++commands;
        EXPECT_NE(bashText.find(" " + command), std::string::npos) << command << " in bash";
        EXPECT_NE(zshText.find("'" + command + ":"), std::string::npos) << command << " in zsh";
    }
    EXPECT_GT(commands, 5) << help.out;
}

TEST_F(InstallTest, ManualPagesRenderWithoutWarnings) {
    std::vector<std::filesystem::path> pages = {prefix / "share/man/man1/cardlet.1"};
#ifdef CARDLET_WITH_VCARD_SERVICE
    pages.push_back(prefix / "share/man/man8/cardlet-vcard-service.8");
#endif
    // The pages name the version they describe: the one the binary says it is.
    const Outcome version = run({(prefix / "bin/cardlet").string(), "--version"}, dir.path());
    ASSERT_TRUE(version.out.starts_with("cardlet ")) << version.out;
    const std::string number = version.out.substr(8, version.out.find('\n') - 8);
    for (const auto& page : pages) {
        EXPECT_NE(readWhole(page).find("\"Cardlet " + number + "\""), std::string::npos)
            << page << " is not the manual of version " << number;
        const Outcome shown = run({"man", "--warnings", "-l", page.string()}, dir.path(),
                                  {"MANWIDTH=80", "PAGER=cat"});
        EXPECT_EQ(shown.status, 0) << page;
        EXPECT_EQ(shown.err, "") << page << ": groff's warnings";
        EXPECT_NE(shown.out.find("NAME"), std::string::npos) << page;
        EXPECT_NE(shown.out.find("SYNOPSIS"), std::string::npos) << page;
    }
}

#ifdef CARDLET_WITH_VCARD_SERVICE
// Every option the service's --help lists is in its manual page and in both completions, so that
// a new option is not forgotten in any of them.
TEST_F(InstallTest, TheServicesManualAndCompletionsKnowEveryOption) {
    const auto bash = prefix / "share/bash-completion/completions/cardlet-vcard-service";
    const auto zsh = prefix / "share/zsh/site-functions/_cardlet-vcard-service";
    const Outcome bashCheck = run({"bash", "-n", bash.string()}, dir.path());
    EXPECT_EQ(bashCheck.status, 0) << bashCheck.err;
    const Outcome zshCheck = run({"zsh", "-n", zsh.string()}, dir.path());
    EXPECT_EQ(zshCheck.status, 0) << zshCheck.err;
    const Outcome help =
        run({(prefix / "bin/cardlet-vcard-service").string(), "--help"}, dir.path());
    ASSERT_EQ(help.status, 0) << help.err;
    const Outcome page =
        run({"man", "-l", (prefix / "share/man/man8/cardlet-vcard-service.8").string()}, dir.path(),
            {"MANWIDTH=80", "PAGER=cat", "LC_ALL=C"});
    ASSERT_EQ(page.status, 0) << page.err;
    const std::string bashText = readWhole(bash), zshText = readWhole(zsh);
    std::istringstream lines(help.out);
    std::string line;
    int options = 0;
    while (std::getline(lines, line)) {
        // "  --name VALUE  what it does", and "--cert FILE --key FILE" names two.
        std::istringstream words(line);
        std::string word;
        while (line.starts_with("  --") && words >> word) {
            if (!word.starts_with("--"))
                continue;
            ++options;
            EXPECT_NE(bashText.find(word), std::string::npos) << word << " in bash";
            EXPECT_NE(zshText.find(word + "["), std::string::npos) << word << " in zsh";
            EXPECT_NE(page.out.find(word), std::string::npos) << word << " in the manual";
        }
    }
    EXPECT_GT(options, 8) << help.out;
}

TEST_F(InstallTest, TheServiceUnitIsValidAndSandboxed) {
    const auto unit = prefix / "lib/systemd/system/cardlet-vcard-service.service";
    const std::string text = readWhole(unit);
    EXPECT_NE(text.find("\nExecStart=" + (prefix / "bin/cardlet-vcard-service").string() + " "),
              std::string::npos)
        << "the unit starts the binary of its own prefix:\n"
        << text;
    // Behind a proxy on this machine every connection comes from 127.0.0.1.
    EXPECT_NE(text.find(" --trusted-proxy 127.0.0.1\n"), std::string::npos) << text;
    for (const char* setting : {"\nDynamicUser=yes\n", "\nNoNewPrivileges=yes\n",
                                "\nPrivateTmp=yes\n", "\nProtectSystem=strict\n"}) {
        EXPECT_NE(text.find(setting), std::string::npos) << setting;
    }
    // systemd's own reader; MANPATH lets it find the page the unit's Documentation= names.
    const Outcome verified = run({"systemd-analyze", "verify", unit.string()}, dir.path(),
                                 {"MANPATH=" + (prefix / "share/man").string()});
    EXPECT_EQ(verified.status, 0) << "systemd-analyze (scripts/setup installs systemd): "
                                  << verified.out << verified.err;
}
#endif

}  // namespace
