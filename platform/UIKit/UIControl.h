#pragma once
// A view the user works: it sends actions to targets for control events. An action registered for
// several events is sent once per matching event; targets are not owned.
#include <memory>
#include <vector>

#include "UIKit/UIAction.h"
#include "UIKit/UIView.h"

class UIControl : public UIView {
  public:
    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    // addTarget:action:forControlEvents:
    void addTarget(UIAction action, UIControlEvents events);
    template <class T, class Selector>
    void addTarget(const std::shared_ptr<T>& target, Selector selector, UIControlEvents events) {
        addTarget(UIAction::make(target, selector), events);
    }
    // Removes the target's actions for the events (every action of the target for AllEvents).
    void removeTarget(const void* target, UIControlEvents events);
    size_t numberOfActions() const { return actions_.size(); }

    // Sends every action registered for any of the events, with this control as the sender.
    void sendActionsForControlEvents(UIControlEvents events);

  private:
    struct Registration {
        UIAction action;
        UIControlEvents events;
    };
    std::vector<Registration> actions_;
    bool enabled_ = true;
    bool highlighted_ = false;
};
