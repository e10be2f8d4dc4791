/*
 * Turns scripted input into Qt events delivered straight to a window, and runs nested event loops
 * so the window can react. Presses, moves, releases and keys go through two senders; the waits all
 * rest on QtSyntheticWait, so other handlers can run before any of them returns.
 */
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
    // sendEvent delivers synchronously and does not take ownership, so the event can live on the
    // stack.
    QCoreApplication::sendEvent(&window, &event);
}

void sendKey(QWindow& window, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers,
             const QString& text) {
    QKeyEvent event(type, key, modifiers, text);
    QCoreApplication::sendEvent(&window, &event);
}

}  // namespace

void QtSyntheticMousePress(QWindow& window, QPoint at) {
    sendMouse(window, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
}

void QtSyntheticMouseMove(QWindow& window, QPoint to) {
    // No button changes state during a move, so only the held set names the left one.
    sendMouse(window, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
}

void QtSyntheticMouseRelease(QWindow& window, QPoint at) {
    sendMouse(window, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

void QtSyntheticMouseClick(QWindow& window, QPoint at) {
    QtSyntheticMousePress(window, at);
    QtSyntheticMouseRelease(window, at);
}

void QtSyntheticKeyClick(QWindow& window, Qt::Key key, Qt::KeyboardModifiers modifiers,
                         const QString& text) {
    sendKey(window, QEvent::KeyPress, key, modifiers, text);
    sendKey(window, QEvent::KeyRelease, key, modifiers, text);
}

void QtSyntheticWait(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The condition is tested before the deadline, so one that already holds succeeds even with 0
// milliseconds. With 25, the looks come at about 0, 10, 20 and 30, and the last may still succeed.
bool QtSyntheticWaitFor(const std::function<bool()>& condition, int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // The loop runs (and sleeps when idle) between two looks at the condition.
        QtSyntheticWait(10);
        // The nested loop leaves deleteLater() requests made outside it pending, so they are
        // delivered here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

bool QtSyntheticWaitForExposed(QWindow& window) {
    return QtSyntheticWaitFor([&] { return window.isExposed(); }, 30000);
}
