/*
 * Checks the section model behind a table screen: what adding sections and rows stores, what the
 * data source methods then answer, and when the model is rebuilt or emptied. Tests on the fixture
 * fill a plain controller by hand and query it both directly and through its table. The others use
 * a subclass that fills itself in reloadData, so reloads, appearances and taps run the whole path
 * from table to screen and back. Weak pointers to the cells show whether a replaced model lets go
 * of them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KitTestSupport.h"
#include "kit/MySimpleSectionTableViewController.h"

namespace {

// A screen that builds its sections in reloadData, as the application's screens do.
class SectionsScreen : public MySimpleSectionTableViewController {
  public:
    // Rows per section, indexed by section. The default gives five cells, with the second section
    // starting at absolute row 2; tests below rely on both numbers.
    std::vector<NSInteger> sectionRows{2, 3};
    // Weak, so that this record does not itself keep cells alive. It grows with each reload and is
    // not reset.
    std::vector<std::weak_ptr<UITableViewCell>> made;

    // Clears first, since adding only appends and a second reload would otherwise double the
    // sections. Each section is added before its rows because a row goes to the last section.
    void reloadData() override {
        clear();
        for (size_t s = 0; s < sectionRows.size(); ++s) {
            addSection("Section " + std::to_string(s));
            for (NSInteger r = 0; r < sectionRows[s]; ++r) {
                auto cell = tableViewCellWithTitle("Cell", false, r);
                made.push_back(cell);
                addRow(cell);
            }
        }
    }
    void tableCellSelected(const std::shared_ptr<UITableViewCell>& cell, NSUInteger row) override {
        selectedCell = cell;
        selectedRow = row;
    }
    std::shared_ptr<UITableViewCell> selectedCell;
    // Empty until a tap arrives, which keeps "no tap" apart from a tap on row 0.
    std::optional<NSUInteger> selectedRow;
};

struct SectionsFixture : ::testing::Test {
    void SetUp() override {
        screen = makeScreen<MySimpleSectionTableViewController>();
        ASSERT_TRUE(screen);
        table = screen->table();
    }
    std::shared_ptr<UITableViewCell> cell() { return UIMakeTableViewCell(); }
    std::shared_ptr<MySimpleSectionTableViewController> screen;
    std::shared_ptr<UITableView> table;
};

}  // namespace

TEST_F(SectionsFixture, EmptyModelAndRowsWithoutASection) {
    EXPECT_EQ(screen->numberOfSectionsInTableView(*table), 0);
    std::weak_ptr<UITableViewCell> orphan;
    {
        // The inner scope ends this strong reference, so afterwards only the screen could still
        // hold the cell.
        auto c = cell();
        orphan = c;
        screen->addRow(c);
        screen->addRow(cell(), 30);
    }
    EXPECT_TRUE(orphan.expired()) << "a row before any section is not kept";
    EXPECT_TRUE(screen->sections().empty());
    EXPECT_EQ(table->numberOfSections(), 0);
}

TEST_F(SectionsFixture, HeadersAndFootersOnlyWhenGiven) {
    screen->addSection(std::nullopt);
    screen->addSection(std::string("Header"));
    screen->addSection(std::string("Top"), std::string("Bottom"));
    screen->addSection(std::nullopt, std::string("Only a footer"));
    struct Case {
        std::optional<std::string> header, footer;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"Header", std::nullopt},
        {"Top", "Bottom"},
        {std::nullopt, "Only a footer"},
    };
    // Fatal, so the loop does not ask about sections that are missing.
    ASSERT_EQ(screen->numberOfSectionsInTableView(*table), 4);
    for (NSInteger s = 0; s < 4; ++s) {
        const auto& c = cases[s];
        EXPECT_EQ(screen->tableViewTitleForHeaderInSection(*table, s), c.header) << s;
        EXPECT_EQ(screen->tableViewTitleForFooterInSection(*table, s), c.footer) << s;
        // The same answers again through the table, which shows that it asks the screen for them.
        EXPECT_EQ(table->titleForHeaderInSection(s), c.header) << s;
        EXPECT_EQ(table->titleForFooterInSection(s), c.footer) << s;
        EXPECT_EQ(table->numberOfRowsInSection(s), 0) << s;
    }
}

TEST_F(SectionsFixture, RowsGoToTheLastSectionWithTheirHeights) {
    auto a = cell(), b = cell(), c = cell();
    screen->addSection(std::string("First"));
    screen->addRow(a);
    screen->addSection(std::string("Second"));
    // An explicit 0 must stay distinct from the missing height of the row before.
    screen->addRow(b, 0);
    screen->addRow(c, 61.5);

    EXPECT_EQ(screen->tableViewNumberOfRowsInSection(*table, 0), 1);
    EXPECT_EQ(screen->tableViewNumberOfRowsInSection(*table, 1), 2);
    EXPECT_EQ(screen->cellInSection(0, 0), a);
    EXPECT_EQ(screen->cellInSection(1, 0), b);
    EXPECT_EQ(screen->cellInSection(1, 1), c);
    EXPECT_EQ(screen->cellInSection(1, 2), nullptr) << "outside the model";
    EXPECT_EQ(screen->cellInSection(2, 0), nullptr) << "outside the model";
    EXPECT_EQ(screen->tableViewCellForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(1, 1)),
              c);

    struct Case {
        // Braces take section then row, while indexPathForRow takes row then section: {1, 0} here
        // is the cell b.
        NSIndexPath path;
        CGFloat height;
        const char* why;
    } cases[] = {
        {{0, 0}, UITableView::kDefaultRowHeight, "no height: the table's default"},
        {{1, 0}, 0, "a height of 0 is kept"},
        {{1, 1}, 61.5, "a height as given"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(*table, k.path), k.height) << k.why;
    // A row without its own height follows the table's current value, even one changed after the
    // row was added.
    table->setRowHeight(50);
    EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(*table, NSIndexPath::indexPathForRow(0, 0)),
              50);
}

TEST(MySimpleSectionTableViewController, ModelIsRebuiltOnEachAppearanceAndOldCellsGo) {
    auto screen = makeScreen<SectionsScreen>();
    ASSERT_TRUE(screen);
    auto table = screen->table();
    table->setFrame(CGRectMake(0, 0, 320, 416));
    screen->viewWillAppear(false);
    table->layoutIfNeeded();
    screen->viewDidDisappear(false);
    ASSERT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(table->numberOfRowsInSection(1), 3);
    EXPECT_EQ(table->titleForHeaderInSection(1), std::string("Section 1"));
    // A copy, because the next reload appends its new cells to the same list.
    const auto first = screen->made;
    ASSERT_EQ(first.size(), 5u);

    screen->sectionRows = {1};
    screen->viewWillAppear(false);
    table->layoutIfNeeded();
    screen->viewDidDisappear(false);
    EXPECT_EQ(table->numberOfSections(), 1);
    for (const auto& old : first) {
        // The lock lasts for one pass only, so it does not keep a cell alive into the expiry check
        // below.
        auto cell = old.lock();
        EXPECT_FALSE(cell && table->indexPathForCell(cell.get())) << "an old cell is not shown";
    }
    for (const auto& old : first)
        EXPECT_TRUE(old.expired()) << "an old cell is not kept";
}

TEST(MySimpleSectionTableViewController, TapInTheSecondSectionGivesTheAbsoluteRow) {
    auto screen = makeScreen<SectionsScreen>();  // sections of 2 and 3 rows
    ASSERT_TRUE(screen);
    auto table = screen->table();
    table->setFrame(CGRectMake(0, 0, 320, 416));
    table->reloadData();
    table->layoutIfNeeded();
    ASSERT_TRUE(table->tapRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1)));
    // The first section has 2 rows, so row 0 of the second is 2 + 0 = 2.
    EXPECT_EQ(screen->selectedRow, 2u);
    EXPECT_EQ(screen->selectedCell, screen->cellInSection(1, 0));
}

TEST(MySimpleSectionTableViewController, ViewLetGoEmptiesTheModel) {
    auto screen = makeScreen<SectionsScreen>();
    ASSERT_TRUE(screen);
    screen->view();
    // Reloading the table runs the screen's reloadData, which fills the model.
    screen->table()->reloadData();
    ASSERT_EQ(screen->sections().size(), 2u);
    screen->setView(nullptr);
    EXPECT_TRUE(screen->sections().empty());
    for (const auto& old : screen->made)
        EXPECT_TRUE(old.expired());
}

// The base class adds nothing of its own, so a hand-filled model is lost on the first table
// reload; a subclass has to rebuild it in reloadData.
TEST(MySimpleSectionTableViewController, BaseReloadDataOnlyClears) {
    auto screen = makeScreen<MySimpleSectionTableViewController>();
    ASSERT_TRUE(screen);
    screen->addSection(std::string("H"));
    screen->addRow(UIMakeTableViewCell());
    screen->table()->reloadData();
    EXPECT_TRUE(screen->sections().empty());
    EXPECT_EQ(screen->table()->numberOfSections(), 0);
}
