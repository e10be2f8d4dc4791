#pragma once
// A rectangle of the screen and the root of everything shown. A view has a frame in its
// superview's coordinates, bounds in its own (the bounds' origin is where its content is scrolled
// to), subviews that it owns in back-to-front order, and a superview that it does not own.
// Views are touched on the main thread only; a view may be made and configured on another thread
// as long as it is not yet in a window.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"
#include "UIKit/CGGeometry.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIKitTypes.h"

class UIPainter;
class UIViewController;
class UIWindow;

class UIView : public NSObject {
  public:
    UIView() = default;
    // Second phase of construction; answers whether the view is usable (the base always is).
    virtual bool initWithFrame(CGRect frame);

    // Geometry. Setting the frame keeps the bounds' origin and takes its size; inside an animation
    // block the change is recorded for the backend to animate.
    CGRect frame() const { return frame_; }
    virtual void setFrame(CGRect frame);
    CGRect bounds() const { return {boundsOrigin_, frame_.size}; }
    void setBounds(CGRect bounds);
    CGPoint center() const { return {CGRectGetMidX(frame_), CGRectGetMidY(frame_)}; }
    void setCenter(CGPoint center);

    // The tree. addSubview takes ownership and moves the view from any superview it had.
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    std::shared_ptr<UIView> superview() const { return superview_.lock(); }
    virtual void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubviewAtIndex(const std::shared_ptr<UIView>& view, size_t index);
    void bringSubviewToFront(const UIView* view);
    void removeFromSuperview();
    bool isDescendantOfView(const UIView* view) const;
    // The window that shows this view (its own, for a window), or nothing.
    std::shared_ptr<UIWindow> window() const;
    // The first view, this one or a descendant depth first, with the tag.
    std::shared_ptr<UIView> viewWithTag(NSInteger tag);

    NSInteger tag() const { return tag_; }
    virtual void setTag(NSInteger tag) { tag_ = tag; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    CGFloat alpha() const { return alpha_; }
    void setAlpha(CGFloat alpha);
    UIColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(UIColor color);
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips) { clipsToBounds_ = clips; }

    // Layout. setNeedsLayout marks the view; layoutIfNeeded runs layoutSubviews on every marked
    // view of the subtree, parents before children. A frame whose size changes marks the view.
    virtual void layoutSubviews() {}
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();
    // The size that fits the content within the given size; the base answers its current size.
    virtual CGSize sizeThatFits(CGSize size) const;
    // Resizes the frame (origin kept) to sizeThatFits of the current size.
    void sizeToFit();

    // Input focus: one view at a time holds it.
    virtual bool canBecomeFirstResponder() const { return false; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    static std::shared_ptr<UIView> currentFirstResponder();

    // Hit testing with a point in this view's bounds coordinates: the deepest visible,
    // interactive view containing it, front subviews first.
    virtual std::shared_ptr<UIView> hitTest(CGPoint point);
    virtual bool pointInside(CGPoint point) const;
    // Points between the bounds coordinates of two views of one tree (nothing: the tree's root).
    CGPoint convertPointToView(CGPoint point, const UIView* view) const;
    CGPoint convertPointFromView(CGPoint point, const UIView* view) const;
    CGRect convertRectToView(CGRect rect, const UIView* view) const;

    // Input from the backend, with a point in this view's bounds coordinates; answers whether the
    // view took it. The window passes a tap or a scroll to the view hit and then up its
    // superviews until one takes it. The base takes neither.
    virtual bool handleTap(CGPoint point);
    virtual bool handleScroll(CGFloat dx, CGFloat dy);

    // Drawing. draw paints this view's own content in its bounds coordinates (the base fills the
    // background colour); drawHierarchy paints the view and its subviews, translated, clipped and
    // faded, in the coordinates of the superview, skipping hidden ones.
    virtual void draw(UIPainter& painter) const;
    // Paints over the subviews, in the bounds coordinates (a table's section index); the base
    // paints nothing.
    virtual void drawOverlay(UIPainter& /*painter*/) const {}
    void drawHierarchy(UIPainter& painter) const;
    // Tells the backend that the model changed and the screen should be painted again.
    static void setNeedsDisplay();
    // Increases at every setNeedsDisplay; a backend compares it to know whether to repaint.
    static unsigned long displayGeneration();

    // Animation blocks: frame changes between begin and commit are recorded with the duration
    // (default 0.2 s) and animated by the backend; blocks nest, the outermost commit ends them.
    static void beginAnimations(const std::optional<std::string>& animationID = std::nullopt,
                                void* context = nullptr);
    static void setAnimationDuration(double seconds);
    static void commitAnimations();
    static bool isInsideAnimationBlock();

    // The screen whose view this is, if any (set by UIViewController::setView).
    std::shared_ptr<UIViewController> viewController() const { return viewController_.lock(); }
    void setViewController(const std::weak_ptr<UIViewController>& controller) {
        viewController_ = controller;
    }

  protected:
    // Called after the view joined or left a window (window() already answers the new one).
    virtual void didMoveToWindow() {}
    // Called when the frame's size changed.
    virtual void frameSizeDidChange() {}

  private:
    void removeSubviewInternal(const UIView* view);
    void notifyMovedToWindow();
    void layoutTreeIfNeeded();

    CGRect frame_;
    CGPoint boundsOrigin_;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::weak_ptr<UIView> superview_;
    std::weak_ptr<UIViewController> viewController_;
    NSInteger tag_ = 0;
    bool hidden_ = false;
    CGFloat alpha_ = 1;
    UIColor backgroundColor_ = UIColor::clearColor();
    bool userInteractionEnabled_ = true;
    bool clipsToBounds_ = false;
    bool needsLayout_ = true;
};

// View made and initialised with a frame, or nothing when its init fails.
template <class V = UIView>
std::shared_ptr<V> UIMakeView(CGRect frame = CGRectZero) {
    auto view = std::make_shared<V>();
    if (!view->initWithFrame(frame))
        return nullptr;
    return view;
}
