/*
 * Renders the key window and its alert into an image and shows running animations on the way to
 * the model's final state. renderFrame drives the work: it takes in the animation records, puts
 * moving views at their in-between frames, lays out and paints the live picture, puts the views
 * back and then blends in the picture from before a transition. Any number of frame animations and
 * at most one transition share one millisecond clock. The picture returned is kept as the start of
 * the next transition, so records must be collected before the changed model is painted.
 */
#include "Qt/QtScreenRenderer.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include "Qt/QtPainter.h"
#include "Qt/QtTextLayout.h"
#include "Qt/QtViewTree.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWebView.h"
#include "UIKit/UIWindow.h"

namespace {

using Kind = UIAnimationRecord::Kind;

// How long a fade of an alert or of the bar's buttons takes.
constexpr double kFadeDuration = 0.2;

// Gives a at t = 0 and b at t = 1; a move from x 0 to 320 stands at 80 when t is 0.25.
CGRect interpolate(const CGRect& a, const CGRect& b, double t) {
    const auto mix = [t](CGFloat x, CGFloat y) { return x + (y - x) * t; };
    return CGRectMake(mix(a.origin.x, b.origin.x), mix(a.origin.y, b.origin.y),
                      mix(a.size.width, b.size.width), mix(a.size.height, b.size.height));
}

// A view that is gone or in no window gives an empty rectangle, which collectAnimations takes as
// the sign to use the application frame.
QRectF screenRectOf(const std::shared_ptr<UIView>& view) {
    if (!view || !view->window())
        return {};
    return QtRectFor(view->convertRectToView(view->bounds(), nullptr));
}

}  // namespace

double QtEaseInOut(double t) {
    // After the clamp the curve gives 0 at 0, about 0.16 at 0.25, 0.5 at 0.5 and 1 at 1, with no
    // speed at either end.
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

QSizeF QtScreenRenderer::screenSize() {
    const CGRect b = UIScreen::mainScreen()->bounds();
    return QSizeF(b.size.width, b.size.height);
}

QtScreenRenderer::QtScreenRenderer() {
    clock_.start();
}

// A duration of zero or less counts as finished, which also avoids the division. With 0.2 seconds,
// 50 ms after the start gives 0.25; a clock stepped back before the start gives 0.
double QtScreenRenderer::progressOf(qint64 startMs, double duration) const {
    if (duration <= 0)
        return 1;
    return std::clamp(static_cast<double>(now() - startMs) / (duration * 1000), 0.0, 1.0);
}

void QtScreenRenderer::collectAnimations() {
    const qint64 now = this->now();
    const QRectF screen(QPointF(0, 0), screenSize());
    const QRectF application = QtRectFor(UIScreen::mainScreen()->applicationFrame());
    for (const UIAnimationRecord& record : UITakeAnimationRecords()) {
        // An unanimated frame change needs no handling here: renderFrame drops an older animation
        // once the view's frame differs from its target.
        if (!record.animated)
            continue;
        if (record.kind == Kind::Frame) {
            auto view = record.view.lock();
            if (!view || record.duration <= 0)
                continue;
            // A second move of the same view starts from where the first one has got to.
            CGRect from = record.from;
            // Keeps at most one animation per view. The model already stands at the end of the
            // first move, so without this a view sent from 0 to 100 and turned back halfway would
            // jump to 100 instead of leaving from 50.
            for (auto it = frames_.begin(); it != frames_.end(); ++it) {
                if (it->view.lock() == view) {
                    from = interpolate(it->from, it->to,
                                       QtEaseInOut(progressOf(it->startMs, it->duration)));
                    frames_.erase(it);
                    break;
                }
            }
            frames_.push_back({view, from, record.to, record.duration, now});
            continue;
        }
        // A transition needs the picture it starts from; before the first frame there is none.
        if (lastFrame_.isNull())
            continue;
        Transition t;
        t.kind = record.kind;
        t.before = lastFrame_;
        t.startMs = now;
        switch (record.kind) {
            case Kind::Push:
            case Kind::Pop:
                // Only the pushed or popped view's area slides; what lies outside it, such as a
                // bar, is faded by paintTransition.
                t.region = screenRectOf(record.view.lock());
                if (t.region.isEmpty())
                    t.region = application;
                t.duration = record.duration > 0 ? record.duration : UITransitionDuration;
                break;
            case Kind::PresentModal:
            case Kind::DismissModal:
                t.region = application;
                t.duration = record.duration > 0 ? record.duration : UITransitionDuration;
                break;
            // The remaining kinds fade the whole screen and use the shorter default duration.
            default:
                t.region = screen;
                t.duration = record.duration > 0 ? record.duration : kFadeDuration;
                break;
        }
        // Replaces a transition still running. Its before picture is the blended frame last shown,
        // so the new one sets off from what was on screen; of several records taken at once the
        // last wins.
        transition_ = std::move(t);
    }
}

void QtScreenRenderer::prepare() {
    auto window = UIApplication::sharedApplication()->keyWindow();
    if (!window)
        return;
    window->layoutIfNeeded();
    bool heightsChanged = false;
    QtForEachShownView(window, [&](const std::shared_ptr<UIView>& view) {
        auto web = std::dynamic_pointer_cast<UIWebView>(view);
        // Pages are laid out to the view's width, so a view without one has no height to measure
        // yet.
        if (!web || web->html().empty() || web->bounds().size.width <= 0)
            return;
        QtWebDocument& document =
            pages_.documentFor(web->html(), web->baseURL().get(), web->bounds().size.width);
        const CGFloat height = std::ceil(document.size().height());
        // The tolerance keeps an unchanged page from causing a second layout in every frame. That
        // layout waits until the walk is over, so the tree is not laid out again while it is being
        // visited.
        if (std::abs(web->contentSize().height - height) > 0.5) {
            web->setDocumentHeight(height);
            heightsChanged = true;
        }
    });
    if (heightsChanged)
        window->layoutIfNeeded();
}

void QtScreenRenderer::paintScreen(QPainter& painter) {
    // Undoes the render hints and whatever drawScreen leaves behind, so the ring and the tooltip
    // start from the caller's painter state.
    painter.save();
    painter.fillRect(QRectF(QPointF(0, 0), screenSize()), Qt::black);
    {
        QtPainter adapter(painter, images_, pages_);
        UIApplication::sharedApplication()->drawScreen(adapter);
    }
    painter.restore();
    // Drawn after the tree so that no view covers the ring, and left out while an alert lies over
    // the window.
    if (focusRing_ && !UIApplication::sharedApplication()->visibleAlert()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        const UIColor ring = UIColor::focusRingColor();
        painter.setPen(QPen(QColor::fromRgbF(ring.red(), ring.green(), ring.blue()), 2.5));
        painter.setBrush(Qt::NoBrush);
        // The pen reaches 1.25 to either side of the path, so an inset of 1.5 keeps the whole ring
        // within the rectangle.
        painter.drawRoundedRect(QtRectFor(*focusRing_).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
        painter.restore();
    }
    if (tooltip_)
        paintTooltip(painter);
}

void QtScreenRenderer::paintTooltip(QPainter& painter) {
    const QSizeF screen = screenSize();
    const QFont font = QtFontFor(UIFont::systemFontOfSize(13));
    const QFontMetricsF metrics(font);
    // Leaves 10 points free on each side of a narrow screen: 300 wide on a screen of 320, and no
    // more than 420 on a wide one.
    const qreal maxWidth = std::min<qreal>(screen.width() - 20, 420);
    // Measured with the same font and wrap flags as the drawing below; if they differed, the text
    // could break into more lines than the box has room for.
    const QRectF text = metrics.boundingRect(QRectF(0, 0, maxWidth, screen.height()),
                                             Qt::TextWordWrap | Qt::TextWrapAnywhere,
                                             QString::fromStdString(tooltip_->text));
    // The padding of 6 at the sides and 4 above and below is taken off again when the text is
    // drawn. In the clamp below, the inner max keeps the upper bound from falling under 4, as
    // std::clamp requires.
    QRectF box(0, 0, text.width() + 12, text.height() + 8);
    // Below the point, kept inside the screen.
    box.moveTo(std::clamp<qreal>(tooltip_->point.x - box.width() / 2, 4,
                                 std::max<qreal>(4, screen.width() - box.width() - 4)),
               tooltip_->point.y + 18);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x20, 0x24, 0x2a, 0xf0));
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(box.adjusted(6, 4, -6, -4), Qt::TextWordWrap | Qt::TextWrapAnywhere,
                     QString::fromStdString(tooltip_->text));
    painter.restore();
}

void QtScreenRenderer::paintTransition(QPainter& painter, const QImage& live, const Transition& t,
                                       double progress) {
    const double e = QtEaseInOut(progress);
    const QRectF& r = t.region;
    const auto drawShifted = [&](const QImage& image, qreal dx, qreal dy, const QRectF& clip) {
        painter.save();
        painter.setClipRect(clip);
        painter.translate(dx, dy);
        painter.drawImage(QPointF(0, 0), image);
        painter.restore();
    };
    const auto fadeOutside = [&](const QImage& image, double opacity) {
        // The region is cut out in whole points, so the fading picture does not paint over the
        // sliding one.
        QRegion outside(QRectF(QPointF(0, 0), screenSize()).toAlignedRect());
        outside -= QRegion(r.toAlignedRect());
        painter.save();
        painter.setClipRegion(outside);
        painter.setOpacity(opacity);
        painter.drawImage(QPointF(0, 0), image);
        painter.restore();
    };
    // The final state lies underneath, so whatever a case leaves uncovered already shows the new
    // screen.
    painter.drawImage(QPointF(0, 0), live);
    switch (t.kind) {
        case Kind::Push:
            // The old screen leaves to the left, the new one comes in from the right; the bar's
            // contents fade across.
            drawShifted(t.before, -e * r.width(), 0, r);
            drawShifted(live, (1 - e) * r.width(), 0, r);
            fadeOutside(t.before, 1 - e);
            break;
        case Kind::Pop:
            drawShifted(live, -(1 - e) * r.width(), 0, r);
            drawShifted(t.before, e * r.width(), 0, r);
            fadeOutside(t.before, 1 - e);
            break;
        case Kind::PresentModal:
            // The old screen has to cover the live one first, or the modal screen would be visible
            // in place before it slides up. Dismissing needs no such step, as the live picture is
            // already the one being uncovered.
            painter.drawImage(QPointF(0, 0), t.before);
            drawShifted(live, 0, (1 - e) * r.height(), r);
            break;
        case Kind::DismissModal:
            drawShifted(t.before, 0, e * r.height(), r);
            break;
        default:
            painter.save();
            // The old picture fades out over the live one, which stays opaque, so the black
            // background never shines through.
            painter.setOpacity(1 - e);
            painter.drawImage(QPointF(0, 0), t.before);
            painter.restore();
            break;
    }
}

QImage QtScreenRenderer::renderFrame(qreal devicePixelRatio, bool animate) {
    // Must come before any painting: lastFrame_ still holds the picture from before the change.
    collectAnimations();
    // The records are taken even without animation, so they cannot start late in a following
    // frame.
    if (!animate) {
        transition_.reset();
        frames_.clear();
    }
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1;

    // Views that move are put where they have got to while the frame is painted, then back.
    struct Moved {
        std::shared_ptr<UIView> view;
        CGRect final;
    };
    std::vector<Moved> moved;
    for (auto it = frames_.begin(); it != frames_.end();) {
        auto view = it->view.lock();
        const double progress = progressOf(it->startMs, it->duration);
        // Finished, gone, or moved again without animation: nothing more to show.
        if (!view || progress >= 1 || view->frame() != it->to) {
            it = frames_.erase(it);
            continue;
        }
        moved.push_back({view, it->to});
        // Changes the model's frame for the time of the painting only; the final frame is
        // remembered in moved.
        view->setFrame(interpolate(it->from, it->to, QtEaseInOut(progress)));
        ++it;
    }
    // Runs after the views are moved, so their subviews are laid out for the in-between sizes.
    prepare();
    const QSizeF size = screenSize();
    // Rounds up so that a fraction of a pixel at the edge still has room: 375 points at 1.5 need
    // 563 pixels.
    QImage live(QSize(qCeil(size.width() * dpr), qCeil(size.height() * dpr)),
                QImage::Format_ARGB32_Premultiplied);
    // Has to be set before the painter begins, as it makes the painter count in points.
    live.setDevicePixelRatio(dpr);
    live.fill(Qt::black);
    {
        // The painter ends with this scope, before the image is shared or drawn from.
        QPainter painter(&live);
        paintScreen(painter);
    }
    // Gives every view its final frame back, and the layout below does so for their subviews, so
    // that hit testing and application code never meet the in-between state.
    for (auto it = moved.rbegin(); it != moved.rend(); ++it)
        it->view->setFrame(it->final);
    if (!moved.empty()) {
        if (auto window = UIApplication::sharedApplication()->keyWindow())
            window->layoutIfNeeded();
    }

    QImage out = live;
    if (transition_) {
        const double progress = progressOf(transition_->startMs, transition_->duration);
        if (progress >= 1) {
            transition_.reset();
        } else {
            out = QImage(live.size(), QImage::Format_ARGB32_Premultiplied);
            out.setDevicePixelRatio(dpr);
            out.fill(Qt::black);
            QPainter painter(&out);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            paintTransition(painter, live, *transition_, progress);
        }
    }
    // Keeps the blended picture, not the live one, so a transition that interrupts another starts
    // without a jump.
    lastFrame_ = out;
    images_.prune();
    return out;
}

// Finished animations are removed only by renderFrame, so this stays true until a frame after
// their end has been rendered; a caller that renders while it is true also gets the final state.
bool QtScreenRenderer::isTransitionRunning() const {
    return transition_.has_value() || !frames_.empty();
}

bool QtScreenRenderer::hasSpinningIndicator() const {
    // The count spares the walk through the tree when nothing turns.
    if (UIActivityIndicatorView::animatingCount() == 0)
        return false;
    // One that turns on a screen further down the stack needs no frames.
    bool shown = false;
    QtForEachShownView(UIApplication::sharedApplication()->keyWindow(),
                       [&](const std::shared_ptr<UIView>& view) {
                           auto spinner = std::dynamic_pointer_cast<UIActivityIndicatorView>(view);
                           shown = shown || (spinner && spinner->isAnimating());
                       });
    return shown;
}

std::optional<QtScreenRenderer::Link> QtScreenRenderer::linkAt(CGPoint point) {
    auto window = UIApplication::sharedApplication()->keyWindow();
    if (!window)
        return std::nullopt;
    std::shared_ptr<UIView> view = window->hitTest(point);
    std::shared_ptr<UIWebView> web;
    // The hit may be a view inside the web view, so the search climbs until it meets one.
    for (; view; view = view->superview()) {
        if ((web = std::dynamic_pointer_cast<UIWebView>(view)))
            break;
    }
    if (!web || web->html().empty())
        return std::nullopt;
    // The page is drawn with its top at the top of the web view's content (the bounds' origin
    // scrolls it) and its left edge at the view's left edge.
    const CGPoint inContent = web->convertPointFromView(point, window.get());
    // Asks for the page with the same HTML, base and width as prepare does, so the link is looked
    // up in the layout whose height was measured.
    QtWebDocument& document =
        pages_.documentFor(web->html(), web->baseURL().get(), web->bounds().size.width);
    auto url = document.linkAt(QPointF(inContent.x - web->bounds().origin.x, inContent.y));
    if (!url)
        return std::nullopt;
    return Link{web, *url};
}

// Without a last frame collectAnimations starts no transition until one has been rendered. The
// clock, focus ring and tooltip are kept.
void QtScreenRenderer::reset() {
    lastFrame_ = QImage();
    transition_.reset();
    frames_.clear();
}
