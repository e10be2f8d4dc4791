// "Show QR Code" in the real window, driven through its scripted input: the code on the screen,
// as a camera would see it in the screenshot, reads back (zbarimg) to the contact's vCard with
// the chosen details and without the picture.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CardletProcess.h"
#include "Foundation/Subprocess.h"
#include "Foundation/TemporaryDirectory.h"

namespace fs = std::filesystem;

TEST(QRCodeScreen, TheCodeOnTheScreenReadsBackToTheChosenDetails) {
    ASSERT_TRUE(fs::exists("/usr/bin/zbarimg")) << "install zbar-tools";
    TemporaryDirectory tmp;
    const fs::path run = tmp.path() / "run";
    fs::create_directories(run);
    ::chmod(run.c_str(), 0700);
    const fs::path script = tmp.path() / "qr.steps";
    // Jane has a picture and work details: the picture never goes into the code, the work
    // details are switched off.
    std::ofstream(script) << "tap row Choose Contact\ntap row Jane Appleseed\n"
                             "tap switch Work details\nscroll 400\ntap row Show QR Code\n"
                             "wait workers\n";
    const fs::path shots = fs::path(CARDLET_BINARY_DIR) / "e2e-screenshots" / "qr-code";
    fs::remove_all(shots);
    fs::create_directories(shots);
    CardletRun result = runCardlet(
        {"--demo", "--script", script.string(), "--screenshots", shots.string()},
        {"XDG_DATA_HOME=" + (tmp.path() / "data").string(),
         "XDG_CONFIG_HOME=" + (tmp.path() / "config").string(), "XDG_RUNTIME_DIR=" + run.string(),
         "QT_QPA_PLATFORM=offscreen", "LC_ALL=C.UTF-8"});
    ASSERT_EQ(result.status, 0) << result.err;

    std::string card;
    ASSERT_EQ(testsupport::runProcess({"/usr/bin/zbarimg", "--quiet", "--raw", "-Sbinary",
                                       (shots / "006-wait-workers.png").string()},
                                      "", &card),
              0);
    EXPECT_TRUE(card.starts_with("BEGIN:VCARD\r\n")) << card;
    EXPECT_NE(card.find("FN:Jane Appleseed\r\n"), std::string::npos) << card;
    EXPECT_EQ(card.find("PHOTO"), std::string::npos) << "no picture in a code";
    EXPECT_EQ(card.find("ORG"), std::string::npos) << "work details were switched off";
}
