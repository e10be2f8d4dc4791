#pragma once
// An on/off switch of the standard size, 94 x 27 points, whatever frame it is given. A user's
// flip (a tap, or flip() from the backend) changes the state and sends the value-changed actions
// with the switch; setting the state by code sends nothing. A disabled switch cannot be flipped.
#include "UIKit/UIControl.h"

class UISwitch : public UIControl {
  public:
    static constexpr CGFloat kWidth = 94;
    static constexpr CGFloat kHeight = 27;

    bool initWithFrame(CGRect frame) override;
    void setFrame(CGRect frame) override;

    bool isOn() const { return on_; }
    void setOn(bool on) { setOn(on, false); }
    void setOn(bool on, bool animated);
    // Whether the last change of state was asked to animate (for the backend).
    bool lastChangeAnimated() const { return lastChangeAnimated_; }

    // The user's flip; answers whether the switch changed.
    bool flip();
    bool handleTap(CGPoint point) override;

    CGSize sizeThatFits(CGSize size) const override;
    void draw(UIPainter& painter) const override;

  private:
    bool on_ = false;
    bool lastChangeAnimated_ = false;
};
