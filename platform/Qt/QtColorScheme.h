#pragma once
// The desktop's light or dark preference: the freedesktop appearance setting
// (org.freedesktop.appearance color-scheme) read through the desktop portal on the session bus,
// followed while the application runs; without a portal answer, the lightness of Qt's palette.
// The result goes to the view platform (UISetUserInterfaceStyle), which paints by it.
#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "UIKit/UIColorScheme.h"

class QDBusPendingCallWatcher;
class QDBusVariant;

class QtColorScheme : public QObject {
    Q_OBJECT
  public:
    // changed runs (main thread) when the preference changes while the application runs.
    QtColorScheme(QDBusConnection bus, std::function<void()> changed);
    ~QtColorScheme() override;

    // Reads the preference now and listens for changes; answers the style in use.
    UIUserInterfaceStyle start();
    // Asks the portal and listens for changes without waiting for the answer, which is applied
    // when it arrives (changed runs if it changes the style): the window's first frame does not
    // wait for a portal that answers late or never. Until then the style is Qt's palette's.
    void begin();
    // Blocks until the answer asked for by begin() arrived and was applied, or the read's
    // timeout passed (a frame that must show the preference, a screenshot).
    void waitForAnswer();

    // The portal's value (1 prefers dark, 2 prefers light, 0 no preference), if it answered.
    std::optional<uint> readPortal();
    // What a portal value means, with Qt's palette for "no preference" or no answer.
    static UIUserInterfaceStyle styleFor(std::optional<uint> portalValue);

  private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

  private:
    void listen();
    void apply(std::optional<uint> portalValue);

    QDBusConnection bus_;
    std::function<void()> changed_;
    std::unique_ptr<QDBusPendingCallWatcher> pending_;
};
