#include "Qt/QtColorScheme.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
// A portal that does not answer in this time is taken as none; the window must still open.
constexpr int kReadTimeoutMs = 3000;

// The setting's number, unwrapped from the variants the portal puts it in (Read answers a variant
// inside a variant).
std::optional<uint> unwrap(QVariant value) {
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>() &&
                        value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint number = value.toUInt(&ok);
    if (!ok || number > 2)
        return std::nullopt;
    return number;
}

}  // namespace

QtColorScheme::QtColorScheme(QDBusConnection bus, std::function<void()> changed)
    : bus_(std::move(bus)), changed_(std::move(changed)) {}

std::optional<uint> QtColorScheme::readPortal() {
    if (!bus_.isConnected())
        return std::nullopt;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kGroup << kKey;
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kReadTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return unwrap(reply.arguments().first());
}

UIUserInterfaceStyle QtColorScheme::styleFor(std::optional<uint> portalValue) {
    if (portalValue == 1u)
        return UIUserInterfaceStyle::Dark;
    if (portalValue == 2u)
        return UIUserInterfaceStyle::Light;
    // No preference or no portal: the toolkit's own palette (a dark Qt theme, say).
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128 ? UIUserInterfaceStyle::Dark : UIUserInterfaceStyle::Light;
}

UIUserInterfaceStyle QtColorScheme::start() {
    const UIUserInterfaceStyle style = styleFor(readPortal());
    UISetUserInterfaceStyle(style);
    if (bus_.isConnected()) {
        bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                     SLOT(settingChanged(QString, QString, QDBusVariant)));
    }
    return style;
}

void QtColorScheme::settingChanged(const QString& group, const QString& key,
                                   const QDBusVariant& value) {
    if (group != kGroup || key != kKey)
        return;
    const UIUserInterfaceStyle style = styleFor(unwrap(value.variant()));
    if (style == UICurrentUserInterfaceStyle())
        return;
    UISetUserInterfaceStyle(style);
    if (changed_)
        changed_();
}
