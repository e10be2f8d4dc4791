// The settings screen in the window, driven through its scripted input: reached with Ctrl+, and
// from the main screen's "Settings" button, addresses typed into its fields, checked as
// `cardlet set-option` checks them, and stored only when they pass.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CardletProcess.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/TemporaryDirectory.h"

namespace fs = std::filesystem;

namespace {

// As many Backspaces as the text has characters, to empty the field holding it.
void typeBackspaces(std::vector<std::string>& steps, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
        steps.push_back("key Backspace");
}

}  // namespace

TEST(SettingsScreen, AddressesAreTypedCheckedAndStoredOnlyWhenTheyPass) {
    TemporaryDirectory tmp;
    const fs::path run = tmp.path() / "run";
    fs::create_directories(run);
    ::chmod(run.c_str(), 0700);
    const std::string placeholder = "https://vcard.example.org/";
    std::vector<std::string> steps = {
        // The main screen's button, then back: its rows stay where they were.
        "tap right", "tap back",
        // Not over the people picker, which the user closes first.
        "tap row Choose Contact", "key Ctrl+Comma", "tap right",
        // Ctrl+, from anywhere else.
        "tap row About Cardlet", "key Ctrl+Comma", "tap row " + placeholder};
    typeBackspaces(steps, placeholder);
    steps.insert(steps.end(), {"type http://cards.example.net/", "tap right", "tap alert OK"});
    typeBackspaces(steps, "http://cards.example.net/");
    steps.insert(steps.end(), {"type https://cards.example.net/", "tap right",
                               // Saved and gone: the about page it was opened over shows again.
                               "tap back", "tap row About Cardlet", "tap back", "key Ctrl+Comma",
                               "tap row https://cards.example.net/"});
    const fs::path script = tmp.path() / "settings.steps";
    std::ofstream out(script);
    for (const auto& step : steps)
        out << step << '\n';
    out.close();
    const fs::path shots = fs::path(CARDLET_BINARY_DIR) / "e2e-screenshots" / "settings";
    fs::remove_all(shots);
    fs::create_directories(shots);
    const fs::path data = tmp.path() / "data";
    CardletRun result = runCardlet(
        {"--data-dir", data.string(), "--script", script.string(), "--screenshots", shots.string()},
        {"XDG_DATA_HOME=" + (tmp.path() / "xdg-data").string(),
         "XDG_CONFIG_HOME=" + (tmp.path() / "config").string(), "XDG_RUNTIME_DIR=" + run.string(),
         "QT_QPA_PLATFORM=offscreen", "LC_ALL=C.UTF-8"});
    ASSERT_EQ(result.status, 0) << result.err;

    auto stored = NSUserDefaults::defaultsAtPath(data / "defaults.sqlite");
    EXPECT_EQ(stored->objectForKey("cardlet_vcardServiceAddress").asText(),
              std::optional<std::string_view>("https://cards.example.net/"))
        << "the refused http:// address was never stored; the https:// one was";
    EXPECT_TRUE(stored->objectForKey("cardlet_storePageAddress").isNull())
        << "the store page was left at its placeholder, which stays unset";
}
