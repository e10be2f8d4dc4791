/*
 * Keeps the view tree with its geometry, focus, layout and painting. Parents own their subviews
 * and children point back weakly, so questions about windows, ancestors and coordinates are
 * answered by walking up the superviews. Setters that change the look only raise a shared counter
 * and notify the backend; painting happens later, from drawHierarchy downwards. Layout is likewise
 * marked first and run by layoutIfNeeded. All views share one animation block and one first
 * responder slot, so frame changes of different views between begin and commit are gathered
 * together.
 */
#include "UIKit/UIView.h"

#include <algorithm>
#include <atomic>

#include "Foundation/NSRunLoop.h"
#include "UIKit/UIAnimation.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIKitInternal.h"
#include "UIKit/UIPainter.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

using uikit_internal::strongSelf;

namespace {

// One block serves all nesting levels: depth counts the begins still open, and changes waits for
// the outermost commit.
struct AnimationBlock {
    int depth = 0;
    double duration = 0.2;
    std::vector<UIAnimationRecord> changes;
};
AnimationBlock& animationBlock() {
    static AnimationBlock block;
    return block;
}

// The slot is weak, so having the focus does not keep a view alive; once the view is destroyed,
// the slot reads as empty.
std::weak_ptr<UIView>& firstResponderSlot() {
    static std::weak_ptr<UIView> responder;
    return responder;
}

// Atomic because a view may be configured on another thread before it is in a window, and its
// setters raise this counter too.
std::atomic<unsigned long> gDisplayGeneration{0};
// A count rather than a flag, so that suppressions can nest: appearance calls stay off until the
// last one is destroyed.
int gAppearanceSuppression = 0;

}  // namespace

namespace uikit_internal {
AppearanceSuppression::AppearanceSuppression() {
    ++gAppearanceSuppression;
}
AppearanceSuppression::~AppearanceSuppression() {
    --gAppearanceSuppression;
}
bool AppearanceSuppression::active() {
    return gAppearanceSuppression > 0;
}
}  // namespace uikit_internal

bool UIView::initWithFrame(CGRect frame) {
    frame_ = frame;
    return true;
}

void UIView::setFrame(CGRect frame) {
    if (frame == frame_)
        return;
    const CGRect old = frame_;
    frame_ = frame;
    auto& block = animationBlock();
    if (block.depth > 0) {
        auto self = strongSelf<UIView>(this);
        auto same = std::find_if(block.changes.begin(), block.changes.end(),
                                 [&](const UIAnimationRecord& r) { return r.view.lock() == self; });
        // A view has one record per block, which keeps its first starting frame: moves from x 0 to
        // 10 and then to 30 are animated as 0 to 30.
        if (same != block.changes.end()) {
            same->to = frame;
        } else if (self) {
            UIAnimationRecord record;
            record.kind = UIAnimationRecord::Kind::Frame;
            record.animated = true;
            record.view = self;
            record.from = old;
            record.to = frame;
            block.changes.push_back(record);
        }
    }
    // A mere move needs no new layout, because subviews are placed in this view's own coordinates.
    // The hook runs after frame_ is stored, so an override sees the new size.
    if (old.size != frame.size) {
        needsLayout_ = true;
        frameSizeDidChange();
    }
    setNeedsDisplay();
}

// The origin only scrolls the content and marks no layout. The size goes through setFrame, and so
// follows its rules for layout and animation, with the frame's origin kept.
void UIView::setBounds(CGRect bounds) {
    if (bounds.origin != boundsOrigin_) {
        boundsOrigin_ = bounds.origin;
        setNeedsDisplay();
    }
    if (bounds.size != frame_.size)
        setFrame({frame_.origin, bounds.size});
}

// The size is kept and the origin derived: centre (50, 50) with size 20 x 10 gives origin (40,
// 45).
void UIView::setCenter(CGPoint center) {
    setFrame({{center.x - frame_.size.width / 2, center.y - frame_.size.height / 2}, frame_.size});
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
    // Refusing this view and its ancestors keeps the tree free of cycles, in which views would own
    // each other and walks up the superviews would not end.
    if (!view || view.get() == this || isDescendantOfView(view.get()))
        return;
    if (window())
        NSAssertMainThread();
    // Read before the view is detached, since window() is found through the superview.
    const bool hadWindow = static_cast<bool>(view->window());
    if (auto old = view->superview()) {
        old->removeSubviewInternal(view.get());
    }
    subviews_.push_back(view);
    view->superview_ = strongSelf<UIView>(this);
    // A move within one window sends no notification, as the view had a window before and has one
    // after.
    if (hadWindow != static_cast<bool>(view->window()))
        view->notifyMovedToWindow();
    setNeedsLayout();
    setNeedsDisplay();
}

// addSubview does the checks and the detaching, then the view is moved from the end to its place.
// The index counts without the view itself: A inserted at 1 in A, B, C gives B, A, C. An index
// past the end means the front.
void UIView::insertSubviewAtIndex(const std::shared_ptr<UIView>& view, size_t index) {
    addSubview(view);
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end())
        return;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())),
                     view);
}

void UIView::bringSubviewToFront(const UIView* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [&](const auto& v) { return v.get() == view; });
    if (it == subviews_.end())
        return;
    // The copy keeps the view alive while the list, perhaps its only owner, lets go of it.
    auto keep = *it;
    subviews_.erase(it);
    subviews_.push_back(std::move(keep));
    setNeedsDisplay();
}

void UIView::removeSubviewInternal(const UIView* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [&](const auto& v) { return v.get() == view; });
    if (it != subviews_.end())
        subviews_.erase(it);
}

void UIView::removeFromSuperview() {
    auto parent = superview();
    if (!parent)
        return;
    // The parent may hold the last strong reference; without this one the view could be destroyed
    // halfway through its own method.
    auto keep = strongSelf<UIView>(this);
    auto window = std::dynamic_pointer_cast<UIWindow>(parent);
    if (window || parent->window())
        NSAssertMainThread();
    // A screen's view leaving a window makes the screen disappear.
    auto controller =
        window && !uikit_internal::AppearanceSuppression::active() ? viewController() : nullptr;
    if (controller)
        controller->viewWillDisappear(false);
    const bool hadWindow = static_cast<bool>(this->window());
    // The focus is dropped for a responder anywhere in the leaving subtree, so that typing does
    // not go on to a view taken out of the tree.
    if (auto responder = firstResponderSlot().lock()) {
        if (responder.get() == this || responder->isDescendantOfView(this)) {
            firstResponderSlot().reset();
        }
    }
    parent->removeSubviewInternal(this);
    superview_.reset();
    // Sent only once superview_ is reset, so that the whole subtree finds no window.
    if (hadWindow)
        notifyMovedToWindow();
    parent->setNeedsLayout();
    setNeedsDisplay();
    if (controller)
        controller->viewDidDisappear(false);
}

bool UIView::isDescendantOfView(const UIView* view) const {
    // The walk starts at this view, so a view counts as its own descendant.
    for (const UIView* v = this; v; v = v->superview_.lock().get()) {
        if (v == view)
            return true;
    }
    return false;
}

std::shared_ptr<UIWindow> UIView::window() const {
    const UIView* root = this;
    std::shared_ptr<UIView> parent;
    // parent holds a strong reference to the current root while the walk looks for the next
    // superview.
    while ((parent = root->superview()))
        root = parent.get();
    if (!dynamic_cast<const UIWindow*>(root))
        return nullptr;
    auto owned = root->weak_from_this().lock();
    if (!owned)
        return nullptr;
    return std::const_pointer_cast<UIWindow>(std::static_pointer_cast<const UIWindow>(owned));
}

std::shared_ptr<UIView> UIView::viewWithTag(NSInteger tag) {
    // Untagged views have tag 0, so asking one of them for tag 0 answers that view itself.
    if (tag_ == tag)
        return strongSelf<UIView>(this);
    for (const auto& sub : subviews_) {
        if (auto found = sub->viewWithTag(tag))
            return found;
    }
    return nullptr;
}

void UIView::setHidden(bool hidden) {
    if (hidden_ == hidden)
        return;
    hidden_ = hidden;
    setNeedsDisplay();
}

void UIView::setAlpha(CGFloat alpha) {
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    setNeedsDisplay();
}

void UIView::setBackgroundColor(UIColor color) {
    backgroundColor_ = color;
    setNeedsDisplay();
}

void UIView::setNeedsLayout() {
    needsLayout_ = true;
}

void UIView::layoutIfNeeded() {
    NSAssertMainThread();
    layoutTreeIfNeeded();
}

void UIView::layoutTreeIfNeeded() {
    auto keep = strongSelf<UIView>(this);
    if (needsLayout_) {
        // Cleared before the call, so that a setNeedsLayout made during layoutSubviews survives
        // for the next pass.
        needsLayout_ = false;
        layoutSubviews();
    }
    // A copy: layout may add and remove subviews.
    auto subviews = subviews_;
    // Descends even when this view was not marked, because marking a view does not mark its
    // ancestors.
    for (const auto& sub : subviews)
        sub->layoutTreeIfNeeded();
}

CGSize UIView::sizeThatFits(CGSize) const {
    return frame_.size;
}

void UIView::sizeToFit() {
    setFrame({frame_.origin, sizeThatFits(frame_.size)});
}

bool UIView::becomeFirstResponder() {
    NSAssertMainThread();
    if (!canBecomeFirstResponder())
        return false;
    auto current = firstResponderSlot().lock();
    if (current.get() == this)
        return true;
    // The current holder gives up the focus before the slot is filled; if it declines, nothing
    // changes.
    if (current && !current->resignFirstResponder())
        return false;
    firstResponderSlot() = strongSelf<UIView>(this);
    return true;
}

bool UIView::resignFirstResponder() {
    NSAssertMainThread();
    // A view without the focus also answers true, and the focus of another view is left alone.
    if (firstResponderSlot().lock().get() == this)
        firstResponderSlot().reset();
    return true;
}

bool UIView::isFirstResponder() const {
    return firstResponderSlot().lock().get() == this;
}

std::shared_ptr<UIView> UIView::currentFirstResponder() {
    return firstResponderSlot().lock();
}

std::shared_ptr<UIView> UIView::hitTest(CGPoint point) {
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01)
        return nullptr;
    // A point outside the bounds ends the search here, so a subview reaching beyond them gets no
    // hits there, even where it is painted.
    if (!pointInside(point))
        return nullptr;
    auto subviews = subviews_;
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        const auto& sub = *it;
        // Into the subview's own coordinates: with its frame at x 20 and its content scrolled to
        // 100, point 25 becomes 105.
        CGPoint inner{point.x - sub->frame_.origin.x + sub->boundsOrigin_.x,
                      point.y - sub->frame_.origin.y + sub->boundsOrigin_.y};
        if (auto hit = sub->hitTest(inner))
            return hit;
    }
    return strongSelf<UIView>(this);
}

bool UIView::pointInside(CGPoint point) const {
    return CGRectContainsPoint(bounds(), point);
}

namespace {
// From a view's bounds coordinates to its tree root's, and back.
CGPoint toRoot(const UIView* view, CGPoint p) {
    // Stops at the view without a superview, so the root's own frame is not added and the result
    // is in the root's bounds coordinates. A view at x 10 scrolled to 30 turns 35 into 15.
    for (auto parent = view->superview(); parent; view = parent.get(), parent = view->superview()) {
        p.x += view->frame().origin.x - view->bounds().origin.x;
        p.y += view->frame().origin.y - view->bounds().origin.y;
    }
    return p;
}
CGPoint fromRoot(const UIView* view, CGPoint p) {
    std::vector<const UIView*> chain;
    for (auto parent = view->superview(); parent; view = parent.get(), parent = view->superview()) {
        chain.push_back(view);
    }
    // Takes away, from the root's child down to the view, the same offsets that toRoot adds.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        p.x -= (*it)->frame().origin.x - (*it)->bounds().origin.x;
        p.y -= (*it)->frame().origin.y - (*it)->bounds().origin.y;
    }
    return p;
}
}  // namespace

CGPoint UIView::convertPointToView(CGPoint point, const UIView* view) const {
    CGPoint root = toRoot(this, point);
    return view ? fromRoot(view, root) : root;
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIView* view) const {
    CGPoint root = view ? toRoot(view, point) : point;
    return fromRoot(this, root);
}

CGRect UIView::convertRectToView(CGRect rect, const UIView* view) const {
    // Views are only shifted against each other, never scaled, so converting the origin is enough.
    return {convertPointToView(rect.origin, view), rect.size};
}

bool UIView::handleTap(CGPoint) {
    return false;
}
bool UIView::handleScroll(CGFloat, CGFloat) {
    return false;
}

void UIView::draw(UIPainter& painter) const {
    if (!backgroundColor_.isClear())
        painter.fillRect(bounds(), backgroundColor_);
}

void UIView::drawHierarchy(UIPainter& painter) const {
    if (hidden_ || alpha_ <= 0)
        return;
    painter.save();
    painter.translate(frame_.origin.x, frame_.origin.y);
    if (alpha_ < 1)
        painter.setOpacity(alpha_);
    // Clipping comes before the scroll shift, while the view's corner is still at (0, 0); after
    // it, the clip would move with the content.
    if (clipsToBounds_)
        painter.clipToRect(CGRectMake(0, 0, frame_.size.width, frame_.size.height));
    // Moves the content against the scroll: with a bounds origin of y 40, what lies at 40 is
    // painted at the top edge.
    painter.translate(-boundsOrigin_.x, -boundsOrigin_.y);
    draw(painter);
    for (const auto& sub : subviews_)
        sub->drawHierarchy(painter);
    drawOverlay(painter);
    painter.restore();
}

void UIView::setNeedsDisplay() {
    ++gDisplayGeneration;
    if (auto backend = UIApplicationGetBackend())
        backend->setNeedsDisplay();
}

unsigned long UIView::displayGeneration() {
    return gDisplayGeneration.load();
}

void UIView::beginAnimations(const std::optional<std::string>&, void*) {
    NSAssertMainThread();
    auto& block = animationBlock();
    // Only the outermost begin resets the block; a nested one must not lose the changes gathered
    // so far.
    if (block.depth++ == 0) {
        block.duration = 0.2;
        block.changes.clear();
    }
}

void UIView::setAnimationDuration(double seconds) {
    auto& block = animationBlock();
    if (block.depth > 0)
        block.duration = std::max(0.0, seconds);
}

void UIView::commitAnimations() {
    NSAssertMainThread();
    auto& block = animationBlock();
    // A commit without a begin does nothing, and an inner commit only lowers the depth.
    if (block.depth == 0 || --block.depth > 0)
        return;
    for (auto& change : block.changes) {
        // The duration is applied at the end, so the last one set, even in a nested block, holds
        // for every change, including earlier ones.
        change.duration = block.duration;
        UIAddAnimationRecord(std::move(change));
    }
    block.changes.clear();
}

bool UIView::isInsideAnimationBlock() {
    return animationBlock().depth > 0;
}

void UIView::notifyMovedToWindow() {
    didMoveToWindow();
    // A copy, because didMoveToWindow may add or remove subviews.
    auto subviews = subviews_;
    for (const auto& sub : subviews)
        sub->notifyMovedToWindow();
}
