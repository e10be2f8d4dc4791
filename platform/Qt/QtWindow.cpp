/*
 * Turns Qt's window events into taps, scrolls and key actions on the UIKit model, and paints the
 * model back as one image per frame. Mouse and touch both run through press, move and release,
 * which share pressed_, dragging_ and two stored points to tell a tap from a drag. Input that
 * changes the model ends in modelChanged, which gathers animations, places the focus ring and asks
 * for a paint. paintEvent first gives the model the window's size, then draws, then sets the
 * timer, so that frames keep coming just while something moves.
 */
#include "Qt/QtWindow.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>
#include <cmath>

#include "Foundation/NSURL.h"
#include "Qt/QtAccessibility.h"
#include "Qt/QtKeyInput.h"
#include "Qt/QtViewTree.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UISearchBar.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWebView.h"
#include "UIKit/UIWindow.h"

namespace {

// A press that moves further than this (in points) scrolls instead of tapping.
constexpr CGFloat kTapSlop = 6;
// Frames while something slides; an activity indicator only needs its twelve steps a second.
constexpr int kTransitionFrameMs = 16;
// 1000 / 83 gives about 12 frames a second, against about 62 at the transition's 16 ms.
constexpr int kSpinnerFrameMs = 83;

std::shared_ptr<UIApplication> app() {
    return UIApplication::sharedApplication();
}

}  // namespace

QtWindow::QtWindow() {
    QtAccessibilityInstall();
    setTitle(QStringLiteral("Cardlet"));
    const QSize minimum(static_cast<int>(UIScreen::kMinimumWidth),
                        static_cast<int>(UIScreen::kMinimumHeight));
    setMinimumSize(minimum);
    resize(minimum);
    // The model's screen takes the size here rather than waiting for a resize event.
    takeWindowSize();
    // Qt's default coarse timer may be off by about 5% of the interval; the precise one aims at
    // the millisecond.
    animationTimer_.setTimerType(Qt::PreciseTimer);
    // The timeout only asks for a paint. paintEvent then decides through scheduleAnimationFrame
    // whether the timer goes on, and how fast.
    connect(&animationTimer_, &QTimer::timeout, this, [this] { update(); });
}

QAccessibleInterface* QtWindow::accessibleRoot() const {
    return QAccessible::queryAccessibleInterface(const_cast<QtWindow*>(this));
}

void QtWindow::takeWindowSize() {
    // The screen comes first because its bounds are what the key window is compared with and set
    // to below. Without a key window just the screen is updated, and a later paint brings the
    // window into line.
    UIScreen::mainScreen()->setSize(CGSizeMake(width(), height()));
    auto window = app() ? app()->keyWindow() : nullptr;
    if (!window)
        return;
    const CGRect bounds = UIScreen::mainScreen()->bounds();
    // paintEvent comes through here for every frame. Without this exit each frame would reset the
    // renderer and cut off the slide it is showing.
    if (window->frame() == bounds)
        return;
    window->setFrame(bounds);
    // A slide that started at the old size would show pictures of the wrong size.
    renderer_.reset();
    // Laid out at once, since paintEvent renders right after this call and would otherwise draw
    // the views at their old places.
    window->layoutIfNeeded();
}

void QtWindow::resizeEvent(QResizeEvent* event) {
    QRasterWindow::resizeEvent(event);
    takeWindowSize();
    // Until this paint happens paintedSize_ holds the old size, and hasPaintedCurrentSize()
    // answers false.
    update();
}

// One logical pixel is one point, so (100, 50) stays (100, 50). windowPointFromScreen is the
// inverse: a scale or offset added to one must be undone in the other.
CGPoint QtWindow::screenPointFromWindow(QPointF position) const {
    return CGPointMake(position.x(), position.y());
}

QPointF QtWindow::windowPointFromScreen(CGPoint point) const {
    return QPointF(point.x, point.y);
}

void QtWindow::modelChanged() {
    renderer_.collectAnimations();
    auto application = app();
    // The ring is worked out anew after each change, because the change may have moved or removed
    // the focused view. Without an application there is no ring.
    renderer_.setFocusRing(application ? focus_.ringRect(application->keyWindow()) : std::nullopt);
    QtAccessibilityScreenChanged(*this);
    // This only schedules a paint, so several changes in a row can share one frame.
    update();
}

void QtWindow::scheduleAnimationFrame() {
    int interval = 0;
    // A transition wins over a spinner: when both run, the faster interval serves both.
    if (renderer_.isTransitionRunning())
        interval = kTransitionFrameMs;
    else if (renderer_.hasSpinningIndicator())
        interval = kSpinnerFrameMs;
    if (interval == 0) {
        animationTimer_.stop();
        return;
    }
    // Starting a running timer begins its interval again. Paints that come for other reasons, such
    // as scrolling, would keep putting off the next frame, so it is started only when stopped or
    // when the interval changes.
    if (!animationTimer_.isActive() || animationTimer_.interval() != interval)
        animationTimer_.start(interval);
}

void QtWindow::paintEvent(QPaintEvent*) {
    // A window that opened before the application made its window takes its size now.
    takeWindowSize();
    // Rendered at the window's own resolution, so that a high-density screen stays sharp.
    const QImage frame = renderer_.renderFrame(devicePixelRatio(), true);
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), frame);
    painter.end();
    paintedSize_ = size();
    scheduleAnimationFrame();
}

void QtWindow::tap(CGPoint point) {
    auto application = app();
    // While an alert is up a link behind it must not react, so the tap goes straight to the
    // application.
    if (!application->visibleAlert()) {
        if (auto link = renderer_.linkAt(point)) {
            auto url = NSURL::URLWithString(link->url.toEncoded().toStdString());
            // A link whose address makes no NSURL falls through and counts as an ordinary tap.
            if (url) {
                link->webView->linkActivated(url);
                modelChanged();
                return;
            }
        }
    }
    application->sendTap(point);
    modelChanged();
}

void QtWindow::scroll(CGPoint point, CGFloat dx, CGFloat dy) {
    if (app()->sendScroll(point, dx, dy))
        modelChanged();
}

void QtWindow::press(QPointF position) {
    pressed_ = true;
    dragging_ = false;
    // Both points start equal, so the first scroll of a drag covers the whole way from the press.
    pressPoint_ = lastPoint_ = screenPointFromWindow(position);
}

void QtWindow::move(QPointF position) {
    if (!pressed_)
        return;
    const CGPoint p = screenPointFromWindow(position);
    // Press at (100, 200) and move to (100, 205): 5 points, still a tap. Move on to (100, 210): 10
    // points, now a drag, and it scrolls by 200 - 210 = -10, because lastPoint_ stood still until
    // then. Exactly 6 points is still a tap, and a drag that returns to its start stays a drag.
    if (!dragging_ && std::hypot(p.x - pressPoint_.x, p.y - pressPoint_.y) > kTapSlop)
        dragging_ = true;
    if (!dragging_)
        return;
    // Content follows the finger: dragging up scrolls down.
    scroll(pressPoint_, lastPoint_.x - p.x, lastPoint_.y - p.y);
    lastPoint_ = p;
}

void QtWindow::release(QPointF position) {
    if (!pressed_)
        return;
    // The last stretch counts too: a release beyond the slop becomes a scroll even if no move
    // event came before it.
    move(position);
    const bool wasTap = !dragging_;
    pressed_ = dragging_ = false;
    if (wasTap)
        tap(pressPoint_);
}

void QtWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    press(event->position());
    event->accept();
}

void QtWindow::mouseMoveEvent(QMouseEvent* event) {
    // With the left button up the pointer only hovers; with it down the movement belongs to the
    // drag and leaves the tooltip alone.
    if (!(event->buttons() & Qt::LeftButton)) {
        hover(screenPointFromWindow(event->position()));
        return;
    }
    move(event->position());
    event->accept();
}

void QtWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    release(event->position());
    event->accept();
}

void QtWindow::touchEvent(QTouchEvent* event) {
    // One finger works the phone; a second one is ignored.
    const auto& points = event->points();
    if (points.isEmpty()) {
        event->accept();
        return;
    }
    const QEventPoint& point = points.first();
    switch (event->type()) {
        case QEvent::TouchBegin:
            press(point.position());
            break;
        case QEvent::TouchUpdate:
            move(point.position());
            break;
        case QEvent::TouchEnd:
            release(point.position());
            break;
        case QEvent::TouchCancel:
            pressed_ = dragging_ = false;
            break;
        default:
            break;
    }
    // Qt turns touches that nobody accepts into mouse events; accepting them keeps one tap from
    // arriving twice.
    event->accept();
}

void QtWindow::wheelEvent(QWheelEvent* event) {
    const CGPoint p = screenPointFromWindow(event->position());
    CGFloat dx = 0, dy = 0;
    // Touchpads may report exact pixels, which are used as they are. Otherwise 120 units make one
    // notch: a delta of 120 gives dy = -40, towards the top, and a half notch of 60 gives -20.
    if (!event->pixelDelta().isNull()) {
        dx = -event->pixelDelta().x();
        dy = -event->pixelDelta().y();
    } else {
        dx = -event->angleDelta().x() / 120.0 * kWheelNotch;
        dy = -event->angleDelta().y() / 120.0 * kWheelNotch;
    }
    scroll(p, dx, dy);
    event->accept();
}

void QtWindow::keyPressEvent(QKeyEvent* event) {
    // Shortcuts and typing into a text field come before the keyboard navigation, and so does
    // typing on a list with a search bar.
    if (QtDeliverKeyInput(*event)) {
        event->accept();
        modelChanged();
        return;
    }
    // typeText and key call modelChanged themselves when they act, so only the branch above does
    // it here.
    if (typeText(event->text(), event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    if (key(event->key(), event->modifiers()))
        event->accept();
    else
        event->ignore();
}

bool QtWindow::key(int qtKey, Qt::KeyboardModifiers modifiers) {
    bool done = false;
    // An alert takes over the keyboard: apart from Escape and Enter, keys leave index at -1 and do
    // nothing to the screen behind it.
    if (auto alert = app()->visibleAlert()) {
        const NSInteger cancel = alert->cancelButtonIndex();
        const NSInteger buttons = alert->numberOfButtons();
        NSInteger index = -1;
        if (qtKey == Qt::Key_Escape) {
            // Without a cancel button, Escape presses the only button if there is just one. With
            // two or more the choice would be unclear, so nothing is pressed.
            index = cancel >= 0 ? cancel : (buttons == 1 ? 0 : -1);
        } else if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) {
            // The button that goes on, which is the one that is not the cancel button.
            for (NSInteger i = 0; i < buttons && index < 0; ++i) {
                // With buttons 0 (cancel) and 1, Enter presses 1. If cancel is the only button the
                // loop finds none and Enter falls back to it.
                if (i != cancel)
                    index = i;
            }
            if (index < 0)
                index = cancel;
        }
        done = index >= 0 && alert->tapButtonAtIndex(index);
    } else {
        auto root = app()->keyWindow();
        const bool control = modifiers & Qt::ControlModifier;
        switch (qtKey) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                // Shift+Tab may come as Backtab or as Tab with Shift held; both move the focus
                // backwards.
                done = root &&
                       focus_.move(root, qtKey == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
                if (done) {
                    // Screen readers hear where the focus went.
                    modelChanged();
                    QtAccessibilityFocusMoved(*this);
                }
                break;
            case Qt::Key_Escape:
                done = back() || cancel();
                break;
            case Qt::Key_Backspace:
                done = back();
                break;
            case Qt::Key_Left:
                done = (modifiers & Qt::AltModifier) && back();
                break;
            case Qt::Key_Up:
                done = moveSelection(-1);
                break;
            case Qt::Key_Down:
                done = moveSelection(1);
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Without Ctrl the focused control gets Enter first, and the selected row is
                // tapped only if the focus did nothing with it.
                if (control)
                    done = pressRightButton();
                else
                    done = focus_.activate(root) || activateSelection();
                break;
            case Qt::Key_Space:
                done = focus_.activate(root) || flipSelectedSwitch();
                break;
            case Qt::Key_W:
                if (control) {
                    close();
                    // Returns past the modelChanged below, as a closing window needs no new frame.
                    return true;
                }
                break;
            case Qt::Key_Q:
                if (control) {
                    // The loop ends; the application then waits for its workers (an import
                    // under way) before the process ends.
                    QCoreApplication::quit();
                    return true;
                }
                break;
            default:
                break;
        }
    }
    if (done)
        modelChanged();
    return done;
}

void QtWindow::hover(CGPoint point) {
    std::optional<QtScreenRenderer::Tooltip> tooltip;
    if (auto bar = QtFrontmostShownView<UINavigationBar>(app()->keyWindow());
        bar && !app()->visibleAlert()) {
        if (auto text = bar->truncatedTextAt(bar->convertPointFromView(point, nullptr)))
            tooltip = QtScreenRenderer::Tooltip{*text, point};
    }
    // Compares texts, not points, so that moving along the same title causes no repaint. The right
    // side runs only when both or neither tooltip exists, which makes reading the renderer's text
    // valid. It must come before the move below empties the local one.
    const bool changed = tooltip.has_value() != renderer_.tooltip().has_value() ||
                         (tooltip && tooltip->text != renderer_.tooltip()->text);
    renderer_.setTooltip(std::move(tooltip));
    if (changed)
        update();
}

bool QtWindow::event(QEvent* event) {
    if (event->type() == QEvent::Leave && renderer_.tooltip()) {
        renderer_.setTooltip(std::nullopt);
        update();
    }
    return QRasterWindow::event(event);
}

bool QtWindow::typeText(const QString& text, int qtKey, Qt::KeyboardModifiers modifiers) {
    // Shift is let through because capitals need it; Ctrl and Alt combinations are left to key().
    if (app()->visibleAlert() || (modifiers & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    auto search = QtFrontmostShownView<UISearchBar>(app()->keyWindow());
    if (!search)
        return false;
    bool done = false;
    if (qtKey == Qt::Key_Backspace) {
        // If the field answers false, keyPressEvent passes the key on to key(), where Backspace
        // means going back.
        done = search->deleteBackward();
    } else if (qtKey == Qt::Key_Escape) {
        // Escape first empties the search; the next one closes the list.
        done = search->clear();
    } else if (qtKey == Qt::Key_Space) {
        // While a search is typed Space is part of it; otherwise it works the focus.
        done = !search->text().empty() && search->insertText(" ");
    } else if (!text.isEmpty() && text.at(0).isPrint()) {
        // Typing on the list searches it, wherever the focus is.
        done = search->insertText(text.toStdString());
    }
    if (done) {
        // Cleared before modelChanged, which places the ring from focus_.
        focus_.clear();
        modelChanged();
    }
    return done;
}

bool QtWindow::back() {
    auto bar = QtFrontmostShownView<UINavigationBar>(app()->keyWindow());
    if (!bar)
        return false;
    auto left = bar->leftButton();
    // A left button that is not marked as a back button does not count, so Backspace and Alt+Left
    // do not press it.
    return left && left->isBackButton && bar->tapLeftButton();
}

// The bar's cancel button (the picker's, the receive screen's): the one titled "Cancel".
bool QtWindow::cancel() {
    auto bar = QtFrontmostShownView<UINavigationBar>(app()->keyWindow());
    if (!bar)
        return false;
    // The title is matched exactly, and the left side wins if both buttons carry it. Renaming the
    // button elsewhere would stop Escape from finding it, and pressRightButton would then press
    // it.
    if (auto left = bar->leftButton(); left && left->title == "Cancel")
        return bar->tapLeftButton();
    if (auto right = bar->rightButton(); right && right->title == "Cancel")
        return bar->tapRightButton();
    return false;
}

// The bar's right button when it goes on ("Send", "Import"); a cancel button there is Escape's.
bool QtWindow::pressRightButton() {
    auto bar = QtFrontmostShownView<UINavigationBar>(app()->keyWindow());
    if (!bar)
        return false;
    auto right = bar->rightButton();
    return right && right->title != "Cancel" && bar->tapRightButton();
}

bool QtWindow::moveSelection(int delta) {
    auto table = QtFrontmostShownView<UITableView>(app()->keyWindow());
    if (!table)
        return false;
    auto next = QtNeighbourRow(*table, table->indexPathForSelectedRow(), delta);
    // No neighbour means nothing is selected or scrolled, and the key counts as unused.
    if (!next)
        return false;
    // None leaves the scrolling to the next line, which brings the row's rectangle into view.
    table->selectRowAtIndexPath(next, false, UITableViewScrollPosition::None);
    table->scrollRectToVisible(table->rectForRowAtIndexPath(*next), false);
    // The focus follows the selection, since Enter and Space ask focus_ before they turn to the
    // selected row.
    focus_.focusRow(app()->keyWindow(), *next);
    return true;
}

bool QtWindow::activateSelection() {
    auto table = QtFrontmostShownView<UITableView>(app()->keyWindow());
    if (!table)
        return false;
    auto selected = table->indexPathForSelectedRow();
    // Goes through the table's own tap, so Enter on a selected row acts as a tap on it.
    return selected && table->tapRowAtIndexPath(*selected);
}

bool QtWindow::flipSelectedSwitch() {
    auto table = QtFrontmostShownView<UITableView>(app()->keyWindow());
    if (!table)
        return false;
    auto selected = table->indexPathForSelectedRow();
    if (!selected)
        return false;
    auto cell = table->cellForRowAtIndexPath(*selected);
    // No cell, no accessory view and an accessory of another type all end alike: control is null
    // and the answer is false.
    auto control = cell ? std::dynamic_pointer_cast<UISwitch>(cell->accessoryView()) : nullptr;
    return control && control->flip();
}
