/*
 * Checks a UITableView against a model that is both its data source and its delegate. A test fills
 * the model's sections, then makeTable puts a table in the key window and lays it out, which
 * brings cells for the rows in view. From there the test taps, scrolls or reloads, and reads the
 * outcome from the table and from the counters in the model. The table answers from its last load,
 * so a later change to the model shows only after reloadData. The last two tests need no table and
 * lay out a single cell.
 */
#include <gtest/gtest.h>

#include "UIKit/UIRecordingPainter.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITableView.h"
#include "UIKitTestSupport.h"

namespace {

// A data source and delegate over a model that tests change between reloads.
class Model : public NSObject, public UITableViewDataSource, public UITableViewDelegate {
  public:
    // A header or footer without a value means that the section has none, which the table lays out
    // differently from one with text.
    struct Section {
        std::optional<std::string> header;
        std::optional<std::string> footer;
        std::vector<std::string> rows;
    };
    std::vector<Section> sections;
    // Without a value no cell is dequeued and each request makes a new one; with a value the model
    // tries the table's set-aside cells first.
    std::optional<std::string> reuseIdentifier;
    // Holds only the rows with a height of their own. A row that is not listed gets the table's
    // default.
    std::map<NSIndexPath, CGFloat> heights;
    UITableViewCellSelectionStyle selectionStyle = UITableViewCellSelectionStyle::Blue;

    // Counts how often the table asks for its sections, which tells a fresh load from an answer
    // out of the last one.
    int sectionQuestions = 0;
    // Requests and newly made cells are counted apart; the difference between them is the number
    // of reused cells.
    int cellsAsked = 0;
    int cellsMade = 0;
    // This list and the next grow together, one entry for each selection reported to the delegate.
    std::vector<NSIndexPath> selected;
    std::vector<bool> cellShownWhenSelected;

    NSInteger numberOfSectionsInTableView(UITableView&) override {
        ++sectionQuestions;
        return static_cast<NSInteger>(sections.size());
    }
    // The section is used as an index without a check, here and in the methods below, so a test
    // must reload after it shrinks the model and before the table asks about rows again.
    NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger section) override {
        return static_cast<NSInteger>(sections[static_cast<size_t>(section)].rows.size());
    }
    // Tries a set-aside cell first and makes one only when there is none. Text and selection style
    // are set on both paths, because a reused cell still carries those of the row it served
    // before.
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& table, const NSIndexPath& indexPath) override {
        ++cellsAsked;
        std::shared_ptr<UITableViewCell> cell;
        if (reuseIdentifier)
            cell = table.dequeueReusableCellWithIdentifier(*reuseIdentifier);
        if (!cell) {
            ++cellsMade;
            cell = UIMakeTableViewCell(reuseIdentifier);
        }
        cell->setText(sections[static_cast<size_t>(indexPath.section)]
                          .rows[static_cast<size_t>(indexPath.row)]);
        cell->setSelectionStyle(selectionStyle);
        return cell;
    }
    std::optional<std::string> tableViewTitleForHeaderInSection(UITableView&,
                                                                NSInteger section) override {
        return sections[static_cast<size_t>(section)].header;
    }
    std::optional<std::string> tableViewTitleForFooterInSection(UITableView&,
                                                                NSInteger section) override {
        return sections[static_cast<size_t>(section)].footer;
    }
    // No value and 0.0 mean different things: the first leaves the height to the table, the second
    // gives a row of no height.
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView&,
                                                            const NSIndexPath& indexPath) override {
        auto it = heights.find(indexPath);
        if (it == heights.end())
            return std::nullopt;
        return it->second;
    }
    // Looks the cell up during the call itself, since only rows in view have cells and a check
    // after the tap could not tell whether the cell was there in time.
    void tableViewDidSelectRowAtIndexPath(UITableView& table,
                                          const NSIndexPath& indexPath) override {
        selected.push_back(indexPath);
        cellShownWhenSelected.push_back(table.cellForRowAtIndexPath(indexPath) != nullptr);
    }
};

// rows(3) gives "Row 0", "Row 1" and "Row 2", so a text ends in its row index; a count of zero
// gives an empty section.
std::vector<std::string> rows(int count, const std::string& prefix = "Row ") {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(prefix + std::to_string(i));
    return out;
}

class Table : public UIKitTest {
  protected:
    // Returns a table that is loaded and laid out, so the model has to be filled before the call.
    // The frame of 320 by 460 points is what the row counts and offsets in the tests are worked
    // out from. The check on initWithFrame is an EXPECT because a fatal assertion cannot be used
    // in a function that returns a value.
    std::shared_ptr<UITableView> makeTable(UITableViewStyle style = UITableViewStyle::Plain) {
        auto table = std::make_shared<UITableView>();
        EXPECT_TRUE(table->initWithFrame(CGRectMake(0, 0, 320, 460), style));
        table->setDataSource(model);
        table->setDelegate(model);
        keyWindow()->addSubview(table);
        keyWindow()->layoutIfNeeded();
        return table;
    }
    std::shared_ptr<Model> model = std::make_shared<Model>();
};

TEST_F(Table, ReloadAsksTheDataSourceAnew) {
    model->sections = {{"First", std::nullopt, rows(2)}, {std::nullopt, "Last", rows(3)}};
    auto table = makeTable();
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(1), 3);
    EXPECT_EQ(table->titleForHeaderInSection(0), "First");
    EXPECT_EQ(table->titleForHeaderInSection(1), std::nullopt);
    EXPECT_EQ(table->titleForFooterInSection(1), "Last");
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 2})->text(), "Row 2");

    model->sections = {{std::nullopt, std::nullopt, {"Only"}}};
    EXPECT_EQ(table->numberOfSections(), 2) << "answers come from the last load";
    // How often the table asked while it was set up is not fixed, so the reload is measured from
    // here: it must ask exactly once.
    int asked = model->sectionQuestions;
    table->reloadData();
    EXPECT_EQ(model->sectionQuestions, asked + 1);
    EXPECT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->text(), "Only");
    // Section 1 is gone after the reload; a path into it gives null instead of a stale cell.
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 0}), nullptr);
    EXPECT_EQ(table->visibleCells().size(), 1u);
}

TEST_F(Table, TapSelectsHighlightsAndReportsTheIndexPath) {
    model->sections = {{std::nullopt, std::nullopt, rows(2)},
                       {std::nullopt, std::nullopt, rows(3)}};
    auto table = makeTable();
    EXPECT_TRUE(table->tapRowAtIndexPath({1, 2}));
    // Must be fatal, because the next line reads the first entry.
    ASSERT_EQ(model->selected.size(), 1u);
    EXPECT_EQ(model->selected[0], (NSIndexPath{1, 2}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (NSIndexPath{1, 2}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({1, 2})->showsSelectionColor());
    EXPECT_TRUE(table->cellForRowAtIndexPath({1, 2})->titleLabel()->isHighlighted());

    // Selection by code tells the delegate nothing.
    table->deselectRowAtIndexPath({1, 2}, true);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    EXPECT_FALSE(table->cellForRowAtIndexPath({1, 2})->isHighlighted());
    // The count checked below is still 1 from the tap, so this selection was not reported.
    table->selectRowAtIndexPath(NSIndexPath{0, 1}, false, UITableViewScrollPosition::None);
    EXPECT_EQ(table->indexPathForSelectedRow(), (NSIndexPath{0, 1}));
    EXPECT_EQ(model->selected.size(), 1u);

    // Both paths lie just past an end: the sections are 0 and 1, and section 0 has rows 0 and 1. A
    // refused tap returns false and reports nothing.
    EXPECT_FALSE(table->tapRowAtIndexPath({2, 0})) << "no such section";
    EXPECT_FALSE(table->tapRowAtIndexPath({0, 2})) << "no such row";
    EXPECT_EQ(model->selected.size(), 1u);

    table->reloadData();
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt) << "reloading clears the selection";
}

TEST_F(Table, CellWithoutSelectionStyleIsSelectedButNotHighlighted) {
    // Set before makeTable, because the model copies the style into a cell when the table asks for
    // it.
    model->selectionStyle = UITableViewCellSelectionStyle::None;
    model->sections = {{std::nullopt, std::nullopt, rows(1)}};
    auto table = makeTable();
    EXPECT_TRUE(table->tapRowAtIndexPath({0, 0}));
    EXPECT_EQ(model->selected.size(), 1u);
    auto cell = table->cellForRowAtIndexPath({0, 0});
    // Selected and highlighted are separate states: the tap is reported and the cell counts as
    // selected, but neither the color nor the label shows it.
    EXPECT_TRUE(cell->isSelected());
    EXPECT_FALSE(cell->showsSelectionColor());
    EXPECT_FALSE(cell->titleLabel()->isHighlighted());
}

TEST_F(Table, TapFromTheWindowReachesTheRowUnderIt) {
    model->sections = {{std::nullopt, std::nullopt, rows(3)}};
    auto table = makeTable();
    // Rows are 44 high from the top of the plain table: y 100 is in row 2.
    EXPECT_TRUE(keyWindow()->tapAt({160, 100}));
    ASSERT_EQ(model->selected.size(), 1u);
    EXPECT_EQ(model->selected[0], (NSIndexPath{0, 2}));
    // Three rows end at 132, so y 300 is inside the table's 460 points but on no row: the tap is
    // taken and selects nothing.
    EXPECT_TRUE(keyWindow()->tapAt({160, 300})) << "the table takes taps below its rows";
    EXPECT_EQ(model->selected.size(), 1u);
}

TEST_F(Table, OnlyRowsInViewHaveCellsAndATappedRowIsBroughtIntoView) {
    model->sections = {{std::nullopt, std::nullopt, rows(30)}};
    auto table = makeTable();
    EXPECT_EQ(table->contentSize().height, 30 * 44);
    // 460 points show rows 0 to 10 (the last one partly).
    EXPECT_EQ(table->visibleCells().size(), 11u);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 25}), nullptr);

    // Row 25 has no cell before this tap. The table has to scroll and make one before it calls the
    // delegate, which looks for it.
    EXPECT_TRUE(table->tapRowAtIndexPath({0, 25}));
    EXPECT_EQ(model->cellShownWhenSelected, std::vector<bool>{true})
        << "the delegate finds the tapped row's cell";
    // Scrolls just far enough to set the end of row 25 on the lower edge: 26 * 44 is 1144, less
    // 460 gives 684. Row 0 ends at 44 and is out of view.
    EXPECT_EQ(table->contentOffset().y, 26 * 44 - 460);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);

    // The offset is held between 0 and the content height less the visible height, here 1320 - 460
    // = 860; the scroll below goes past the other limit and ends at 0.
    table->setContentOffset({0, 100000});
    EXPECT_EQ(table->contentOffset().y, 30 * 44 - 460) << "scrolling stops at the content's end";
    EXPECT_TRUE(table->handleScroll(0, -100000));
    EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(Table, CellsAreSetAsideForReuseOnReloadAndWhenScrolledAway) {
    model->reuseIdentifier = "Plain";
    model->sections = {{std::nullopt, std::nullopt, rows(30)}};
    auto table = makeTable();
    // Holding the first cell keeps it alive, so it can be recognized by its address after the
    // reload and the scroll.
    auto first = table->cellForRowAtIndexPath({0, 0});
    const int made = model->cellsMade;
    // 460 / 44 is about 10.5, so ten whole rows and part of an eleventh are in view.
    EXPECT_EQ(made, 11);

    table->reloadData();
    EXPECT_EQ(model->cellsMade, made) << "the reload dequeued the cells it had set aside";
    // All eleven cells went back into use, so none is left waiting.
    EXPECT_EQ(table->reusableCellCount("Plain"), 0u);

    // Rows 15 to 25 come into view: the cells of rows 0 to 10 left it and serve them.
    table->setContentOffset({0, 44 * 15});
    EXPECT_EQ(model->cellsMade, made);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 15})->text(), "Row 15");
    // Which of the new rows the cell serves is left open; it only has to be one of those now in
    // view.
    auto reusedAt = table->indexPathForCell(first.get());
    ASSERT_TRUE(reusedAt);
    EXPECT_GE(reusedAt->row, 15);

    // Set-aside cells are kept by identifier, and an unknown one gives null, which is when the
    // model makes a cell itself.
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Other"), nullptr);
}

TEST_F(Table, RowHeightsComeFromTheDelegateOrTheDefault) {
    model->sections = {{std::nullopt, std::nullopt, rows(3)}};
    // Row 0 is left out and gets the default of 44. Row 1 has no height, so row 2 also starts at
    // 44, and the content is 44 + 0 + 80 = 124 high.
    model->heights = {{{0, 1}, 0.0}, {{0, 2}, 80.0}};
    auto table = makeTable();
    EXPECT_EQ(table->rowHeight(), 44);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), CGRectMake(0, 0, 320, 44));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), CGRectMake(0, 44, 320, 0));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}), CGRectMake(0, 44, 320, 80));
    EXPECT_EQ(table->contentSize().height, 124);
}

TEST_F(Table, GroupedSectionsWrapTheirHeaderAndFooterTexts) {
    // The fixed measurer: 17-point bold header text is 8.5 wide a character, so 32 characters fit
    // in the 280 points between the insets; a line is 20.4 high. Footers: 15 points, 37
    // characters, 18 high.
    model->sections = {
        {"Send contact details by email", std::nullopt, rows(1)},  // 29 characters: one line
        {std::nullopt, std::nullopt, rows(2)},
        {"Statistics of this device and more", "Choose a contact to send an email", rows(2)},
    };
    auto table = makeTable(UITableViewStyle::Grouped);
    // A header is 10 points above its text, the lines of text and 6 below. The title of section 2
    // has 34 characters, more than the 32 that fit, so it takes two lines: 10 + 40.8 + 6 = 56.8.
    EXPECT_DOUBLE_EQ(table->rectForHeaderInSection(0).size.height, 10 + 20.4 + 6);
    EXPECT_DOUBLE_EQ(table->rectForHeaderInSection(1).size.height, 10) << "no header: a gap";
    EXPECT_DOUBLE_EQ(table->rectForHeaderInSection(2).size.height, 10 + 2 * 20.4 + 6);
    // The footer has 33 characters and fits on one line: 6 above, 18 for the line and 4 below make
    // 28. A section without a footer leaves no gap, unlike one without a header.
    EXPECT_DOUBLE_EQ(table->rectForFooterInSection(2).size.height, 6 + 18 + 4);
    EXPECT_EQ(table->rectForFooterInSection(1).size.height, 0);
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}).origin.x, UITableView::kGroupedInset);
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}).size.width, 300);

    UIRecordingPainter painter;
    // The three sections together are about 351 points high, less than the table's 460, so each
    // text is in view. The header that wraps is still expected as one whole string.
    keyWindow()->drawHierarchy(painter);
    auto texts = painter.visibleTexts();
    for (const char* expected :
         {"Send contact details by email", "Statistics of this device and more",
          "Choose a contact to send an email", "Row 0", "Row 1"}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
    }
}

TEST_F(Table, AccessoryViewShowsInsteadOfTheType) {
    auto cell = UIMakeTableViewCell();
    cell->setFrame(CGRectMake(0, 0, 320, 44));
    cell->setText("Work details");
    cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->accessoryShown(), UITableViewCell::AccessoryShown::DisclosureIndicator);

    auto control = UIMakeView<UISwitch>();
    cell->setAccessoryView(control);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->accessoryShown(), UITableViewCell::AccessoryShown::View);
    EXPECT_EQ(control->superview(), cell);
    // The switch keeps its size of 94 by 27, ends 10 points before the right edge at x 216 and is
    // centered in the height at y 8.5.
    EXPECT_EQ(control->frame(), CGRectMake(320 - 10 - 94, (44 - 27) / 2.0, 94, 27));
    EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryDisclosureIndicator)
        << "the type is kept while the view shows";

    // No layout runs before the question, so the answer has to follow the hidden flag directly.
    control->setHidden(true);
    EXPECT_EQ(cell->accessoryShown(), UITableViewCell::AccessoryShown::None)
        << "a hidden accessory view still hides the type's mark";
    control->setHidden(false);

    // Removing the view takes it out of the cell and brings back the type that was kept all along.
    cell->setAccessoryView(nullptr);
    EXPECT_EQ(control->superview(), nullptr);
    EXPECT_EQ(cell->accessoryShown(), UITableViewCell::AccessoryShown::DisclosureIndicator);
}

TEST_F(Table, TitleLabelFrameEndsWhereTheTitleEnds) {
    auto cell = UIMakeTableViewCell();
    cell->setFrame(CGRectMake(0, 0, 300, 44));
    cell->setText("Contacts sent");  // 13 characters of bold 17: 110.5 points
    cell->layoutIfNeeded();
    // Finds the rightmost edge among the content view's subviews. A label stretched over the 300
    // points of the cell would fail here; one that fits its text ends at 120.5.
    CGFloat largestRight = 0;
    for (const auto& sub : cell->contentView()->subviews()) {
        largestRight = std::max(largestRight, CGRectGetMaxX(sub->frame()));
    }
    EXPECT_DOUBLE_EQ(largestRight, 10 + 110.5);

    auto image = UIImage::imageNamed("person.png");
    ASSERT_TRUE(image);
    cell->setImage(image);
    cell->layoutIfNeeded();
    // The 32-point image is centered in the height, (44 - 32) / 2 = 6, and moves the title from x
    // 10 to 52.
    EXPECT_EQ(cell->imageView()->frame(), CGRectMake(10, 6, 32, 32));
    EXPECT_DOUBLE_EQ(cell->titleLabel()->frame().origin.x, 10 + 32 + 10);
}

}  // namespace
