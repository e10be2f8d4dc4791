#pragma once
// The application's desktop window. It is the screen: resizable down to 320 x 480, one window
// pixel (logical) per point, painted at the device pixel ratio so that it stays crisp, with the
// screens laid out at its width. It turns the user's input into the model's: a click or a touch
// is a tap, dragging and the wheel scroll, and the keyboard works the frontmost table, the
// navigation bar's buttons and the alert.
#include <QPointF>
#include <QRasterWindow>
#include <QTimer>
#include <optional>

#include "Qt/QtKeyboardFocus.h"
#include "Qt/QtScreenRenderer.h"
#include "UIKit/CGGeometry.h"

class QtWindow : public QRasterWindow {
    Q_OBJECT
  public:
    // What one notch of a mouse wheel (120 eighths of a degree) scrolls, in points.
    static constexpr CGFloat kWheelNotch = 40;

    // The size a new window opens at on the desktop: room for a grouped table at its reading
    // width, yet it fits a small laptop screen.
    static constexpr int kDesktopWidth = 640;
    static constexpr int kDesktopHeight = 720;

    QtWindow();

    QtScreenRenderer& renderer() { return renderer_; }
    QtKeyboardFocus& keyboardFocus() { return focus_; }
    // Whether the display has a picture of the window at its current size (after a resize the
    // display shows the old one until the window paints again).
    bool hasPaintedCurrentSize() const { return paintedSize_ == size(); }
    // Whether the timer that paints moving things runs (only while something moves).
    bool isAnimationTimerActive() const { return animationTimer_.isActive(); }

    // What screen readers start from (Qt's application object lists a window by it): the
    // window's accessible interface (QtAccessibility.h).
    QAccessibleInterface* accessibleRoot() const override;

    // The model changed (input, main-queue work, the model's own request): take its animation
    // records and paint again. Main thread.
    void modelChanged();

    // Window coordinates (logical pixels) to screen points and back, for the current size.
    CGPoint screenPointFromWindow(QPointF position) const;
    QPointF windowPointFromScreen(CGPoint point) const;

    // The input, in screen points: what a click, a key press or a wheel turn does.
    void tap(CGPoint point);
    // The pointer resting at a point: a text cut short there shows whole in a tooltip.
    void hover(CGPoint point);
    void scroll(CGPoint point, CGFloat dx, CGFloat dy);
    // Answers whether the key did something. Tab and Shift+Tab move the focus, Enter and Space
    // work it, Escape goes back or cancels, Ctrl+Enter presses the bar's right button, Ctrl+W
    // closes the window and Ctrl+Q quits.
    bool key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void touchEvent(QTouchEvent* event) override;
    // The pointer leaving the window takes the tooltip away.
    bool event(QEvent* event) override;

  private:
    void press(QPointF position);
    void move(QPointF position);
    void release(QPointF position);
    void scheduleAnimationFrame();
    // Gives the model the window's size (the screen's) and lays the screens out at it.
    void takeWindowSize();

    // Typed text, Backspace, Escape and Space for the search field in front, if there is one.
    bool typeText(const QString& text, int qtKey, Qt::KeyboardModifiers modifiers);
    bool back();
    bool cancel();
    bool pressRightButton();
    bool moveSelection(int delta);
    bool activateSelection();
    bool flipSelectedSwitch();

    QtScreenRenderer renderer_;
    QtKeyboardFocus focus_;
    QSize paintedSize_;
    QTimer animationTimer_;
    // A press that has not become a drag yet is a tap when it ends.
    bool pressed_ = false;
    bool dragging_ = false;
    CGPoint pressPoint_;
    CGPoint lastPoint_;
};
