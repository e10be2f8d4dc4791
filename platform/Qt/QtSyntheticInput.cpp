#include "Qt/QtSyntheticInput.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

namespace {

void sendMouse(QWindow& window, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    const QPointF local(at);
    QMouseEvent event(type, local, local, window.mapToGlobal(local), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
}

void sendKey(QWindow& window, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(type, key, modifiers);
    QCoreApplication::sendEvent(&window, &event);
}

}  // namespace

void QtSyntheticMousePress(QWindow& window, QPoint at) {
    sendMouse(window, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
}

void QtSyntheticMouseMove(QWindow& window, QPoint to) {
    sendMouse(window, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
}

void QtSyntheticMouseRelease(QWindow& window, QPoint at) {
    sendMouse(window, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

void QtSyntheticMouseClick(QWindow& window, QPoint at) {
    QtSyntheticMousePress(window, at);
    QtSyntheticMouseRelease(window, at);
}

void QtSyntheticKeyClick(QWindow& window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    sendKey(window, QEvent::KeyPress, key, modifiers);
    sendKey(window, QEvent::KeyRelease, key, modifiers);
}

void QtSyntheticWait(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool QtSyntheticWaitForExposed(QWindow& window) {
    const QDeadlineTimer deadline(30000);
    while (!window.isExposed()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}
