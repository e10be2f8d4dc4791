// The table at the people picker's scale: loading a table of many rows (counts, heights and the
// cells in view) and scrolling through it a screen at a time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Foundation/NSRunLoop.h"
#include "UIKit/UITableView.h"

namespace {

// Data source and delegate in one: it reports the same row count for any section and builds each
// cell's text from the row number, so no array of row data is needed even at 100,000 rows.
class Rows : public NSObject, public UITableViewDataSource, public UITableViewDelegate {
  public:
    explicit Rows(NSInteger count) : count_(count) {}
    NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger) override { return count_; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& table, const NSIndexPath& indexPath) override {
        // A cell is created only when none can be reused. The identifier here must equal the one
        // given to UIMakeTableViewCell below, or the cells made would not be found again.
        auto cell = table.dequeueReusableCellWithIdentifier("Row");
        if (!cell)
            cell = UIMakeTableViewCell(std::string("Row"));
        // A reused cell still carries its former row's text, so the text is set in both cases.
        cell->setText("Person " + std::to_string(indexPath.row));
        return cell;
    }

  private:
    NSInteger count_;
};

std::shared_ptr<UITableView> makeTable(const std::shared_ptr<Rows>& rows) {
    auto table = std::make_shared<UITableView>();
    (void)table->initWithFrame(CGRectMake(0, 0, 320, 416), UITableViewStyle::Plain);
    table->setDataSource(rows);
    table->setDelegate(rows);
    return table;
}

void BM_TableReload(benchmark::State& state) {
    NSAdoptCurrentThreadAsMain();
    // Declared before the table and therefore destroyed after it, so the data source is there for
    // the table's whole life.
    auto rows = std::make_shared<Rows>(state.range(0));
    auto table = makeTable(rows);
    for (auto _ : state) {
        table->reloadData();
        benchmark::DoNotOptimize(table->contentSize());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Two sizes a hundredfold apart show how the cost of a reload grows with the number of rows.
BENCHMARK(BM_TableReload)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_TableScrollOneScreen(benchmark::State& state) {
    NSAdoptCurrentThreadAsMain();
    auto rows = std::make_shared<Rows>(100000);
    auto table = makeTable(rows);
    // The content size is read just below, so the rows have to be loaded first.
    table->reloadData();
    CGFloat y = 0;
    const CGFloat end = table->contentSize().height - 416;
    for (auto _ : state) {
        // Moves down by one screen height and returns to the top rather than pass the end. With a
        // content height of 1000, end is 584: the offset goes from 0 to 416, and as 832 is too
        // far, back to 0.
        y = y + 416 > end ? 0 : y + 416;
        table->setContentOffset({0, y});
        benchmark::DoNotOptimize(table->visibleCells());
    }
}
BENCHMARK(BM_TableScrollOneScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
