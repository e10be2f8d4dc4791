#pragma once
// Input for a scripted run (--script), made as the events a person's mouse and keyboard give
// the window and sent to it directly, so that the product does not need Qt's test library.
#include <QPoint>
#include <QString>
#include <Qt>
#include <functional>

class QWindow;

void QtSyntheticMousePress(QWindow& window, QPoint at);
void QtSyntheticMouseMove(QWindow& window, QPoint to);  // with the left button down
void QtSyntheticMouseRelease(QWindow& window, QPoint at);
void QtSyntheticMouseClick(QWindow& window, QPoint at);
// A press and a release, carrying the text the key types (none for keys that type nothing).
void QtSyntheticKeyClick(QWindow& window, Qt::Key key, Qt::KeyboardModifiers modifiers,
                         const QString& text = QString());
// Runs Qt's event loop for that long.
void QtSyntheticWait(int milliseconds);
// Runs the event loop until the condition holds (true) or the time is up (false).
[[nodiscard]] bool QtSyntheticWaitFor(const std::function<bool()>& condition, int milliseconds);
// Runs the event loop until the window is exposed; false if it is not within 30 seconds.
[[nodiscard]] bool QtSyntheticWaitForExposed(QWindow& window);
