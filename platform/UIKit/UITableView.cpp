/*
 * Turns a data source's answers into stacked section rectangles, keeps cells for the rows in view
 * and paints what lies around them. load() gathers counts, titles and heights, computeGeometry()
 * stacks them into headerRect, rowTops and footerRect, and layoutCells() matches visible_ to the
 * visible rectangle. Scrolling repeats the last step alone; a change of width repeats heights and
 * geometry as well. A new data source, delegate or row height clears loaded_, and the next layout
 * or question loads through ensureLoaded(). A tap goes from handleTap() through
 * indexPathForRowAtPoint() to tapRowAtIndexPath(), which selects the row before it tells the
 * delegate.
 */
#include "UIKit/UITableView.h"

#include <algorithm>
#include <cmath>

#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/UIKitInternal.h"
#include "UIKit/UIPainter.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITextMeasurer.h"

using uikit_internal::strongSelf;

namespace {

// Set-aside cells kept per reuse identifier: a screenful and some.
constexpr size_t kReusableCellsPerIdentifier = 32;

// computeGeometry() adds these paddings to the measured text and draw() takes them off again, so
// both must use the same ones. kGroupedTextInset is meant for a section at the smallest inset:
// with 20 against 10, texts start 10 points inside the group's edge.
constexpr CGFloat kGroupedSectionGap = 10;
constexpr CGFloat kGroupedTextInset = 20;
constexpr CGFloat kGroupedHeaderTop = 10;
constexpr CGFloat kGroupedHeaderBottom = 6;
constexpr CGFloat kGroupedFooterTop = 6;
constexpr CGFloat kGroupedFooterBottom = 4;
constexpr CGFloat kGroupedRadius = 10;
constexpr CGFloat kPlainHeaderMinHeight = 22;
constexpr CGFloat kPlainTextInset = 12;

const UIFont kGroupedHeaderFont = UIFont::boldSystemFontOfSize(17);
const UIFont kGroupedFooterFont = UIFont::systemFontOfSize(15);
const UIFont kPlainHeaderFont = UIFont::boldSystemFontOfSize(17);

// Empty text counts as no text, so a data source that answers "" gets no header or footer bar.
bool present(const std::optional<std::string>& text) {
    return text && !text->empty();
}

}  // namespace

bool UITableView::initWithFrame(CGRect frame, UITableViewStyle style) {
    if (!UIScrollView::initWithFrame(frame))
        return false;
    style_ = style;
    setBackgroundColor(style == UITableViewStyle::Grouped ? UIColor::groupTableViewBackgroundColor()
                                                          : UIColor::whiteColor());
    // Rows that cross the table's edge have cells of full height; clipping cuts them off there.
    setClipsToBounds(true);
    return true;
}

void UITableView::setDataSource(const std::shared_ptr<UITableViewDataSource>& dataSource) {
    dataSource_ = dataSource;
    // Marks the load as stale and no more: sections_ and visible_ keep the old rows until
    // ensureLoaded() runs.
    loaded_ = false;
    setNeedsLayout();
}

void UITableView::setDelegate(const std::shared_ptr<UITableViewDelegate>& delegate) {
    delegate_ = delegate;
    loaded_ = false;
    setNeedsLayout();
}

void UITableView::setRowHeight(CGFloat height) {
    // A negative height becomes 0. The height is copied into rowHeights during a load, so a new
    // value needs a fresh load to reach the rows.
    rowHeight_ = std::max(0.0, height);
    loaded_ = false;
    setNeedsLayout();
}

void UITableView::setTableHeaderView(std::shared_ptr<UIView> view) {
    if (tableHeaderView_)
        tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(view);
    if (tableHeaderView_)
        addSubview(tableHeaderView_);
    // The header view's height moves the sections up or down but changes no row, so the data
    // source is not asked again. Before the first load there is nothing to move, and load()
    // computes the geometry itself.
    if (loaded_)
        computeGeometry();
    setNeedsLayout();
}

void UITableView::reloadData() {
    NSAssertMainThread();
    load();
}

// A data source may question the table from inside its own callbacks. loading_ keeps such a
// question from starting a second load; it is answered from what has been filled in so far.
void UITableView::ensureLoaded() {
    if (!loaded_ && !loading_)
        load();
}

CGFloat UITableView::contentWidth() const {
    CGFloat width = bounds().size.width;
    return width > 0 ? width : UIScreen::mainScreen()->applicationFrame().size.width;
}

CGFloat UITableView::headerViewHeight(CGFloat width) const {
    if (!tableHeaderView_)
        return 0;
    // A header whose text wraps grows as the table narrows; a plain view keeps its height.
    return tableHeaderView_->sizeThatFits({width, tableHeaderView_->frame().size.height}).height;
}

// Measures by the width of the stored geometry once there is one, so that rows, texts and painting
// agree. A grouped table 320 points wide gets 10, as (320 - 600) / 2 is negative; one of 768 gets
// 84, which leaves 600 for the section.
CGFloat UITableView::sectionInset() const {
    if (style_ != UITableViewStyle::Grouped)
        return 0;
    const CGFloat width = layoutWidth_ > 0 ? layoutWidth_ : contentWidth();
    return std::max(kGroupedInset, std::floor((width - kReadingWidth) / 2));
}

CGRect UITableView::visibleRect() const {
    CGRect b = bounds();
    // Just the size is replaced; the origin stays that of the bounds, as callers compare this
    // rectangle with content coordinates such as rowTops.
    if (b.size.width <= 0 || b.size.height <= 0) {
        // Not sized yet: lay out as the screen would show it.
        b.size = UIScreen::mainScreen()->applicationFrame().size;
    }
    return b;
}

// Height of the wrapped text alone, without paddings. Font and insets must match those in draw(),
// or the text would not fit the rectangle kept for it. A grouped table 320 points wide has a text
// inset of 10 - 10 + 20 = 20 and so wraps at 280.
CGFloat UITableView::textHeight(const std::optional<std::string>& text, bool header) const {
    if (!present(text))
        return 0;
    if (style_ == UITableViewStyle::Grouped) {
        const UIFont& font = header ? kGroupedHeaderFont : kGroupedFooterFont;
        const CGFloat textInset = sectionInset() - kGroupedInset + kGroupedTextInset;
        return UISizeOfText(*text, font, contentWidth() - 2 * textInset, 0).height;
    }
    return UISizeOfText(*text, kPlainHeaderFont, contentWidth() - 2 * kPlainTextInset, 0).height;
}

// Rebuilds sections_ from nothing: counts and titles, then row heights, then geometry, then cells,
// each step reading what the one before it stored. Without a data source the table ends up with no
// sections but still counts as loaded.
void UITableView::load() {
    if (loading_)
        return;
    // The callbacks below run foreign code that may release the table; this reference holds it
    // until the load is done.
    auto keep = strongSelf<UITableView>(this);
    loading_ = true;
    // Setting the old cells aside first lets the data source dequeue them again when layoutCells()
    // asks for the new rows.
    for (auto& [indexPath, cell] : visible_)
        setAside(cell);
    visible_.clear();
    selected_.reset();
    sections_.clear();

    auto dataSource = this->dataSource();
    auto delegate = this->delegate();
    if (dataSource) {
        NSInteger count = std::max<NSInteger>(0, dataSource->numberOfSectionsInTableView(*this));
        sections_.resize(static_cast<size_t>(count));
        for (NSInteger s = 0; s < count; ++s) {
            // This reference holds across the callbacks: sections_ got its full size before the
            // loop, and a nested load returns at once.
            SectionLayout& section = sections_[static_cast<size_t>(s)];
            NSInteger rows =
                std::max<NSInteger>(0, dataSource->tableViewNumberOfRowsInSection(*this, s));
            section.header = dataSource->tableViewTitleForHeaderInSection(*this, s);
            section.footer = dataSource->tableViewTitleForFooterInSection(*this, s);
            // The heights start as the table's own and stay so when there is no delegate to ask.
            section.rowHeights.resize(static_cast<size_t>(rows), rowHeight_);
        }
    }
    indexTitles_ = dataSource && style_ == UITableViewStyle::Plain
                       ? dataSource->sectionIndexTitlesForTableView(*this)
                       : std::vector<std::string>();
    // Must come before the heights are asked: a delegate that calls sectionInset() to measure
    // wrapped text would otherwise get the inset for the previous width.
    layoutWidth_ = contentWidth();
    askRowHeights(delegate);
    computeGeometry();
    // layoutCells() returns at once unless loaded_ is set and loading_ is clear, so both flags
    // change before the call.
    loaded_ = true;
    ++loadCount_;
    loading_ = false;
    layoutCells();
    setNeedsDisplay();
}

// Asks for the rows out of view too, since a row's top is the sum of the heights above it and the
// content size needs the total. No answer means rowHeight_, and a negative one becomes 0.
void UITableView::askRowHeights(const std::shared_ptr<UITableViewDelegate>& delegate) {
    if (!delegate)
        return;
    for (size_t s = 0; s < sections_.size(); ++s) {
        auto& heights = sections_[s].rowHeights;
        for (size_t r = 0; r < heights.size(); ++r) {
            const NSIndexPath indexPath{static_cast<NSInteger>(s), static_cast<NSInteger>(r)};
            heights[r] = std::max(
                0.0,
                delegate->tableViewHeightForRowAtIndexPath(*this, indexPath).value_or(rowHeight_));
        }
    }
}

// Walks down the table with y as the running edge and stores where each part lies. A grouped table
// without header view, header or footer text, with two rows of 44, gets a 10-point gap, rowTops
// {10, 54, 98} and, with the closing gap, a content height of 108. In a plain table a header text
// 21 points high makes a bar of max(22, 21 + 2) = 23.
void UITableView::computeGeometry() {
    const CGFloat width = contentWidth();
    layoutWidth_ = width;
    const bool grouped = style_ == UITableViewStyle::Grouped;
    CGFloat y = headerViewHeight(width);
    for (SectionLayout& section : sections_) {
        CGFloat header = textHeight(section.header, true);
        if (grouped) {
            header = present(section.header) ? kGroupedHeaderTop + header + kGroupedHeaderBottom
                                             : kGroupedSectionGap;
        } else if (present(section.header)) {
            header = std::max(kPlainHeaderMinHeight, header + 2);
        }
        section.headerRect = CGRectMake(0, y, width, header);
        y += header;
        // The first entry is there even for a section without rows, so front() and back() can be
        // read after this, and row r spans rowTops[r] to rowTops[r + 1].
        section.rowTops.assign(1, y);
        for (CGFloat h : section.rowHeights) {
            y += h;
            section.rowTops.push_back(y);
        }
        CGFloat footer = textHeight(section.footer, false);
        // A missing footer has no height in either style; the space between two groups then comes
        // from the header part of the next section.
        if (present(section.footer)) {
            footer = grouped ? kGroupedFooterTop + footer + kGroupedFooterBottom
                             : std::max(kPlainHeaderMinHeight, footer + 2);
        }
        section.footerRect = CGRectMake(0, y, width, footer);
        y += footer;
    }
    if (grouped)
        y += kGroupedSectionGap;
    setContentSize({width, y});
}

void UITableView::setAside(const std::shared_ptr<UITableViewCell>& cell) {
    if (!cell)
        return;
    // A cell that has meanwhile been moved to another superview is left where it is.
    if (cell->superview().get() == this)
        cell->removeFromSuperview();
    // Clears the highlight, so that the cell does not bring it along to the next row it is used
    // for.
    cell->setSelected(false);
    const auto& identifier = cell->reuseIdentifier();
    if (!identifier || identifier->empty())
        return;
    auto& queue = reusable_[*identifier];
    // A cell queued twice could be handed out for two rows at once.
    if (std::find(queue.begin(), queue.end(), cell) != queue.end())
        return;
    queue.push_back(cell);
    // New cells join at the back and dequeuing takes from the back, so the front one has waited
    // longest; the 33rd cell pushes it out.
    if (queue.size() > kReusableCellsPerIdentifier)
        queue.erase(queue.begin());
}

// Brings visible_ in line with the rows in view. Rows that left are set aside first, so that their
// cells can be dequeued for rows that came in; then the data source is asked for the missing ones;
// last, the shown cells get their frame and selection. It can run on every scroll step, because
// rows that stay in view keep their cells.
void UITableView::layoutCells() {
    if (!loaded_ || loading_)
        return;
    auto keep = strongSelf<UITableView>(this);
    auto dataSource = this->dataSource();
    const CGRect view = visibleRect();

    // The rows that the visible rectangle crosses.
    std::vector<NSIndexPath> wanted;
    for (size_t s = 0; s < sections_.size(); ++s) {
        const auto& tops = sections_[s].rowTops;
        // Skips sections without rows and those wholly above or below the view; merely touching
        // its edge counts as outside.
        if (tops.size() < 2 || tops.back() <= CGRectGetMinY(view) ||
            tops.front() >= CGRectGetMaxY(view)) {
            continue;
        }
        // Finds the last row that starts at or above the view's top edge. With tops {0, 44, 88,
        // 132} and the edge at 50, upper_bound stops at 88, index 2, so the walk starts with row 1
        // (44 to 88). A section that starts below the edge begins with row 0.
        auto first = std::upper_bound(tops.begin(), tops.end(), CGRectGetMinY(view));
        size_t row = first == tops.begin() ? 0 : static_cast<size_t>(first - tops.begin()) - 1;
        for (; row + 1 < tops.size() && tops[row] < CGRectGetMaxY(view); ++row) {
            if (tops[row + 1] > tops[row] || tops[row] >= CGRectGetMinY(view)) {
                wanted.push_back({static_cast<NSInteger>(s), static_cast<NSInteger>(row)});
            }
        }
    }

    for (auto it = visible_.begin(); it != visible_.end();) {
        // The binary search needs wanted in ascending order, which the loops above give by going
        // through sections and then rows upwards.
        if (!std::binary_search(wanted.begin(), wanted.end(), it->first)) {
            setAside(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    for (const NSIndexPath& indexPath : wanted) {
        // Once the data source is gone, rows already shown keep their cells but new ones get none.
        if (visible_.count(indexPath) || !dataSource)
            continue;
        auto cell = dataSource->tableViewCellForRowAtIndexPath(*this, indexPath);
        if (!cell) {
            NSLog("UITableView: the data source gave no cell for row " +
                  std::to_string(indexPath.row) + " of section " +
                  std::to_string(indexPath.section));
            // The row stays blank and, as it is not in visible_, is asked for again at the next
            // layout.
            continue;
        }
        // A cell handed back straight from the reuse queue leaves it.
        if (const auto& identifier = cell->reuseIdentifier()) {
            if (auto queue = reusable_.find(*identifier); queue != reusable_.end()) {
                // Left in the queue, the cell could be dequeued for another row while it is on
                // screen.
                std::erase(queue->second, cell);
            }
        }
        // One cell shown for two rows keeps the later row.
        for (auto it = visible_.begin(); it != visible_.end(); ++it) {
            if (it->second == cell) {
                visible_.erase(it);
                break;
            }
        }
        visible_[indexPath] = cell;
        if (cell->superview().get() != this)
            addSubview(cell);
    }
    for (auto& [indexPath, cell] : visible_) {
        // Cells that were already shown are placed again too, since the geometry may have changed
        // under them.
        cell->setFrame(rectForRowAtIndexPath(indexPath));
        const bool selected = selected_ && *selected_ == indexPath;
        if (cell->isSelected() != selected)
            cell->setSelected(selected);
        cell->layoutIfNeeded();
    }
    if (tableHeaderView_) {
        // Cells are added as subviews later than the header view and would otherwise lie over it.
        bringSubviewToFront(tableHeaderView_.get());
        tableHeaderView_->setFrame(CGRectMake(0, 0, layoutWidth_, headerViewHeight(layoutWidth_)));
    }
}

NSInteger UITableView::numberOfSections() {
    ensureLoaded();
    return static_cast<NSInteger>(sections_.size());
}

NSInteger UITableView::numberOfRowsInSection(NSInteger section) {
    ensureLoaded();
    // The answer 0 for a section that does not exist is what lets isValidIndexPath() check section
    // and row with one comparison.
    if (section < 0 || static_cast<size_t>(section) >= sections_.size())
        return 0;
    return static_cast<NSInteger>(sections_[static_cast<size_t>(section)].rowHeights.size());
}

std::optional<std::string> UITableView::titleForHeaderInSection(NSInteger section) {
    ensureLoaded();
    if (section < 0 || static_cast<size_t>(section) >= sections_.size())
        return std::nullopt;
    return sections_[static_cast<size_t>(section)].header;
}

std::optional<std::string> UITableView::titleForFooterInSection(NSInteger section) {
    ensureLoaded();
    if (section < 0 || static_cast<size_t>(section) >= sections_.size())
        return std::nullopt;
    return sections_[static_cast<size_t>(section)].footer;
}

bool UITableView::isValidIndexPath(const NSIndexPath& indexPath) {
    return indexPath.row >= 0 && indexPath.row < numberOfRowsInSection(indexPath.section);
}

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(const NSIndexPath& indexPath) {
    ensureLoaded();
    // Finishes a pending layout first, so that the answer matches the rows now in view.
    if (needsLayout())
        layoutIfNeeded();
    auto it = visible_.find(indexPath);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() {
    ensureLoaded();
    std::vector<std::shared_ptr<UITableViewCell>> cells;
    // visible_ is a sorted map, so the cells come in index path order, as do the paths in
    // indexPathsForVisibleRows().
    for (const auto& [indexPath, cell] : visible_)
        cells.push_back(cell);
    return cells;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() {
    ensureLoaded();
    std::vector<NSIndexPath> paths;
    for (const auto& [indexPath, cell] : visible_)
        paths.push_back(indexPath);
    return paths;
}

std::optional<NSIndexPath> UITableView::indexPathForCell(const UITableViewCell* cell) {
    // Looks through the shown cells and compares addresses, so a cell that has been set aside, or
    // null, has no index path.
    for (const auto& [indexPath, shown] : visible_) {
        if (shown.get() == cell)
            return indexPath;
    }
    return std::nullopt;
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(
    std::string_view identifier) {
    auto it = reusable_.find(identifier);
    if (it == reusable_.end() || it->second.empty())
        return nullptr;
    // Takes the cell set aside last. From here the table does not hold it until the data source
    // returns it for a row.
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

size_t UITableView::reusableCellCount(std::string_view identifier) const {
    auto it = reusable_.find(identifier);
    return it == reusable_.end() ? 0 : it->second.size();
}

CGRect UITableView::rectForRowAtIndexPath(const NSIndexPath& indexPath) {
    if (!isValidIndexPath(indexPath))
        return CGRectZero;
    const auto& tops = sections_[static_cast<size_t>(indexPath.section)].rowTops;
    auto row = static_cast<size_t>(indexPath.row);
    const CGFloat inset = sectionInset();
    // Rows end where the section index begins, so that no name runs under its letters.
    const CGFloat index = indexTitles_.empty() ? 0 : kSectionIndexWidth;
    // In a plain table 320 points wide, rows are 320 - 22 = 298 wide with a section index and 320
    // without; in a grouped one they run from x 10 and are 300 wide.
    return CGRectMake(inset, tops[row], std::max(0.0, layoutWidth_ - 2 * inset - index),
                      tops[row + 1] - tops[row]);
}

CGRect UITableView::rectForHeaderInSection(NSInteger section) {
    ensureLoaded();
    if (section < 0 || static_cast<size_t>(section) >= sections_.size())
        return CGRectZero;
    return sections_[static_cast<size_t>(section)].headerRect;
}

CGRect UITableView::rectForFooterInSection(NSInteger section) {
    ensureLoaded();
    if (section < 0 || static_cast<size_t>(section) >= sections_.size())
        return CGRectZero;
    return sections_[static_cast<size_t>(section)].footerRect;
}

CGRect UITableView::rectForSection(NSInteger section) {
    ensureLoaded();
    if (section < 0 || static_cast<size_t>(section) >= sections_.size())
        return CGRectZero;
    const auto& tops = sections_[static_cast<size_t>(section)].rowTops;
    const CGFloat inset = sectionInset();
    return CGRectMake(inset, tops.front(), std::max(0.0, layoutWidth_ - 2 * inset),
                      tops.back() - tops.front());
}

std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint point) {
    ensureLoaded();
    for (size_t s = 0; s < sections_.size(); ++s) {
        const auto& tops = sections_[s].rowTops;
        if (tops.size() < 2 || point.y < tops.front() || point.y >= tops.back())
            continue;
        // A point on the line between two rows belongs to the lower one: with tops {0, 44, 88} and
        // y 44, upper_bound stops at index 2, which gives row 1.
        auto after = std::upper_bound(tops.begin(), tops.end(), point.y);
        NSIndexPath indexPath{static_cast<NSInteger>(s),
                              static_cast<NSInteger>(after - tops.begin()) - 1};
        // The height fits by now; this rejects points beside the row, in the group's margin or
        // under the section index.
        if (CGRectContainsPoint(rectForRowAtIndexPath(indexPath), point))
            return indexPath;
        // Sections do not overlap in height, so no later one can hold the point.
        return std::nullopt;
    }
    return std::nullopt;
}

void UITableView::scrollToRowAtIndexPath(const NSIndexPath& indexPath,
                                         UITableViewScrollPosition position, bool animated) {
    if (!isValidIndexPath(indexPath))
        return;
    CGRect row = rectForRowAtIndexPath(indexPath);
    CGFloat height = visibleRect().size.height;
    CGPoint offset = contentOffset();
    switch (position) {
        // Moves as little as possible: not at all for a row in view, else until its nearer edge
        // meets the view's. For a row from 440 to 484 and a view of height 400 at offset 0, None
        // and Bottom give 84, Top 440 and Middle 262.
        case UITableViewScrollPosition::None: {
            CGRect view = visibleRect();
            if (CGRectGetMinY(row) < CGRectGetMinY(view)) {
                offset.y = CGRectGetMinY(row);
            } else if (CGRectGetMaxY(row) > CGRectGetMaxY(view)) {
                offset.y = CGRectGetMaxY(row) - height;
            }
            break;
        }
        case UITableViewScrollPosition::Top:
            offset.y = CGRectGetMinY(row);
            break;
        case UITableViewScrollPosition::Middle:
            offset.y = CGRectGetMidY(row) - height / 2;
            break;
        case UITableViewScrollPosition::Bottom:
            offset.y = CGRectGetMaxY(row) - height;
            break;
    }
    setContentOffset(offset, animated);
}

void UITableView::applyHighlight(const NSIndexPath& indexPath, bool on, bool animated) {
    // A row out of view has no cell to change; layoutCells() sets the highlight from selected_
    // when the row comes into view.
    if (auto it = visible_.find(indexPath); it != visible_.end()) {
        it->second->setSelected(on, animated);
    }
}

void UITableView::selectRowAtIndexPath(const std::optional<NSIndexPath>& indexPath, bool animated,
                                       UITableViewScrollPosition position) {
    NSAssertMainThread();
    if (!indexPath) {
        if (selected_)
            deselectRowAtIndexPath(*selected_, animated);
        return;
    }
    if (!isValidIndexPath(*indexPath))
        return;
    if (selected_ && *selected_ != *indexPath)
        applyHighlight(*selected_, false, animated);
    // Stored before the scroll, because scrolling lays out cells and layoutCells() reads selected_
    // for their highlight.
    selected_ = indexPath;
    lastSelectionAnimated_ = animated;
    if (position != UITableViewScrollPosition::None) {
        scrollToRowAtIndexPath(*indexPath, position, animated);
    }
    applyHighlight(*indexPath, true, animated);
    setNeedsDisplay();
}

void UITableView::deselectRowAtIndexPath(const NSIndexPath& indexPath, bool animated) {
    NSAssertMainThread();
    lastSelectionAnimated_ = animated;
    if (selected_ && *selected_ == indexPath)
        selected_.reset();
    applyHighlight(indexPath, false, animated);
    setNeedsDisplay();
}

bool UITableView::tapRowAtIndexPath(const NSIndexPath& indexPath) {
    NSAssertMainThread();
    auto keep = strongSelf<UITableView>(this);
    ensureLoaded();
    if (!isValidIndexPath(indexPath))
        return false;
    // The order counts: scroll and layout give the row a cell, selecting highlights it, and the
    // delegate comes last, so that it finds the row selected. keep holds the table in case the
    // delegate releases it.
    scrollToRowAtIndexPath(indexPath, UITableViewScrollPosition::None, false);
    layoutCells();
    selectRowAtIndexPath(indexPath, false, UITableViewScrollPosition::None);
    if (auto delegate = this->delegate())
        delegate->tableViewDidSelectRowAtIndexPath(*this, indexPath);
    return true;
}

CGRect UITableView::sectionIndexFrame() const {
    if (indexTitles_.empty())
        return CGRectZero;
    // The letters close together (16 points each at most), centred down the right edge.
    const CGRect view = visibleRect();
    // With 26 letters the strip is 416 points high; a view of 460 leaves 22 above and below it,
    // and one of 400 squeezes the letters to fit. Based on the visible rectangle, the strip stays
    // put while the rows scroll.
    const CGFloat height =
        std::min(view.size.height, 16.0 * static_cast<CGFloat>(indexTitles_.size()));
    return CGRectMake(CGRectGetMaxX(view) - kSectionIndexWidth,
                      view.origin.y + (view.size.height - height) / 2, kSectionIndexWidth, height);
}

bool UITableView::handleTap(CGPoint point) {
    if (const CGRect index = sectionIndexFrame(); CGRectContainsPoint(index, point)) {
        // The letters share the height evenly; the one under the point scrolls its section to
        // the top.
        const auto count = static_cast<NSInteger>(indexTitles_.size());
        // On a strip 416 points high with 26 letters, a tap 100 points down gives 100 / 416 * 26 =
        // 6.25, so index 6. The clamp keeps a result rounded up at the lower end on the last
        // letter.
        const NSInteger at = std::clamp<NSInteger>(
            static_cast<NSInteger>((point.y - index.origin.y) / index.size.height * count), 0,
            count - 1);
        // An index may have more letters than there are sections; a tap on a surplus letter is
        // taken but scrolls nowhere.
        if (at < numberOfSections()) {
            const CGFloat top = rectForHeaderInSection(at).origin.y;
            // The furthest offset that still fills the view. With a content height of 1000 and a
            // view of 460 it is 540, so a header at 700 scrolls to 540; content shorter than the
            // view stays at 0.
            const CGFloat bottom = std::max(0.0, contentSize().height - visibleRect().size.height);
            setContentOffset({contentOffset().x, std::min(top, bottom)}, false);
        }
        return true;
    }
    if (auto indexPath = indexPathForRowAtPoint(point))
        tapRowAtIndexPath(*indexPath);
    return true;
}

void UITableView::layoutSubviews() {
    ensureLoaded();
    // A new width asks for heights again but keeps counts, titles and selection. The tolerance
    // keeps tiny rounding differences from asking the delegate about all rows, and right after a
    // load the widths agree, so nothing is done twice.
    if (loaded_ && std::abs(contentWidth() - layoutWidth_) > 0.001) {
        // Rows of wrapped text change height with the width.
        layoutWidth_ = contentWidth();
        askRowHeights(delegate());
        computeGeometry();
    }
    layoutCells();
}

void UITableView::contentOffsetDidChange() {
    // Scrolling changes which rows are in view but not where they lie, so the geometry is left
    // alone.
    layoutCells();
}

void UITableView::frameSizeDidChange() {
    UIScrollView::frameSizeDidChange();
    // Only asks for a layout; layoutSubviews() then finds out whether the width changed and
    // heights must be asked again.
    setNeedsLayout();
}

void UITableView::drawSectionIndex(UIPainter& painter) const {
    const CGRect index = sectionIndexFrame();
    if (index.size.height <= 0)
        return;
    const CGFloat step = index.size.height / static_cast<CGFloat>(indexTitles_.size());
    // Letters take 80% of their step, held between 6 and 12 points: a step of 16 gives 12, a step
    // of 10 gives 8.
    const UIFont font = UIFont::boldSystemFontOfSize(std::min(12.0, std::max(6.0, step * 0.8)));
    for (size_t i = 0; i < indexTitles_.size(); ++i) {
        painter.drawText(indexTitles_[i],
                         CGRectMake(index.origin.x, index.origin.y + step * static_cast<CGFloat>(i),
                                    index.size.width, step),
                         font, UIColor::tableHeaderTextColor(), UITextAlignment::Center, 1);
    }
}

// Paints header and footer texts, group boxes and separators; the cells are subviews and not
// painted here. It works from the stored layoutWidth_ and rectangles and cannot load, so before
// the first load just the scroll view's own drawing appears.
void UITableView::draw(UIPainter& painter) const {
    UIScrollView::draw(painter);
    const CGRect view = visibleRect();
    const bool grouped = style_ == UITableViewStyle::Grouped;
    const CGFloat width = layoutWidth_;
    const CGFloat inset = sectionInset();
    const CGFloat textInset = inset - kGroupedInset + kGroupedTextInset;
    for (const SectionLayout& section : sections_) {
        CGRect whole = CGRectMake(0, section.headerRect.origin.y, width,
                                  CGRectGetMaxY(section.footerRect) - section.headerRect.origin.y);
        if (!CGRectIntersectsRect(whole, view))
            continue;
        const CGFloat top = section.rowTops.front();
        const CGFloat bottom = section.rowTops.back();
        if (grouped) {
            if (present(section.header)) {
                painter.drawText(
                    *section.header,
                    CGRectMake(
                        textInset, section.headerRect.origin.y + kGroupedHeaderTop,
                        width - 2 * textInset,
                        section.headerRect.size.height - kGroupedHeaderTop - kGroupedHeaderBottom),
                    kGroupedHeaderFont, UIColor::tableHeaderTextColor(), UITextAlignment::Left, 0);
            }
            // A group without rows gets no box, though its header and footer are still drawn.
            if (bottom > top) {
                CGRect group = CGRectMake(inset, top, width - 2 * inset, bottom - top);
                painter.fillRoundedRect(group, kGroupedRadius, UIColor::whiteColor());
                painter.strokeRoundedRect(group, kGroupedRadius, UIColor::separatorColor(), 1);
                // Lines go between rows only, as the outline closes the group at both ends: three
                // rows have four rowTops, and lines at entries 1 and 2.
                for (size_t r = 1; r + 1 < section.rowTops.size(); ++r) {
                    painter.strokeLine({inset, section.rowTops[r]},
                                       {width - inset, section.rowTops[r]},
                                       UIColor::separatorColor(), 1);
                }
            }
            if (present(section.footer)) {
                painter.drawText(
                    *section.footer,
                    CGRectMake(
                        textInset, section.footerRect.origin.y + kGroupedFooterTop,
                        width - 2 * textInset,
                        section.footerRect.size.height - kGroupedFooterTop - kGroupedFooterBottom),
                    kGroupedFooterFont, UIColor::tableHeaderTextColor(), UITextAlignment::Center,
                    0);
            }
        } else {
            // Here the last row gets a line below it too, as plain rows have no outline to end
            // them.
            for (size_t r = 1; r < section.rowTops.size(); ++r) {
                painter.strokeLine({0, section.rowTops[r]}, {width, section.rowTops[r]},
                                   UIColor::separatorColor(), 1);
            }
            for (const auto* text : {&section.header, &section.footer}) {
                if (!present(*text))
                    continue;
                // Comparing addresses tells which of the two texts this is, even when both read
                // the same.
                const CGRect& rect =
                    text == &section.header ? section.headerRect : section.footerRect;
                painter.fillRect(rect, UIColor::plainHeaderColor().colorWithAlphaComponent(0.95));
                // One point is left free above and below the text, the 2 points that
                // computeGeometry() added to its height.
                painter.drawText(**text,
                                 CGRectMake(kPlainTextInset, rect.origin.y + 1,
                                            width - 2 * kPlainTextInset, rect.size.height - 2),
                                 kPlainHeaderFont, UIColor::whiteColor(), UITextAlignment::Left, 0);
            }
        }
    }
}
