#pragma once
// What the model marks as animated, for the window backend to show. The model always holds the
// final state at once (a frame set inside an animation block is set immediately, a pushed screen is
// on the stack at once); each record says what changed and how, so that the backend can draw the
// way between. Transitions made without animation are recorded too (animated false), so that the
// backend and tests can tell the two apart. Main thread only.
#include <memory>
#include <vector>

#include "UIKit/CGGeometry.h"

class UIView;

struct UIAnimationRecord {
    enum class Kind {
        Frame,         // view moved from `from` to `to` over `duration`
        Push,          // navigation: view slid in from the right over otherView
        Pop,           // navigation: otherView slid out to the right, uncovering view
        PresentModal,  // view slid up over otherView
        DismissModal,  // otherView slid down, uncovering view
        ShowAlert,     // an alert appeared (view is empty: alerts are not views)
        DismissAlert,
        BarItems,  // the navigation bar's buttons changed (view: the bar)
    };
    Kind kind = Kind::Frame;
    bool animated = false;
    std::weak_ptr<UIView> view;
    std::weak_ptr<UIView> otherView;
    CGRect from;
    CGRect to;
    double duration = 0;
};

// The records since the last call, oldest first. Only the most recent 256 are kept, so that a
// model without a backend does not grow.
std::vector<UIAnimationRecord> UITakeAnimationRecords();
void UIAddAnimationRecord(UIAnimationRecord record);
// The standard duration of a transition: a push, a pop, a modal slide.
inline constexpr double UITransitionDuration = 0.35;
