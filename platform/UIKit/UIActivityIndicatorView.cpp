/*
 * Implements a spinner whose position is computed from the clock at each draw, so it stores no
 * animation step. Starting and stopping keep a process-wide count in line with each view's own
 * flag, and that count tells whether repainting is needed. Visibility follows the same flag
 * together with hidesWhenStopped_.
 */
#include "UIKit/UIActivityIndicatorView.h"

#include <atomic>
#include <chrono>
#include <cmath>

#include "UIKit/UIPainter.h"

namespace {
// Holds one unit for each view whose animating_ is true; the start, stop and destructor code must
// keep the two in step.
std::atomic<int> gAnimating{0};

CGFloat sideFor(UIActivityIndicatorViewStyle style) {
    return style == UIActivityIndicatorViewStyle::WhiteLarge ? 37 : 20;
}
}  // namespace

bool UIActivityIndicatorView::initWithActivityIndicatorStyle(UIActivityIndicatorViewStyle style) {
    style_ = style;
    CGFloat side = sideFor(style);
    return initWithFrame(CGRectMake(0, 0, side, side));
}

bool UIActivityIndicatorView::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame))
        return false;
    setUserInteractionEnabled(false);
    setHidden(hidesWhenStopped_ && !animating_);
    return true;
}

UIActivityIndicatorView::~UIActivityIndicatorView() {
    // A view destroyed while spinning gives its unit back; otherwise the count would never return
    // to zero.
    if (animating_)
        --gAnimating;
}

void UIActivityIndicatorView::setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style) {
    style_ = style;
    CGFloat side = sideFor(style);
    setFrame({frame().origin, {side, side}});
}

void UIActivityIndicatorView::startAnimating() {
    // A repeated start must not count the same view twice, since a single stop takes off only one.
    if (animating_)
        return;
    animating_ = true;
    ++gAnimating;
    setHidden(false);
}

void UIActivityIndicatorView::stopAnimating() {
    if (!animating_)
        return;
    animating_ = false;
    --gAnimating;
    if (hidesWhenStopped_)
        setHidden(true);
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // While stopped the change shows at once: passing false reveals a still spinner.
    if (!animating_)
        setHidden(hides);
}

int UIActivityIndicatorView::animatingCount() {
    return gAnimating.load();
}

CGSize UIActivityIndicatorView::sizeThatFits(CGSize) const {
    CGFloat side = sideFor(style_);
    return {side, side};
}

// Twelve spokes; the bright one goes round about once a second.
void UIActivityIndicatorView::draw(UIPainter& painter) const {
    const CGRect b = bounds();
    const CGFloat radius = std::min(b.size.width, b.size.height) / 2;
    const CGPoint centre{CGRectGetMidX(b), CGRectGetMidY(b)};
    const UIColor base =
        style_ == UIActivityIndicatorViewStyle::Gray ? UIColor::grayColor() : UIColor::whiteColor();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    const int lead = static_cast<int>((ms / 83) % 12);
    for (int i = 0; i < 12; ++i) {
        double angle = i * M_PI / 6;
        // Adding 12 keeps the remainder from going negative. With lead 3, spoke 2 has age 1 and
        // alpha of about 0.93, while spoke 4 has age 11 and about 0.21, so the tail fades behind
        // the lead.
        int age = (lead - i + 12) % 12;
        UIColor color = base.colorWithAlphaComponent(1.0 - age / 14.0);
        // Sine for x and minus cosine for y put spoke 0 at the top and number the others
        // clockwise, as y grows downwards.
        painter.strokeLine({centre.x + std::sin(angle) * radius * 0.45,
                            centre.y - std::cos(angle) * radius * 0.45},
                           {centre.x + std::sin(angle) * radius * 0.95,
                            centre.y - std::cos(angle) * radius * 0.95},
                           color, radius * 0.18);
    }
}
