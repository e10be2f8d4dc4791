/*
 * Checks the basics of views: the tree and its coordinates, taps, layout, animation records, focus
 * and drawing, and besides them keyboard notifications and image sizes. Most tests build a few
 * views, often of a kind that counts the calls it gets, act on them and compare the counts or
 * frames. Focus, animation records and the screen's scale are shared by the whole program, so
 * tests take old records out before they start and put the scale back.
 */
#include <gtest/gtest.h>

#include "Foundation/NSData.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIRecordingPainter.h"
#include "UIKit/UIView.h"
#include "UIKitTestSupport.h"

namespace {

// A view that records what reaches it and answers as a test tells it to. A tap is stored before
// the answer is given, so a view that passes the tap on still shows that it was asked first.
class CountingView : public UIView {
  public:
    void layoutSubviews() override { ++layouts; }
    bool canBecomeFirstResponder() const override { return focusable; }
    bool handleTap(CGPoint point) override {
        taps.push_back(point);
        return takesTaps;
    }
    int layouts = 0;
    bool focusable = false;
    bool takesTaps = false;
    std::vector<CGPoint> taps;
};

class Views : public UIKitTest {};

TEST_F(Views, TreeOwnsDownwardsAndPointsConvertBetweenViews) {
    auto outer = UIMakeView<CountingView>(CGRectMake(10, 20, 200, 200));
    auto inner = UIMakeView<CountingView>(CGRectMake(5, 5, 50, 50));
    keyWindow()->addSubview(outer);
    outer->addSubview(inner);
    EXPECT_EQ(inner->superview(), outer);
    EXPECT_EQ(inner->window(), keyWindow());
    // Each step up adds the origin of the frame: x 1 + 5 + 10 = 16, y 1 + 5 + 20 = 26. A null
    // target means the window, and the next line goes the same way back.
    EXPECT_EQ(inner->convertPointToView({1, 1}, nullptr), CGPointMake(16, 26));
    EXPECT_EQ(inner->convertPointFromView({16, 26}, keyWindow().get()), CGPointMake(1, 1));

    // A scrolled superview moves its subviews by the bounds' origin.
    outer->setBounds(CGRectMake(0, 30, 200, 200));
    // The bounds' origin is taken off on the way up: y 1 + 5 - 30 + 20 = -4, while x is unchanged.
    EXPECT_EQ(inner->convertPointToView({1, 1}, nullptr), CGPointMake(16, -4));

    outer->addSubview(outer);  // a view is never its own subview
    // The one subview is still inner; the refused call added nothing.
    EXPECT_EQ(outer->subviews().size(), 1u);
    // Accepting this would close a loop in which each view owns the other, so neither would ever
    // be freed.
    inner->addSubview(outer);  // nor its ancestor's
    EXPECT_TRUE(inner->subviews().empty());

    // The weak pointer watches without owning. The superview gives up its share in
    // removeFromSuperview and the test gives up its own in reset, after which the view must be
    // gone.
    std::weak_ptr<UIView> weakInner = inner;
    inner->removeFromSuperview();
    EXPECT_EQ(inner->window(), nullptr);
    inner.reset();
    EXPECT_TRUE(weakInner.expired()) << "a removed view is no longer owned";
}

TEST_F(Views, TapsGoToTheDeepestVisibleViewThenUpTheTree) {
    auto back = UIMakeView<CountingView>(CGRectMake(0, 0, 320, 480));
    auto front = UIMakeView<CountingView>(CGRectMake(100, 100, 50, 50));
    keyWindow()->addSubview(back);
    back->addSubview(front);
    back->takesTaps = true;

    EXPECT_TRUE(keyWindow()->tapAt({110, 120}));
    ASSERT_EQ(front->taps.size(), 1u);
    // The window point less the origin of front: 110 - 100 and 120 - 100.
    EXPECT_EQ(front->taps[0], CGPointMake(10, 20)) << "in the view's own coordinates";
    EXPECT_EQ(back->taps.size(), 1u) << "not taken, so it went on to the superview";

    // The plus turns each lambda into a plain function pointer; without it the two have different
    // types and cannot stand in one list.
    for (auto change : {+[](UIView& v) { v.setHidden(true); },
                        +[](UIView& v) { v.setUserInteractionEnabled(false); }}) {
        // Both flags are restored first, so each pass tests one change alone.
        front->setHidden(false);
        front->setUserInteractionEnabled(true);
        change(*front);
        EXPECT_EQ(keyWindow()->hitTest({110, 120}), back);
    }
}

TEST_F(Views, LayoutRunsOnceForEachMarkedView) {
    auto view = UIMakeView<CountingView>(CGRectMake(0, 0, 10, 10));
    // A new view starts out marked, so the first call lays it out and the second finds nothing to
    // do.
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 1);
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 1);
    // Marking twice before a layout still gives one layout, because the mark is a state and not a
    // count.
    view->setNeedsLayout();
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 2);
    view->setFrame(CGRectMake(5, 5, 10, 10));
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 2) << "moving keeps the layout";
    view->setFrame(CGRectMake(5, 5, 20, 10));
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 3) << "resizing asks for a new one";
}

TEST_F(Views, AnimationBlockRecordsFrameChangesWithTheirDuration) {
    auto view = UIMakeView<UIView>(CGRectMake(0, 0, 320, 416));
    (void)UITakeAnimationRecords();
    // Also sets the height of 200 that the record below must give as its start.
    view->setFrame(CGRectMake(0, 0, 320, 200));
    EXPECT_TRUE(UITakeAnimationRecords().empty()) << "outside a block a change is immediate";

    UIView::beginAnimations(std::nullopt, nullptr);
    UIView::setAnimationDuration(0.25);
    // Two changes of one view in a block become one record, from the frame before the block to the
    // last one set; the 300 in between is not recorded.
    view->setFrame(CGRectMake(0, 0, 320, 300));
    view->setFrame(CGRectMake(0, 0, 320, 416));
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 320, 416)) << "the model holds the end at once";
    UIView::commitAnimations();
    auto records = UITakeAnimationRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, UIAnimationRecord::Kind::Frame);
    // The record holds its view weakly, so it has to be locked before it can be compared.
    EXPECT_EQ(records[0].view.lock(), view);
    EXPECT_EQ(records[0].from, CGRectMake(0, 0, 320, 200));
    EXPECT_EQ(records[0].to, CGRectMake(0, 0, 320, 416));
    EXPECT_DOUBLE_EQ(records[0].duration, 0.25);
}

TEST_F(Views, OneViewHoldsTheFocus) {
    auto a = UIMakeView<CountingView>();
    auto b = UIMakeView<CountingView>();
    EXPECT_FALSE(a->becomeFirstResponder()) << "a plain view does not take the focus";
    a->focusable = b->focusable = true;
    EXPECT_TRUE(a->becomeFirstResponder());
    EXPECT_TRUE(a->isFirstResponder());
    // Taking the focus also takes it from the view that had it, with no resign call by the test.
    EXPECT_TRUE(b->becomeFirstResponder());
    EXPECT_FALSE(a->isFirstResponder());
    EXPECT_EQ(UIView::currentFirstResponder(), b);
    // Leaves the program without a focused view again.
    b->resignFirstResponder();
    EXPECT_EQ(UIView::currentFirstResponder(), nullptr);
}

class KeyboardWatcher : public NSObject {
  public:
    void keyboardWillShow(const NSNotificationRef& n) {
        // The lookup gives a null pointer when there is no such value, and such a notification
        // adds no height.
        if (auto* bounds = n->userInfoValue<CGRect>(UIKeyboardBoundsUserInfoKey)) {
            heights.push_back(bounds->size.height);
        }
    }
    std::vector<CGFloat> heights;
};

TEST_F(Views, KeyboardNotificationsCarryTheKeyboardBounds) {
    auto watcher = std::make_shared<KeyboardWatcher>();
    auto center = NSNotificationCenter::defaultCenter();
    // Registered for the show notification alone and, with a null object, for any sender; the hide
    // posted below therefore adds nothing.
    center->addObserver(watcher, &KeyboardWatcher::keyboardWillShow, UIKeyboardWillShowNotification,
                        nullptr);
    UIKeyboardPostWillShow();
    UIKeyboardPostWillHide();
    // The first show used the default bounds, 216 high; this one brings its own.
    UIKeyboardPostWillShow(CGRectMake(0, 0, 480, 162));
    // The show posted after this must not arrive, so two heights are expected from three shows.
    center->removeObserver(watcher.get());
    UIKeyboardPostWillShow();
    EXPECT_EQ(watcher->heights, (std::vector<CGFloat>{216, 162}));
}

TEST_F(Views, DrawingSkipsHiddenViewsAndTranslatesToWindowCoordinates) {
    auto view = UIMakeView<UIView>(CGRectMake(10, 10, 50, 50));
    view->setBackgroundColor(UIColor::redColor());
    // If it were drawn, its fill would appear as a third rectangle at (10, 10).
    auto hidden = UIMakeView<UIView>(CGRectMake(0, 0, 5, 5));
    hidden->setBackgroundColor(UIColor::blueColor());
    hidden->setHidden(true);
    view->addSubview(hidden);
    keyWindow()->addSubview(view);
    UIRecordingPainter painter;
    UIApplication::sharedApplication()->drawScreen(painter);
    std::vector<CGRect> fills;
    // Only fills are compared, in drawing order: first one over the whole 320 by 480 screen, then
    // the view above it.
    for (const auto& r : painter.records()) {
        if (r.op == UIRecordingPainter::Op::FillRect)
            fills.push_back(r.rect);
    }
    EXPECT_EQ(fills, (std::vector<CGRect>{CGRectMake(0, 0, 320, 480), CGRectMake(10, 10, 50, 50)}));
}

TEST_F(Views, ImagesKnowTheirSizeFromTheFileHeader) {
    auto image = UIImage::imageNamed("person.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), CGSizeMake(32, 32));
    EXPECT_EQ(image->scale(), 1);
    EXPECT_EQ(UIImage::imageNamed("person.png"), image) << "cached by name";
    EXPECT_EQ(UIImage::imageNamed("missing.png"), nullptr);

    // The same name must now give another image, so the cached one cannot simply be returned. The
    // scale is set back before the next assertion, which could otherwise end the test with the
    // scale still at 2.
    UIScreen::mainScreen()->setScale(2);
    auto sharp = UIImage::imageNamed("person.png");
    UIScreen::mainScreen()->setScale(1);
    ASSERT_TRUE(sharp);
    EXPECT_EQ(sharp->pixelSize(), CGSizeMake(64, 64)) << "the @2x file on a dense screen";
    // 64 pixels at scale 2 are 32 points, so layout sees the same size on both screens.
    EXPECT_EQ(sharp->size(), CGSizeMake(32, 32));

    // Headers written out by hand. In the GIF the low byte comes first, 3 + 1 * 256 = 259; in the
    // JPEG the high byte does, and the height of 2 stands before the width of 256.
    struct Case {
        std::vector<uint8_t> bytes;
        std::optional<CGSize> size;
        const char* why;
    } cases[] = {
        {{'G', 'I', 'F', '8', '9', 'a', 3, 1, 2, 0}, CGSize{259, 2}, "GIF: little-endian"},
        {{0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 11, 8, 0, 2, 1, 0, 3},
         CGSize{256, 2},
         "JPEG: the start-of-frame after an APP0 segment"},
        {{0xFF, 0xD8, 0xFF, 0xE0, 0, 200}, std::nullopt, "JPEG: a segment past the end"},
        {{0x89, 'P', 'N', 'G'}, std::nullopt, "PNG: cut short"},
        {{'h', 'e', 'l', 'l', 'o'}, std::nullopt, "not an image"},
    };
    for (const auto& c : cases) {
        auto size = UIImage::pixelSizeOfImageData(NSData(c.bytes));
        // Whether there is a size is compared first; the values are read only when both sides have
        // one.
        EXPECT_EQ(size.has_value(), c.size.has_value()) << c.why;
        if (size && c.size) {
            EXPECT_EQ(*size, *c.size) << c.why;
        }
    }
}

}  // namespace
