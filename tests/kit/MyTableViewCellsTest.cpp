/*
 * Checks three kinds of table cell that put a view in the accessory place: a value label, an
 * activity indicator or a switch. The tests build a cell through the helpers, change it through
 * its own methods, then read the accessory view, colours and frames to see the effect. Frames are
 * meaningful only after layoutIfNeeded, so the width tests lay the cell out after each change.
 * Starting the indicator takes over the accessory place in all three; what stopping it leaves
 * there differs by cell.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "UIKit/UITextMeasurer.h"
#include "kit/MyTableViewCells.h"

namespace {

// Allocates and initialises in two steps and gives null when the initialiser fails, which is why
// callers assert the result before using it. The cell has no reuse identifier.
template <class Cell>
std::shared_ptr<Cell> makeCell(CGRect frame = CGRectZero) {
    auto cell = alloc<Cell>();
    if (!cell->initWithFrame(frame, std::nullopt))
        return nullptr;
    return cell;
}

// Separate from makeCell because this cell's initialiser also takes an indicator style.
std::shared_ptr<MyActivityTableViewCell> makeActivityCell() {
    auto cell = alloc<MyActivityTableViewCell>();
    if (!cell->initWithFrame(CGRectZero, UIActivityIndicatorViewStyle::Gray, std::nullopt))
        return nullptr;
    return cell;
}

// Receives a switch's action.
class SwitchTarget : public NSObject {
  public:
    // Keeps the sender as well as counting, so a test can tell which object was passed and that it
    // came once.
    void switchChanged(const std::shared_ptr<UISwitch>& sender) {
        received = sender;
        calls++;
    }
    std::shared_ptr<UISwitch> received;
    int calls = 0;
};

// The right edge of the content view's subviews, as the label cell reads it.
CGFloat titleEnd(const UITableViewCell& cell) {
    // Stays 0 when there are no subviews, which leaves the value the full width less 40.
    CGFloat end = 0;
    for (const auto& view : cell.contentView()->subviews())
        end = std::max(end, CGRectGetMaxX(view->frame()));
    return end;
}

}  // namespace

TEST(MyLabelTableViewCell, StartsWithASpaceAndTheEnabledLook) {
    auto cell = makeCell<MyLabelTableViewCell>();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->label(), " ");
    auto label = cell->labelView();
    EXPECT_EQ(cell->accessoryView(), label);
    EXPECT_EQ(label->font(), UIFont::systemFontOfSize(16));
    EXPECT_EQ(label->textColor(), UIColor::darkGrayColor());
    EXPECT_EQ(label->highlightedTextColor(), UIColor::whiteColor());
    EXPECT_EQ(label->textAlignment(), UITextAlignment::Right);
    EXPECT_TRUE(cell->enabled());
    EXPECT_EQ(cell->textColor(), UIColor::blackColor());
    EXPECT_EQ(cell->activityView()->activityIndicatorViewStyle(),
              UIActivityIndicatorViewStyle::Gray);
    EXPECT_FALSE(cell->activityView()->isAnimating());
}

TEST(MyLabelTableViewCell, SetLabel) {
    auto cell = makeCell<MyLabelTableViewCell>(CGRectMake(0, 0, 320, 44));
    ASSERT_TRUE(cell);
    struct Case {
        std::optional<std::string> given;
        std::string shown;
    } cases[] = {{"12", "12"}, {std::string(), " "}, {std::nullopt, " "}};
    for (const auto& c : cases) {
        // Clears the pending layout first, so that a later request can only come from setLabel.
        cell->layoutIfNeeded();
        ASSERT_FALSE(cell->needsLayout());
        cell->setLabel(c.given);
        EXPECT_EQ(cell->label(), c.shown);
        EXPECT_EQ(cell->labelView()->text(), c.shown);
        EXPECT_TRUE(cell->needsLayout()) << "laid out anew";
    }
}

TEST(MyLabelTableViewCell, ValueIsKeptClearOfTheTitle) {
    const UIFont valueFont = UIFont::systemFontOfSize(16);
    auto cell = makeCell<MyLabelTableViewCell>(CGRectMake(0, 0, 320, 44));
    ASSERT_TRUE(cell);
    // A title ending at x 150 leaves 320 - 40 - 150 = 130 points for the value. The title font is
    // chosen so that whole characters can end exactly there.
    cell->setFont(UIFont::systemFontOfSize(20));
    std::string title;
    // Adds one character at a time and lays out on each pass, because the title's frame is what
    // the loop reads.
    while (titleEnd(*cell) < 150) {
        title += "M";
        cell->setText(title);
        cell->layoutIfNeeded();
    }
    // The loop may step past 150 if the character width changes. Stopping here keeps the 130 used
    // below true.
    ASSERT_EQ(titleEnd(*cell), 150);

    const std::string shortValue = "42";
    cell->setLabel(shortValue);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->labelView()->frame().size, UISizeOfText(shortValue, valueFont))
        << "a short value keeps its fitted size";

    const std::string longValue(40, 'x');
    // Makes sure the value really is too wide; otherwise the narrowing below would not be
    // exercised.
    ASSERT_GT(UISizeOfText(longValue, valueFont).width, 130);
    cell->setLabel(longValue);
    cell->layoutIfNeeded();
    const CGRect narrowed = cell->labelView()->frame();
    EXPECT_EQ(narrowed.size.width, 130);
    // Only the width is cut; the height stays that of the full text.
    EXPECT_EQ(narrowed.size.height, UISizeOfText(longValue, valueFont).height);
    EXPECT_EQ(cell->accessoryView(), cell->labelView());
    EXPECT_LE(CGRectGetMaxX(narrowed), 320) << "placed inside the cell at its narrowed width";
    EXPECT_EQ(titleEnd(*cell), 150) << "the title is not squeezed by the value";
}

TEST(MyLabelTableViewCell, WithoutContentSubviewsTheLimitIsTheWidthLess40) {
    const UIFont valueFont = UIFont::systemFontOfSize(16);
    auto cell = makeCell<MyLabelTableViewCell>(CGRectMake(0, 0, 320, 44));
    ASSERT_TRUE(cell);
    // A copy of the list, since removing a view changes the content view's own list during the
    // loop.
    const auto subviews = cell->contentView()->subviews();
    for (const auto& view : subviews)
        view->removeFromSuperview();
    const std::string longValue(60, 'x');
    // With no subviews the title end counts as 0, so the limit is 320 - 40 - 0 = 280, and the
    // value has to be wider than that.
    ASSERT_GT(UISizeOfText(longValue, valueFont).width, 280);
    cell->setLabel(longValue);
    cell->layoutIfNeeded();
    // Layout must not have put a title view back, or 280 would no longer be the limit to expect.
    ASSERT_TRUE(cell->contentView()->subviews().empty());
    EXPECT_EQ(cell->labelView()->frame().size.width, 280);
}

TEST(MyLabelTableViewCell, EnabledLook) {
    auto cell = makeCell<MyLabelTableViewCell>();
    ASSERT_TRUE(cell);
    struct Case {
        bool enabled;
        UIColor title, value;
    } cases[] = {
        {false, UIColor::lightGrayColor(), UIColor::lightGrayColor()},
        {true, UIColor::blackColor(), UIColor::darkGrayColor()},
    };
    // Disabled comes first because a new cell is already enabled; the second pass then shows that
    // both colours are restored.
    for (const auto& c : cases) {
        cell->setEnabled(c.enabled);
        EXPECT_EQ(cell->enabled(), c.enabled);
        EXPECT_EQ(cell->textColor(), c.title) << c.enabled;
        EXPECT_EQ(cell->labelView()->textColor(), c.value) << c.enabled;
        EXPECT_NE(cell->selectionStyle(), UITableViewCellSelectionStyle::None)
            << "selection is not affected";
    }
}

// Stopping brings the label back as the accessory view, unlike the activity cell, whose stopped
// indicator stays in place.
TEST(MyLabelTableViewCell, IndicatorTakesTheLabelsPlace) {
    auto cell = makeCell<MyLabelTableViewCell>();
    ASSERT_TRUE(cell);
    cell->startAnimating();
    EXPECT_EQ(cell->accessoryView(), cell->activityView());
    EXPECT_TRUE(cell->activityView()->isAnimating());
    cell->stopAnimating();
    EXPECT_FALSE(cell->activityView()->isAnimating());
    EXPECT_EQ(cell->accessoryView(), cell->labelView());
}

TEST(MyActivityTableViewCell, StartStopTick) {
    auto cell = makeActivityCell();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyle::None);
    EXPECT_EQ(cell->accessoryView(), nullptr) << "the indicator is not shown yet";
    EXPECT_FALSE(cell->activityView()->isAnimating());
    EXPECT_EQ(cell->activityView()->activityIndicatorViewStyle(),
              UIActivityIndicatorViewStyle::Gray);

    // Sets a standard accessory first, to show that the indicator view wins over the type once it
    // is started.
    cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    EXPECT_EQ(cell->accessoryShown(), UITableViewCell::AccessoryShown::DisclosureIndicator);

    cell->startAnimating();
    EXPECT_EQ(cell->accessoryView(), cell->activityView());
    EXPECT_EQ(cell->accessoryShown(), UITableViewCell::AccessoryShown::View);
    EXPECT_TRUE(cell->activityView()->isAnimating());
    EXPECT_FALSE(cell->activityView()->isHidden());

    cell->stopAnimating();
    EXPECT_EQ(cell->accessoryView(), cell->activityView()) << "stays in the accessory place";
    EXPECT_FALSE(cell->activityView()->isAnimating());
    EXPECT_TRUE(cell->activityView()->isHidden()) << "so the row shows no accessory";

    // Starts again so that tick has a running indicator to stop. It must also drop the accessory
    // view, because a view there would be shown instead of the checkmark, and it replaces the
    // disclosure type set earlier.
    cell->startAnimating();
    cell->tick();
    EXPECT_FALSE(cell->activityView()->isAnimating());
    EXPECT_EQ(cell->accessoryView(), nullptr);
    EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryCheckmark);
    EXPECT_EQ(cell->accessoryShown(), UITableViewCell::AccessoryShown::Checkmark);
}

TEST(MyActivityTableViewCell, IndicatorOfTheGivenStyle) {
    // Built by hand because the helper always passes Gray and no identifier; both values here
    // differ from the helper's.
    auto cell = alloc<MyActivityTableViewCell>();
    ASSERT_TRUE(
        cell->initWithFrame(CGRectZero, UIActivityIndicatorViewStyle::White, std::string("A")));
    EXPECT_EQ(cell->activityView()->activityIndicatorViewStyle(),
              UIActivityIndicatorViewStyle::White);
    EXPECT_EQ(cell->reuseIdentifier(), std::string("A"));
    EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryNone) << "left as it is";
}

TEST(MySwitchTableViewCell, TagPassesToTheSwitchAndItsActionReceivesTheSwitch) {
    auto cell = makeCell<MySwitchTableViewCell>();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyle::None);
    auto sw = cell->switchControl();
    EXPECT_EQ(cell->accessoryView(), sw);
    // The switch has its own fixed size although the cell was made with an empty frame.
    EXPECT_EQ(sw->frame().size, CGSizeMake(UISwitch::kWidth, UISwitch::kHeight));

    // The action receives the switch and not the cell, so the tag must be copied to the switch for
    // a handler to know which row changed.
    cell->setTag(4);
    EXPECT_EQ(cell->tag(), 4);
    EXPECT_EQ(sw->tag(), 4);

    auto target = std::make_shared<SwitchTarget>();
    cell->addTarget(target, &SwitchTarget::switchChanged, UIControlEventValueChanged);
    // Flipping acts as the user would: it turns the switch on and sends the action before
    // returning, so the count can be read at once.
    ASSERT_TRUE(sw->flip());
    EXPECT_EQ(target->calls, 1);
    ASSERT_EQ(target->received, sw);
    EXPECT_EQ(target->received->tag(), 4);
    EXPECT_TRUE(cell->on());
}

TEST(MySwitchTableViewCell, OnEnabledAndIndicator) {
    auto cell = makeCell<MySwitchTableViewCell>();
    ASSERT_TRUE(cell);
    auto sw = cell->switchControl();
    struct Case {
        // The last case leaves the animated flag true, so the plain setOn below has to turn it
        // back to false for its check to pass.
        bool on, animated;
    } cases[] = {{true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        cell->setOn(c.on, c.animated);
        EXPECT_EQ(cell->on(), c.on);
        EXPECT_EQ(sw->lastChangeAnimated(), c.animated);
    }
    cell->setOn(false);
    EXPECT_FALSE(sw->isOn());
    EXPECT_FALSE(sw->lastChangeAnimated()) << "setOn: does not animate";

    // One call has to reach both the switch and the title colour; enabling again must undo both.
    cell->setEnabled(false);
    EXPECT_FALSE(cell->enabled());
    EXPECT_FALSE(sw->isEnabled());
    EXPECT_EQ(cell->textColor(), UIColor::lightGrayColor());
    EXPECT_FALSE(sw->flip()) << "a disabled switch cannot be flipped";
    cell->setEnabled(true);
    EXPECT_TRUE(sw->isEnabled());
    EXPECT_EQ(cell->textColor(), UIColor::blackColor());

    // The indicator replaces the switch only while it runs, and the same switch object returns
    // afterwards, so its targets and tag are not lost.
    cell->startAnimating();
    EXPECT_EQ(cell->accessoryView(), cell->activityView());
    EXPECT_TRUE(cell->activityView()->isAnimating());
    cell->stopAnimating();
    EXPECT_FALSE(cell->activityView()->isAnimating());
    EXPECT_EQ(cell->accessoryView(), sw) << "the switch is back";
}
