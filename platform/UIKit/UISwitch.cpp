/*
 * Holds one on/off state in a control of fixed size and paints it as a track with a word and a
 * knob. A tap reaches flip(), which stores the new state through setOn() and then sends
 * ValueChanged, so listeners already read the new state.
 */
#include "UIKit/UISwitch.h"

#include "Foundation/NSRunLoop.h"
#include "UIKit/UIKitInternal.h"
#include "UIKit/UIPainter.h"

bool UISwitch::initWithFrame(CGRect frame) {
    return UIControl::initWithFrame({frame.origin, {kWidth, kHeight}});
}

void UISwitch::setFrame(CGRect frame) {
    UIControl::setFrame({frame.origin, {kWidth, kHeight}});
}

void UISwitch::setOn(bool on, bool animated) {
    lastChangeAnimated_ = animated;
    if (on_ == on)
        return;
    on_ = on;
    setNeedsDisplay();
}

bool UISwitch::flip() {
    NSAssertMainThread();
    if (!isEnabled() || !isUserInteractionEnabled())
        return false;
    // An action may drop the last outside reference to the switch, so this one holds it until the
    // actions have returned.
    auto keep = uikit_internal::strongSelf<UISwitch>(this);
    setOn(!on_, true);
    sendActionsForControlEvents(UIControlEvents::ValueChanged);
    return true;
}

// A disabled switch takes the tap too, so that it does not fall through to the row below it.
bool UISwitch::handleTap(CGPoint) {
    flip();
    return true;
}

CGSize UISwitch::sizeThatFits(CGSize) const {
    return {kWidth, kHeight};
}

void UISwitch::draw(UIPainter& painter) const {
    painter.save();
    if (!isEnabled())
        painter.setOpacity(0.5);
    const CGRect track = CGRectMake(0, 0, kWidth, kHeight);
    const CGFloat radius = 6;
    const UIFont font = UIFont::boldSystemFontOfSize(16);
    const CGFloat knobWidth = 40;
    // The word fills the 54 points that the knob leaves free (94 - 40). On, it spans x 0 to 54
    // with the knob at 54; off, the knob spans 0 to 40 and the word starts at 40.
    if (on_) {
        painter.fillRoundedRect(track, radius, UIColor::selectionBlueColor());
        painter.drawText("ON", CGRectMake(0, 5, kWidth - knobWidth, kHeight - 10), font,
                         UIColor::whiteColor(), UITextAlignment::Center, 1);
    } else {
        painter.fillRoundedRect(track, radius, UIColor::whiteColor());
        painter.drawText("OFF", CGRectMake(knobWidth, 5, kWidth - knobWidth, kHeight - 10), font,
                         UIColor::secondaryLabelColor(), UITextAlignment::Center, 1);
    }
    painter.strokeRoundedRect(track, radius, UIColor::grayColor(), 1);
    CGRect knob = CGRectMake(on_ ? kWidth - knobWidth : 0, 0, knobWidth, kHeight);
    painter.fillRoundedRect(knob, radius, UIColor::colorWithWhite(0.95, 1));
    painter.strokeRoundedRect(knob, radius, UIColor::grayColor(), 1);
    painter.restore();
}
