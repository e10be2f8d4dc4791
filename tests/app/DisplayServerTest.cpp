// The real window on real display servers: the cardlet binary runs a script under Xvfb (X11, the
// xcb platform) and under weston's headless backend (Wayland), and the test takes pictures from
// the server itself while the script holds the window still. Each picture must show the window's
// own content: the colour that fills most of the application's own screenshot of that moment
// covers a comparable area of the server's screen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "CardletProcess.h"
#include "DisplayServer.h"
#include "Foundation/TemporaryDirectory.h"

namespace fs = std::filesystem;

namespace {

using Kind = DisplayServer::Kind;

// The colour most pixels have, and how many have it.
std::pair<QRgb, long> commonestColour(const QImage& image) {
    std::map<QRgb, long> counts;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            ++counts[line[x] | 0xff000000u];
    }
    std::pair<QRgb, long> best{0, 0};
    for (const auto& [colour, n] : counts) {
        if (n > best.second)
            best = {colour, n};
    }
    return best;
}

long pixelsOfColour(const QImage& image, QRgb colour) {
    long n = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            n += (line[x] | 0xff000000u) == colour;
    }
    return n;
}

// Waits for the file, or for the run to end first; answers whether the file is there.
bool waitForFile(const fs::path& file, std::future<CardletRun>& run) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!fs::exists(file)) {
        if (run.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready ||
            std::chrono::steady_clock::now() > deadline)
            return false;
    }
    return true;
}

class RealDisplay : public ::testing::TestWithParam<Kind> {
  protected:
    fs::path dir(const std::string& name) const { return tmp_.path() / name; }
    TemporaryDirectory tmp_;
};

TEST_P(RealDisplay, TheWindowShowsOnTheServerAndTakesInput) {
    const Kind kind = GetParam();
    const std::string name = kind == Kind::X11 ? "xvfb" : "weston";
    ASSERT_TRUE(DisplayServerAvailable(kind))
        << name << " is not installed (scripts/setup installs it)";
    DisplayServer server(kind, tmp_.path());
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;

    const fs::path shots = fs::path(CARDLET_BINARY_DIR) / "e2e-screenshots" / name;
    fs::remove_all(shots);
    fs::create_directories(shots);
    const fs::path holdMain = dir("hold-main"), holdPicker = dir("hold-picker");
    const fs::path script = dir("steps");
    {
        std::ofstream out(script);
        out << "resize 1000 700\n"
            << "hold " << holdMain.string() << "\n"
            << "tap row Choose Contact\n"
            << "hold " << holdPicker.string() << "\n"
            << "key Escape\n";
    }
    fs::create_directories(dir("config"));
    std::vector<std::string> env = {
        "XDG_DATA_HOME=" + dir("data").string(),
        "XDG_CONFIG_HOME=" + dir("config").string(),
        "HOME=" + tmp_.path().string(),
        "TZ=UTC",
        "LC_ALL=C.UTF-8",
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (tmp_.path() / "no-bus").string()};
    for (const auto& variable : server.environment())
        env.push_back(variable);
    auto run = std::async(std::launch::async, [&] {
        return runCardlet({"--demo", "--script", script.string(), "--screenshots", shots.string()},
                          env, 600);
    });

    // However the checks below end, the script is let go and the run ends before the test does.
    CardletLetGoOfHolds letGo{run, {holdMain, holdPicker}};

    struct Hold {
        fs::path file;
        std::string own;  // the application's own screenshot of the step before
    };
    for (const Hold& hold : {Hold{holdMain, "001-resize-1000-700.png"},
                             Hold{holdPicker, "003-tap-row-choose-contact.png"}}) {
        SCOPED_TRACE(hold.own);
        if (!waitForFile(hold.file, run))
            break;
        auto picture = server.screenshot(&error);
        fs::remove(hold.file);
        ASSERT_TRUE(picture) << error;
        EXPECT_EQ(picture->size(), QSize(DisplayServer::kWidth, DisplayServer::kHeight));
        picture->save(QString::fromStdString((shots / ("server-" + hold.own)).string()));
        QImage own(QString::fromStdString((shots / hold.own).string()));
        ASSERT_FALSE(own.isNull());
        EXPECT_EQ(own.deviceIndependentSize().toSize(), QSize(1000, 700));
        const auto [colour, count] = commonestColour(own);
        // The window's area at the device's density, less what other windows may cover.
        EXPECT_GT(pixelsOfColour(*picture, colour), count / 2)
            << name << " does not show the window's content";
    }
    const CardletRun result = run.get();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::exists(shots / "005-key-escape.png")) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Servers, RealDisplay, ::testing::Values(Kind::X11, Kind::Wayland),
                         [](const auto& info) {
                             return info.param == Kind::X11 ? "Xvfb" : "Weston";
                         });

}  // namespace
