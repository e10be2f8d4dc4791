#pragma once
// The desktop's light or dark preference: the freedesktop appearance setting
// (org.freedesktop.appearance color-scheme) read through the desktop portal on the session bus,
// followed while the application runs; without a portal answer, the lightness of Qt's palette.
// The result goes to the view platform (UISetUserInterfaceStyle), which paints by it.
#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <optional>

#include "UIKit/UIColorScheme.h"

class QDBusVariant;

class QtColorScheme : public QObject {
    Q_OBJECT
  public:
    // changed runs (main thread) when the preference changes while the application runs.
    QtColorScheme(QDBusConnection bus, std::function<void()> changed);

    // Reads the preference now and listens for changes; answers the style in use.
    UIUserInterfaceStyle start();

    // The portal's value (1 prefers dark, 2 prefers light, 0 no preference), if it answered.
    std::optional<uint> readPortal();
    // What a portal value means, with Qt's palette for "no preference" or no answer.
    static UIUserInterfaceStyle styleFor(std::optional<uint> portalValue);

  private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

  private:
    QDBusConnection bus_;
    std::function<void()> changed_;
};
