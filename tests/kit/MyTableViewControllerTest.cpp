/*
 * Drives a table screen and its table together and checks what reaches the screen's hooks and what
 * the table shows afterwards. RowsScreen keeps the taps and reloads it receives, with the table's
 * state at the moment of a reload, so that order can be checked as well as outcome; ReuseScreen
 * supplies one easily recognised cell for the reuse queue. Tests that need visible rows go through
 * shownTable, which sizes the table and lays it out so that rows get cells, and then act on the
 * table or the screen. The screen has to stay alive meanwhile, as the table does not own it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSLog.h"
#include "KitTestSupport.h"
#include "kit/MyTableView.h"
#include "kit/MyTableViewCells.h"
#include "kit/MyTableViewController.h"

namespace {

// A table of sections with the given row counts, answered through the kit's own one-section
// answers where it does not replace them: each cell's tag is its absolute row.
class RowsScreen : public MyTableViewController {
  public:
    // The counts 2, 3, 1 put absolute rows 0 to 1 in section 0, rows 2 to 4 in section 1 and row 5
    // in section 2. The number of sections is this vector's size, so the two cannot drift apart.
    std::vector<NSInteger> sectionRows{2, 3, 1};

    NSInteger numberOfSectionsInTableView(UITableView&) override {
        return static_cast<NSInteger>(sectionRows.size());
    }
    // The lookup has no bounds check: section must be below the count given by
    // numberOfSectionsInTableView.
    NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger section) override {
        return sectionRows[static_cast<size_t>(section)];
    }
    // The row handed in counts across sections, so row 0 of section 2 arrives as 5 and gives the
    // cell "Row 5" with tag 5.
    std::shared_ptr<UITableViewCell> cellForRow(NSUInteger row) override {
        return tableViewCellWithTitle("Row " + std::to_string(row), false,
                                      static_cast<NSInteger>(row));
    }
    // Takes a snapshot of the table while the model is being rebuilt. Comparing it with the state
    // before and after refresh() shows which steps ran ahead of this hook and which followed it.
    void reloadData() override {
        reloads++;
        selectionSeenByReload = table()->indexPathForSelectedRow();
        loadsSeenByReload = table()->loadCount();
    }
    // The shared pointer keeps the cell alive until the list is cleared, so it can still be
    // compared with the table's own cell after the tap.
    void tableCellSelected(const std::shared_ptr<UITableViewCell>& cell, NSUInteger row) override {
        selected.push_back({cell, row});
    }

    struct Selection {
        std::shared_ptr<UITableViewCell> cell;
        NSUInteger row;
    };
    std::vector<Selection> selected;
    int reloads = 0;
    // Empty both when no row was selected at the reload and when no reload has happened yet, so
    // read it together with reloads.
    std::optional<NSIndexPath> selectionSeenByReload;
    unsigned loadsSeenByReload = 0;
};

// One section whose rows come from the numberOfRowsInTable/cellForRow hooks, made with a reuse
// identifier.
class ReuseScreen : public MyTableViewController {
  public:
    NSInteger rows = 1;
    NSInteger numberOfRowsInTable() override { return rows; }
    // "Old", tag 9 and the disclosure accessory all differ from what the makers in the reuse test
    // ask for, so a cell that comes back untouched can be told from a new one.
    std::shared_ptr<UITableViewCell> cellForRow(NSUInteger) override {
        return tableViewCellWithTitle("Old", std::string("R"), true, 9);
    }
    // Empty so that reloading the table does not end in the base hook, which logs that it was not
    // overridden.
    void reloadData() override {}
};

// The table is made with a zero frame, which leaves no room for rows, so it gets a size before the
// layout pass. The caller must hold on to the screen: the table returned here does not keep it
// alive.
std::shared_ptr<UITableView> shownTable(MyTableViewController& screen) {
    auto table = screen.table();
    table->setFrame(CGRectMake(0, 0, 320, 416));
    table->layoutIfNeeded();
    return table;
}

}  // namespace

TEST(MyTableViewController, TableIsMadeOnFirstNeedAndBecomesTheView) {
    auto screen = makeScreen<MyTableViewController>();
    ASSERT_TRUE(screen);
    // Has to come before view(), because asking for the view is what makes the table.
    EXPECT_FALSE(screen->isViewLoaded());
    auto view = screen->view();
    auto table = screen->table();
    ASSERT_TRUE(table);
    EXPECT_EQ(view, table);
    EXPECT_TRUE(std::dynamic_pointer_cast<MyTableView>(table));
    EXPECT_EQ(table->style(), UITableViewStyle::Plain);
    EXPECT_EQ(table->frame(), CGRectZero);
    // The screen is delegate and data source at once. Each cast gives the address of the matching
    // base part of the object, and the two parts may lie at different addresses.
    EXPECT_EQ(table->delegate().get(), static_cast<UITableViewDelegate*>(screen.get()));
    EXPECT_EQ(table->dataSource().get(), static_cast<UITableViewDataSource*>(screen.get()));
    EXPECT_EQ(screen->table(), table) << "made once";

    // The table's links back do not keep the screen alive.
    std::weak_ptr<MyTableViewController> weak = screen;
    // The test still holds the table, so here the table outlives its screen, and its links must
    // read as null rather than dangle.
    screen.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(table->dataSource(), nullptr);
    EXPECT_EQ(table->delegate(), nullptr);
}

TEST(MyTableViewController, ViewLetGoGivesANewTableNextTime) {
    auto screen = makeScreen<MyTableViewController>();
    ASSERT_TRUE(screen);
    // Held weakly so that the screen remains the owner of the table. A shared pointer here would
    // keep the table alive and the expired() check below would fail.
    std::weak_ptr<UIView> first = screen->view();
    screen->setView(nullptr);
    EXPECT_TRUE(first.expired()) << "the table is given up with the view";
    EXPECT_FALSE(screen->isViewLoaded());

    auto second = screen->view();
    ASSERT_TRUE(second);
    auto table = screen->table();
    EXPECT_EQ(second, table);
    EXPECT_EQ(table->delegate().get(), static_cast<UITableViewDelegate*>(screen.get()));
    EXPECT_EQ(table->dataSource().get(), static_cast<UITableViewDataSource*>(screen.get()));

    // Another view keeps the table.
    screen->setView(UIMakeView<UIView>());
    // Unlike a null view, a replacement view does not drop the table, so from here on view() and
    // table() are different objects.
    EXPECT_EQ(screen->table(), table);
}

TEST(MyTableViewController, AbsoluteRowsBothWays) {
    auto screen = makeScreen<RowsScreen>();  // sections of 2, 3 and 1 rows
    ASSERT_TRUE(screen);
    auto table = screen->table();
    struct Case {
        NSIndexPath path;
        NSUInteger absolute;
        const char* why;
    } toAbsolute[] = {
        {{0, 0}, 0, "the first row"},
        {{0, 1}, 1, "the end of the first section"},
        {{1, 0}, 2, "after the 2 rows of section 0"},
        {{1, 2}, 4, "2 + 2"},
        {{2, 0}, 5, "2 + 3"},
    };
    // The rows of all earlier sections are added to the row within the section: {1, 2} is 2 + 2 =
    // 4, and {2, 0} is 2 + 3 + 0 = 5.
    for (const auto& c : toAbsolute)
        EXPECT_EQ(indexPathToAbsoluteRow(*table, c.path), c.absolute) << c.why;

    // The way back takes off whole sections until the rest fits: 4 - 2 leaves 2, which is below
    // the 3 rows of section 1, so the path is {1, 2}. A row past the end is not refused: 7 - 2 - 3
    // - 1 leaves 1 in the last section, a path that names no existing row, so a caller has to keep
    // the row in range.
    Case toPath[] = {
        {{0, 0}, 0, "the first row"},
        {{0, 1}, 1, "still in section 0"},
        {{1, 0}, 2, "the first row of section 1"},
        {{1, 2}, 4, "4 - 2"},
        {{2, 0}, 5, "the only row of section 2"},
        {{2, 1}, 7, "past the end: the last section, with 7 - 6 left over"},
    };
    for (const auto& c : toPath)
        EXPECT_EQ(absoluteRowToIndexPath(*table, c.absolute), c.path) << c.why;
}

TEST(MyTableViewController, TapReachesTableCellSelectedWithTheAbsoluteRow) {
    auto screen = makeScreen<RowsScreen>();
    ASSERT_TRUE(screen);
    auto table = shownTable(*screen);
    struct Case {
        NSIndexPath path;
        NSUInteger absolute;
    } cases[] = {{{1, 2}, 4}, {{2, 0}, 5}, {{0, 0}, 0}};
    // The taps go to rows 4, 5 and 0, so from the second one on another row is still selected and
    // the selection has to move.
    for (const auto& c : cases) {
        // Cleared for each tap, so that a size of 1 means this tap was reported exactly once.
        screen->selected.clear();
        ASSERT_TRUE(table->tapRowAtIndexPath(c.path));
        ASSERT_EQ(screen->selected.size(), 1u);
        EXPECT_EQ(screen->selected[0].row, c.absolute);
        ASSERT_TRUE(screen->selected[0].cell);
        // The same pointer, not just an equal cell: the hook is given the cell the table is
        // showing.
        EXPECT_EQ(screen->selected[0].cell, table->cellForRowAtIndexPath(c.path));
        EXPECT_EQ(screen->selected[0].cell->tag(), static_cast<NSInteger>(c.absolute));
        EXPECT_EQ(table->indexPathForSelectedRow(), c.path) << "the row stays selected";
    }
}

TEST(MyTableViewController, RefreshDeselectsAnimatedThenReloads) {
    auto screen = makeScreen<RowsScreen>();
    ASSERT_TRUE(screen);
    auto table = shownTable(*screen);

    // No row selected: only the reload.
    const unsigned loads = table->loadCount();
    screen->refresh();
    EXPECT_EQ(screen->reloads, 1);
    EXPECT_FALSE(table->lastSelectionChangeAnimated());
    EXPECT_EQ(screen->loadsSeenByReload, loads) << "the model is rebuilt before the reload";
    // The count is compared after a layout pass, so that a load the table puts off until layout is
    // counted too.
    table->layoutIfNeeded();
    EXPECT_GT(table->loadCount(), loads);

    // A row selected: deselected, animated, before the model is rebuilt.
    table->selectRowAtIndexPath(NSIndexPath::indexPathForRow(1, 1), false,
                                UITableViewScrollPosition::None);
    // Without a selected row at this point the two nullopt checks below would prove nothing.
    ASSERT_TRUE(table->indexPathForSelectedRow());
    screen->refresh();
    EXPECT_EQ(screen->reloads, 2);
    // The row was selected without animation, so a true here has to come from the deselection
    // inside refresh().
    EXPECT_TRUE(table->lastSelectionChangeAnimated());
    EXPECT_EQ(screen->selectionSeenByReload, std::nullopt);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

TEST(MyTableViewController, RefreshRowAtIndexPathTellsTheDelegateNothing) {
    auto screen = makeScreen<RowsScreen>();
    ASSERT_TRUE(screen);
    auto table = shownTable(*screen);
    // indexPathForRow takes the row first and the section second, the reverse of the {section,
    // row} braces used in the case lists: this is row 0 of section 1, absolute row 2. Refreshing
    // it must leave no selection, no scrolling and no tableCellSelected call behind.
    refreshRowAtIndexPath(*table, NSIndexPath::indexPathForRow(0, 1));
    EXPECT_TRUE(screen->selected.empty());
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    EXPECT_FALSE(table->lastSelectionChangeAnimated());
    EXPECT_EQ(table->contentOffset(), CGPointZero);
}

TEST(MyTableViewController, UnreplacedHooksLogTheirLines) {
    // Made before the screen, so that lines logged while the screen and its table come into being
    // are counted too.
    NSLogCapture log;
    auto screen = makeScreen<MyTableViewController>();
    ASSERT_TRUE(screen);
    auto table = shownTable(*screen);
    screen->viewWillAppear(false);
    table->layoutIfNeeded();
    screen->viewDidDisappear(false);

    // The layout in shownTable asks for rows but does not call the reloadData hook, so this one
    // line comes from viewWillAppear. How often the table asks for its row count is left open,
    // hence "at least one" for the next hook.
    EXPECT_EQ(log.count("MyTableViewController.reloadData not overridden"), 1u);
    EXPECT_GE(log.count("MyTableViewController.numberOfRowsInTable not overridden"), 1u);
    EXPECT_EQ(log.count("MyTableViewController.cellForRow not overridden"), 0u)
        << "a table without rows asks for no cell";
    EXPECT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);

    // Another appearance logs another reload.
    screen->viewWillAppear(false);
    screen->viewDidDisappear(false);
    EXPECT_EQ(log.count("MyTableViewController.reloadData not overridden"), 2u);

    // Called directly, because a table without rows gives no occasion for these hooks. The base
    // cellForRow logs its line and returns null.
    EXPECT_EQ(screen->cellForRow(0), nullptr);
    EXPECT_EQ(log.count("MyTableViewController.cellForRow not overridden"), 1u);
    screen->tableCellSelected(nullptr, 0);
    EXPECT_EQ(log.count("MyTableViewController.tableCellSelected not overridden"), 1u);
}

TEST(MyTableViewController, MyTableViewAsksItsDataSourceFirst) {
    auto screen = makeScreen<RowsScreen>();
    ASSERT_TRUE(screen);
    auto table = screen->table();
    table->reloadData();
    // Reloading through the table reaches the screen's hook as well, so the model is rebuilt even
    // when the caller does not go through refresh().
    EXPECT_EQ(screen->reloads, 1);

    // A data source without a model of its own is simply reloaded.
    struct PlainSource : UITableViewDataSource {
        NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger) override { return 2; }
        std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
            UITableView&, const NSIndexPath&) override {
            return UIMakeTableViewCell();
        }
    };
    // The table does not own its data source, so this pointer has to live until the last call on
    // the table.
    auto source = std::make_shared<PlainSource>();
    auto plain = UIMakeView<MyTableView>(CGRectMake(0, 0, 320, 416));
    plain->setDataSource(source);
    plain->reloadData();
    EXPECT_EQ(plain->numberOfRowsInSection(0), 2);
}

TEST(MyTableViewController, PlainCellMakers) {
    auto screen = makeScreen<MyTableViewController>();
    ASSERT_TRUE(screen);
    auto image = std::make_shared<UIImage>();
    struct Case {
        std::shared_ptr<UITableViewCell> cell;
        std::shared_ptr<UIImage> image;
        UITableViewCellAccessoryType accessory;
        NSInteger tag;
        const char* why;
    } cases[] = {
        {screen->tableViewCellWithTitle("A", false, 1), nullptr, UITableViewCellAccessoryNone, 1,
         "no disclosure: no accessory"},
        {screen->tableViewCellWithTitle("A", true, 2), nullptr,
         UITableViewCellAccessoryDisclosureIndicator, 2, "disclosure"},
        {screen->tableViewCellWithTitle("A", image, true, 3), image,
         UITableViewCellAccessoryDisclosureIndicator, 3, "with an image"},
        {screen->tableViewCellWithTitle("A", std::string("X"), false, 4), nullptr,
         UITableViewCellAccessoryNone, 4, "an identifier with nothing set aside"},
        {screen->tableViewCellWithTitle("A", std::string("X"), image, true, 5), image,
         UITableViewCellAccessoryDisclosureIndicator, 5, "the full form"},
    };
    // This screen never shows a row, so nothing is waiting under "X" and the two calls with an
    // identifier have to make new cells as well.
    for (const auto& c : cases) {
        ASSERT_TRUE(c.cell) << c.why;
        EXPECT_EQ(c.cell->text(), "A") << c.why;
        EXPECT_EQ(c.cell->tag(), c.tag) << c.why;
        EXPECT_EQ(c.cell->image(), c.image) << c.why;
        EXPECT_EQ(c.cell->accessoryType(), c.accessory) << c.why;
        EXPECT_EQ(c.cell->accessoryView(), nullptr) << c.why;
        EXPECT_EQ(c.cell->frame(), CGRectZero) << c.why;
    }
    // These two checks go by position: cases[3] was given the identifier "X" and cases[0] none. A
    // case added in front of them shifts the indexes.
    EXPECT_EQ(cases[3].cell->reuseIdentifier(), std::string("X"));
    EXPECT_EQ(cases[0].cell->reuseIdentifier(), std::nullopt);
}

TEST(MyTableViewController, ActivityAndLabelCellMakers) {
    auto screen = makeScreen<MyTableViewController>();
    ASSERT_TRUE(screen);
    // Runs the form without a reuse identifier and the form with one through the same checks.
    // Nothing is set aside under "A", so both make a new cell.
    for (auto made : {screen->tableViewCellWithTitle("Wait", UIActivityIndicatorViewStyle::Gray, 7),
                      screen->tableViewCellWithTitle("Wait", std::string("A"),
                                                     UIActivityIndicatorViewStyle::Gray, 7)}) {
        // The maker returns the base cell type, so the cast is what proves which class was made.
        auto cell = std::dynamic_pointer_cast<MyActivityTableViewCell>(made);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->text(), "Wait");
        EXPECT_EQ(cell->tag(), 7);
        EXPECT_EQ(cell->accessoryView(), cell->activityView());
        EXPECT_TRUE(cell->activityView()->isAnimating()) << "running from the start";
    }
    for (auto made : {screen->tableViewCellWithTitle("Sent", std::optional<std::string>("12")),
                      screen->tableViewCellWithTitle("Sent", std::string("L"),
                                                     std::optional<std::string>("12"))}) {
        auto cell = std::dynamic_pointer_cast<MyLabelTableViewCell>(made);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->text(), "Sent");
        EXPECT_EQ(cell->label(), "12");
        EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyle::None);
    }
}

TEST(MyTableViewController, ReuseGivesTheSetAsideCellUnchanged) {
    struct Maker {
        // Lambdas without captures convert to plain function pointers, which lets three different
        // overloads share one list. Each asks for a cell under "R".
        std::shared_ptr<UITableViewCell> (*make)(ReuseScreen&);
        NSInteger freshTag;  // the label maker takes no tag
        const char* why;
    } makers[] = {
        {[](ReuseScreen& s) { return s.tableViewCellWithTitle("New", std::string("R"), false, 1); },
         1, "plain cell"},
        {[](ReuseScreen& s) {
             return s.tableViewCellWithTitle("New", std::string("R"),
                                             UIActivityIndicatorViewStyle::Gray, 1);
         },
         1, "activity cell"},
        {[](ReuseScreen& s) {
             return s.tableViewCellWithTitle("New", std::string("R"),
                                             std::optional<std::string>("v"));
         },
         0, "label cell"},
    };
    for (const auto& maker : makers) {
        // A new screen for each maker gives it an empty reuse queue, so the count of 1 below
        // belongs to this round.
        auto screen = makeScreen<ReuseScreen>();
        ASSERT_TRUE(screen);
        auto table = shownTable(*screen);
        auto shown = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
        ASSERT_TRUE(shown) << maker.why;
        // With a row left, the next layout would ask for a cell under "R" again and could take the
        // shown one straight back out of the queue.
        screen->rows = 0;
        table->reloadData();  // sets the shown cell aside by its identifier
        table->layoutIfNeeded();
        ASSERT_EQ(table->reusableCellCount("R"), 1u) << maker.why;

        // The queue goes by identifier alone: the activity and label makers also get back the
        // plain "Old" cell that was set aside under "R". None of the title, tag or accessory
        // passed in is applied to it, so a caller has to set those itself, and an identifier
        // shared between kinds of cell can bring back the wrong kind.
        auto reused = maker.make(*screen);
        ASSERT_EQ(reused, shown) << maker.why;
        EXPECT_EQ(reused->text(), "Old") << maker.why;
        EXPECT_EQ(reused->tag(), 9) << maker.why;
        EXPECT_EQ(reused->accessoryType(), UITableViewCellAccessoryDisclosureIndicator)
            << maker.why;
        // Handing the cell out took it off the queue, from 1 to 0, which is why the second
        // identical call finds nothing and builds a cell from its arguments.
        EXPECT_EQ(table->reusableCellCount("R"), 0u) << maker.why;
        // With nothing set aside the same call makes a new cell.
        auto fresh = maker.make(*screen);
        ASSERT_TRUE(fresh) << maker.why;
        EXPECT_NE(fresh, shown) << maker.why;
        EXPECT_EQ(fresh->text(), "New") << maker.why;
        EXPECT_EQ(fresh->tag(), maker.freshTag) << maker.why;
    }
}
