/*
 * Keeps a control's state flags and its list of registered actions, and sends the matching ones
 * when an event is raised. The flags are stored and trigger a redraw, but sending does not consult
 * them.
 */
#include "UIKit/UIControl.h"

#include <algorithm>

#include "UIKit/UIKitInternal.h"

void UIControl::setEnabled(bool enabled) {
    enabled_ = enabled;
    setNeedsDisplay();
}

void UIControl::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void UIControl::addTarget(UIAction action, UIControlEvents events) {
    if (!action || events == UIControlEvents::None)
        return;
    actions_.push_back({std::move(action), events});
}

void UIControl::removeTarget(const void* target, UIControlEvents events) {
    // One shared event is enough to drop the whole registration, including its other events.
    std::erase_if(actions_, [&](const Registration& r) {
        return r.action.hasTarget(target) && (r.events & events);
    });
}

void UIControl::sendActionsForControlEvents(UIControlEvents events) {
    // Held for the whole loop, so an action that releases the control cannot destroy it midway.
    auto self = uikit_internal::strongSelf<UIControl>(this);
    // A copy: an action may add or remove targets.
    auto actions = actions_;
    for (const auto& r : actions) {
        if (r.events & events)
            r.action.send(self);
    }
}
