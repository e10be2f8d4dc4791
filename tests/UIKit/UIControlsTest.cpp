#include <gtest/gtest.h>

#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITextMeasurer.h"
#include "UIKitTestSupport.h"

namespace {

class SwitchTarget : public NSObject {
  public:
    void switchAction(const std::shared_ptr<UISwitch>& sender) {
        senders.push_back(sender);
        // Copied at the time of the call, since the sender's own state may have changed by the
        // time a test looks.
        states.push_back(sender->isOn());
    }
    std::vector<std::shared_ptr<UISwitch>> senders;
    std::vector<bool> states;
};

class Controls : public UIKitTest {};

TEST_F(Controls, FlippedSwitchSendsValueChangedWithItself) {
    auto target = std::make_shared<SwitchTarget>();
    auto control = UIMakeView<UISwitch>(CGRectZero);
    control->setTag(4);
    control->addTarget(target, &SwitchTarget::switchAction, UIControlEventValueChanged);

    EXPECT_TRUE(control->flip());
    ASSERT_EQ(target->senders.size(), 1u);
    EXPECT_EQ(target->senders[0], control);
    EXPECT_EQ(target->senders[0]->tag(), 4);
    EXPECT_EQ(target->states, std::vector<bool>{true});
    EXPECT_TRUE(control->lastChangeAnimated()) << "a user's flip animates";

    // Setting the state by code sends nothing.
    control->setOn(false);
    // The switch was on after the flip, so both calls really change its state; the silence is not
    // due to an unchanged value.
    control->setOn(true, true);
    EXPECT_EQ(target->senders.size(), 1u);
}

TEST_F(Controls, DisabledSwitchCannotBeFlipped) {
    auto target = std::make_shared<SwitchTarget>();
    auto control = UIMakeView<UISwitch>(CGRectMake(5, 5, 10, 10));
    control->addTarget(target, &SwitchTarget::switchAction, UIControlEventValueChanged);
    control->setEnabled(false);
    EXPECT_FALSE(control->flip());
    // The answer says that the tap was taken, not that anything changed: a disabled switch still
    // keeps it from going further.
    EXPECT_TRUE(control->handleTap({10, 10})) << "the tap stops at the switch";
    EXPECT_FALSE(control->isOn());
    EXPECT_TRUE(target->senders.empty());

    control->setEnabled(true);
    EXPECT_TRUE(control->handleTap({10, 10}));
    EXPECT_TRUE(control->isOn());
}

TEST_F(Controls, SwitchHasTheStandardSizeAndForgetsAGoneTarget) {
    auto control = UIMakeView<UISwitch>(CGRectMake(7, 8, 0, 0));
    EXPECT_EQ(control->frame(), CGRectMake(7, 8, 94, 27));
    control->setFrame(CGRectMake(1, 2, 300, 300));
    // The origin follows the new frame, while the size stays 94 by 27 whatever is asked for.
    EXPECT_EQ(control->frame(), CGRectMake(1, 2, 94, 27));

    auto target = std::make_shared<SwitchTarget>();
    control->addTarget(target, &SwitchTarget::switchAction, UIControlEventValueChanged);
    // The test held the only owning pointer, and the switch does not keep its target alive, so the
    // target is destroyed here.
    target.reset();
    EXPECT_TRUE(control->flip()) << "the switch still flips; nobody is told";
}

TEST_F(Controls, StoppedActivityIndicatorIsHidden) {
    auto indicator = std::make_shared<UIActivityIndicatorView>();
    ASSERT_TRUE(indicator->initWithActivityIndicatorStyle(UIActivityIndicatorViewStyleGray));
    EXPECT_EQ(indicator->frame().size, CGSizeMake(20, 20));
    EXPECT_TRUE(indicator->isHidden());
    // The count is shared by all indicators, so the test compares it with its value beforehand and
    // not with zero.
    const int before = UIActivityIndicatorView::animatingCount();
    indicator->startAnimating();
    EXPECT_TRUE(indicator->isAnimating());
    EXPECT_FALSE(indicator->isHidden());
    EXPECT_EQ(UIActivityIndicatorView::animatingCount(), before + 1);
    indicator->stopAnimating();
    EXPECT_TRUE(indicator->isHidden());
    EXPECT_EQ(UIActivityIndicatorView::animatingCount(), before);
}

TEST_F(Controls, LabelFitsItsTextAsMeasured) {
    auto label = UIMakeView<UILabel>(CGRectMake(3, 4, 1, 1));
    label->setFont(UIFont::systemFontOfSize(16));
    label->setText("Contacts sent");  // 13 characters of 8 points
    label->sizeToFit();
    EXPECT_EQ(label->frame().origin, CGPointMake(3, 4));
    EXPECT_DOUBLE_EQ(label->frame().size.width, 104);
    EXPECT_DOUBLE_EQ(label->frame().size.height, 16 * 1.2);

    label->setNumberOfLines(0);
    // The width is the limit for wrapping and the height of 10 is ignored. At 8 points a
    // character, 60 points hold 7, so the 8 letters of "Contacts" do not fit: "Contact" takes 56
    // points, and "s sent" goes on the second line.
    label->setFrame(CGRectMake(0, 0, 60, 10));
    label->sizeToFit();
    EXPECT_DOUBLE_EQ(label->frame().size.width, 56) << "a word wider than 7 characters breaks";
    EXPECT_DOUBLE_EQ(label->frame().size.height, 2 * 16 * 1.2);
}

TEST(FixedTextMeasurer, WrapsAtSpacesWithinTheWidth) {
    UIFixedTextMeasurer measurer;
    const UIFont font = UIFont::systemFontOfSize(10);  // 5 points a character, lines of 12
    // A wrap of 0 means no limit on the width, and lines of 0 no limit on their number.
    struct Case {
        std::string text;
        CGFloat wrap;
        int lines;
        CGSize size;
        const char* why;
    } cases[] = {
        {"", 0, 0, {0, 0}, "no text takes no room"},
        {"abcd", 0, 0, {20, 12}, "one line of four characters"},
        {"ab\ncdef", 0, 0, {20, 24}, "a line break starts a line"},
        {"aaaa bbbb cccc", 50, 0, {45, 24}, "ten characters fit: two words, then one"},
        {"aaaa bbbb cccc", 50, 1, {45, 12}, "only the first line counts"},
        {"abcdefghijkl", 25, 0, {25, 36}, "a long word breaks inside itself"},
        {"h\xC3\xA9llo", 0, 0, {25, 12}, "characters, not bytes"},
    };
    // For example, a wrap of 50 at 5 points holds 10 characters: "aaaa bbbb" takes 9, so 45
    // points, and "cccc" starts a second line, 24 points in all. With a wrap of 25 the twelve
    // letters split into 5, 5 and 2, three lines or 36 points.
    for (const auto& c : cases) {
        CGSize size = measurer.sizeOfText(c.text, font, c.wrap, c.lines);
        EXPECT_DOUBLE_EQ(size.width, c.size.width) << c.why;
        EXPECT_DOUBLE_EQ(size.height, c.size.height) << c.why;
    }
}

}  // namespace
