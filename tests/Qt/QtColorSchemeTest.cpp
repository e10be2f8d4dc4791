// Light and dark from the desktop: a private D-Bus session bus with a desktop portal of the
// test's own (its Settings interface, the part the window reads) tells the window the
// freedesktop appearance setting, and a change while it runs repaints it in the other scheme.
#include <QImage>
#include <filesystem>

#include "Qt/QtColorScheme.h"
#include "QtTestSupport.h"
#include "app/PrivateSessionBus.h"

namespace qttest {
namespace {

class ColorSchemeTest : public DemoApp {
  protected:
    void SetUp() override {
        DemoApp::SetUp();
        char pattern[] = "/tmp/cardlet-dbus-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        bus_ = std::make_unique<PrivateSessionBus>(dir_);
        ASSERT_TRUE(bus_->waitUntilListening());
        service_ = std::make_unique<PortalService>(bus_->address());
        ASSERT_TRUE(service_->ok());
    }
    void TearDown() override {
        UISetUserInterfaceStyle(UIUserInterfaceStyle::Light);
        QDBusConnection::disconnectFromBus(QStringLiteral("reader"));
        service_.reset();
        bus_.reset();
        std::filesystem::remove_all(dir_);
        DemoApp::TearDown();
    }
    QDBusConnection reader() {
        return QDBusConnection::connectToBus(QString::fromStdString(bus_->address()),
                                             QStringLiteral("reader"));
    }
    // The colour of the grouped background beside the first section, as painted.
    QColor background() {
        const QImage frame = window().renderer().renderFrame(1, false);
        return frame.pixelColor(3, 60);
    }

    std::filesystem::path dir_;
    std::unique_ptr<PrivateSessionBus> bus_;
    std::unique_ptr<PortalService> service_;
};

TEST_F(ColorSchemeTest, ThePortalsPreferenceIsReadAndFollowed) {
    const QColor light = background();
    int changes = 0;
    QtColorScheme scheme(reader(), [&] { ++changes; });
    EXPECT_EQ(scheme.readPortal(), 1u);
    EXPECT_EQ(scheme.start(), UIUserInterfaceStyle::Dark);
    EXPECT_EQ(UICurrentUserInterfaceStyle(), UIUserInterfaceStyle::Dark);
    const QColor dark = background();
    EXPECT_LT(dark.lightness(), 64) << "the grouped background goes dark";
    EXPECT_GT(light.lightness(), 160);
    window().renderer().renderFrame(1, false).save(
        QString::fromStdString((keptScreenshotDir() / "dark-demo.png").string()));

    ASSERT_TRUE(service_->announce(2));  // the user picks light on the desktop
    ASSERT_TRUE(processEventsUntil([&] { return changes == 1; }, 30000));
    EXPECT_EQ(UICurrentUserInterfaceStyle(), UIUserInterfaceStyle::Light);
    EXPECT_EQ(background(), light);
    ASSERT_TRUE(service_->announce(1));
    ASSERT_TRUE(processEventsUntil([&] { return changes == 2; }, 30000));
    EXPECT_EQ(UICurrentUserInterfaceStyle(), UIUserInterfaceStyle::Dark);
}

// The window opens without waiting for the portal: the preference is applied when it answers.
TEST_F(ColorSchemeTest, TheAnswerAskedForAtStartIsAppliedWhenItComes) {
    int changes = 0;
    QtColorScheme scheme(reader(), [&] { ++changes; });
    scheme.begin();
    ASSERT_TRUE(processEventsUntil([&] { return changes == 1; }, 30000));
    EXPECT_EQ(UICurrentUserInterfaceStyle(), UIUserInterfaceStyle::Dark);
    scheme.waitForAnswer();  // already applied: nothing more happens
    EXPECT_EQ(changes, 1);
    // Still followed afterwards.
    ASSERT_TRUE(service_->announce(2));
    ASSERT_TRUE(processEventsUntil([&] { return changes == 2; }, 30000));
    EXPECT_EQ(UICurrentUserInterfaceStyle(), UIUserInterfaceStyle::Light);

    // A run that pictures its first frame waits for the answer instead.
    UISetUserInterfaceStyle(UIUserInterfaceStyle::Light);
    service_->portal().scheme = 1;
    QtColorScheme waiting(reader(), {});
    waiting.begin();
    waiting.waitForAnswer();
    EXPECT_EQ(UICurrentUserInterfaceStyle(), UIUserInterfaceStyle::Dark);
}

TEST_F(ColorSchemeTest, NoPreferenceOrNoPortalFallsBackToQtsPalette) {
    service_->portal().scheme = 0;
    QtColorScheme scheme(reader(), {});
    EXPECT_EQ(scheme.readPortal(), 0u);
    // The offscreen platform's palette is light.
    EXPECT_EQ(scheme.start(), UIUserInterfaceStyle::Light);
    ASSERT_TRUE(service_->unregister());
    EXPECT_EQ(scheme.readPortal(), std::nullopt);
    QtColorScheme unconnected(QDBusConnection(QStringLiteral("nothing")), {});
    EXPECT_EQ(unconnected.start(), UIUserInterfaceStyle::Light);
}

}  // namespace
}  // namespace qttest
