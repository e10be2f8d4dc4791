#pragma once
// Paints the screen (the window's whole area, UIScreen's size): the key window's view tree and the
// alert over it, through QtPainter. It also shows what the model marks as animated: a pushed or
// popped screen slides, a modal screen slides up or down, an alert or a change of bar buttons
// fades, and a frame changed inside an animation block moves over its duration. The model always
// holds the final state; the renderer keeps the last frame it showed to draw the way from there.
#include <QElapsedTimer>
#include <QImage>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Qt/QtImageCache.h"
#include "Qt/QtWebPages.h"
#include "UIKit/CGGeometry.h"
#include "UIKit/UIAnimation.h"

class QPainter;
class UIView;
class UIWebView;

class QtScreenRenderer {
  public:
    QtScreenRenderer();

    // Takes the model's animation records, starting the transitions they ask for from the frame
    // shown last. Called after every change to the model (input, main-queue work) and before
    // painting.
    void collectAnimations();
    // Lays out the key window and tells web views the height of their pages.
    void prepare();
    // The screen's size in points now (it follows the window).
    static QSizeF screenSize();

    // The screen as shown now, at the device pixel ratio (an image of screenSize() points).
    // animate false draws the final state and ends every running transition.
    QImage renderFrame(qreal devicePixelRatio, bool animate = true);
    // Paints the final state of the screen (no transition) into a painter of screenSize()
    // points.
    void paintScreen(QPainter& painter);

    // Something moves: a transition or frame animation runs, or an activity indicator turns.
    bool isTransitionRunning() const;
    bool hasSpinningIndicator() const;

    // The link of a web view under a point of the screen, resolved against its page's base.
    struct Link {
        std::shared_ptr<UIWebView> webView;
        QUrl url;
    };
    std::optional<Link> linkAt(CGPoint point);

    // The clock that animations run by, in milliseconds (nothing: the real one). Tests step it.
    void setClock(std::function<qint64()> clock) { clockOverride_ = std::move(clock); }

    // A tooltip: the whole of a text cut short, shown under the point (screen points).
    struct Tooltip {
        std::string text;
        CGPoint point;
    };
    void setTooltip(std::optional<Tooltip> tooltip) { tooltip_ = std::move(tooltip); }
    const std::optional<Tooltip>& tooltip() const { return tooltip_; }

    // The keyboard focus ring, in screen points, drawn over the screen (nothing: no ring).
    void setFocusRing(std::optional<CGRect> rect) { focusRing_ = rect; }

    // Forgets the last frame and running animations (the screen changed beyond recognition).
    void reset();
    QtWebPages& pages() { return pages_; }

  private:
    struct Transition {
        UIAnimationRecord::Kind kind = UIAnimationRecord::Kind::Push;
        QImage before;
        QRectF region;  // points of the screen that slide
        double duration = 0;
        qint64 startMs = 0;
    };
    struct FrameAnimation {
        std::weak_ptr<UIView> view;
        CGRect from;
        CGRect to;
        double duration = 0;
        qint64 startMs = 0;
    };

    void paintTransition(QPainter& painter, const QImage& live, const Transition& t,
                         double progress);
    double progressOf(qint64 startMs, double duration) const;
    qint64 now() const { return clockOverride_ ? clockOverride_() : clock_.elapsed(); }

    QtImageCache images_;
    QtWebPages pages_;
    QElapsedTimer clock_;
    std::function<qint64()> clockOverride_;
    QImage lastFrame_;
    std::optional<Transition> transition_;
    std::vector<FrameAnimation> frames_;
    std::optional<CGRect> focusRing_;
    std::optional<Tooltip> tooltip_;
    void paintTooltip(QPainter& painter);
};

// Smooth start and end (ease in and out) of a progress from 0 to 1.
double QtEaseInOut(double t);
