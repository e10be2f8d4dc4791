#include "Qt/QtColorScheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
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

// The portal's answer to a Read, if it gave one.
std::optional<uint> answerOf(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return unwrap(reply.arguments().first());
}

QDBusMessage readCall() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kGroup << kKey;
    return call;
}

}  // namespace

QtColorScheme::QtColorScheme(QDBusConnection bus, std::function<void()> changed)
    : bus_(std::move(bus)), changed_(std::move(changed)) {}

QtColorScheme::~QtColorScheme() = default;

std::optional<uint> QtColorScheme::readPortal() {
    if (!bus_.isConnected())
        return std::nullopt;
    return answerOf(bus_.call(readCall(), QDBus::Block, kReadTimeoutMs));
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
    listen();
    return style;
}

void QtColorScheme::begin() {
    UISetUserInterfaceStyle(styleFor(std::nullopt));
    if (!bus_.isConnected())
        return;
    listen();
    pending_ =
        std::make_unique<QDBusPendingCallWatcher>(bus_.asyncCall(readCall(), kReadTimeoutMs));
    connect(pending_.get(), &QDBusPendingCallWatcher::finished, this, [this] {
        if (!pending_)
            return;
        const QDBusMessage reply = pending_->reply();
        // Deleted later: this runs inside the watcher's own signal.
        pending_.release()->deleteLater();
        apply(answerOf(reply));
    });
}

void QtColorScheme::waitForAnswer() {
    if (!pending_)
        return;
    pending_->waitForFinished();
    if (!pending_)
        return;
    const QDBusMessage reply = pending_->reply();
    pending_.reset();
    apply(answerOf(reply));
}

void QtColorScheme::listen() {
    // The slot's argument type must be known by name before the connection, or QtDBus refuses
    // it; it becomes known otherwise only once a reply was unwrapped, which a portal that has
    // not answered (yet) never gave.
    qRegisterMetaType<QDBusVariant>();
    if (bus_.isConnected()) {
        bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                     SLOT(settingChanged(QString, QString, QDBusVariant)));
    }
}

void QtColorScheme::apply(std::optional<uint> portalValue) {
    const UIUserInterfaceStyle style = styleFor(portalValue);
    if (style == UICurrentUserInterfaceStyle())
        return;
    UISetUserInterfaceStyle(style);
    if (changed_)
        changed_();
}

void QtColorScheme::settingChanged(const QString& group, const QString& key,
                                   const QDBusVariant& value) {
    if (group != kGroup || key != kKey)
        return;
    apply(unwrap(value.variant()));
}
