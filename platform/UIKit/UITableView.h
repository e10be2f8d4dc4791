#pragma once
// A table of rows in sections, plain (style 0: full-width rows, header bars) or grouped (style 1:
// each section a rounded group, header and footer texts wrapped above and below it). It asks its
// data source for counts, cells and header and footer texts (none shown for nothing) and its
// delegate for row heights (rowHeight, 44, when it has no answer), and tells its delegate of taps.
// Both links are not owned.
//
// Only the rows in view have cells: the table asks for them when it lays out (a table that has no
// size yet lays out as if it were the screen's size). Cells that scroll out of view, and every
// cell on reloadData, are set aside by their reuse identifier for
// dequeueReusableCellWithIdentifier: (cells without one are let go). reloadData asks everything
// anew and clears the selection.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "UIKit/NSIndexPath.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITableViewCell.h"

class UITableView;

// The data source's questions (tableView:numberOfRowsInSection: and so on; the keywords are
// joined, as the overloads of one name would be ambiguous).
class UITableViewDataSource {
  public:
    virtual ~UITableViewDataSource() = default;
    virtual NSInteger numberOfSectionsInTableView(UITableView& /*tableView*/) { return 1; }
    virtual NSInteger tableViewNumberOfRowsInSection(UITableView& tableView, NSInteger section) = 0;
    virtual std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) = 0;
    virtual std::optional<std::string> tableViewTitleForHeaderInSection(UITableView& /*tableView*/,
                                                                        NSInteger /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<std::string> tableViewTitleForFooterInSection(UITableView& /*tableView*/,
                                                                        NSInteger /*section*/) {
        return std::nullopt;
    }
    // The letters of an index down the right edge of a plain table (none: no index); a tap on
    // one scrolls to the section of the same position.
    virtual std::vector<std::string> sectionIndexTitlesForTableView(UITableView& /*tableView*/) {
        return {};
    }
};

class UITableViewDelegate {
  public:
    virtual ~UITableViewDelegate() = default;
    // Nothing: the table's rowHeight.
    virtual std::optional<CGFloat> tableViewHeightForRowAtIndexPath(
        UITableView& /*tableView*/, const NSIndexPath& /*indexPath*/) {
        return std::nullopt;
    }
    virtual void tableViewDidSelectRowAtIndexPath(UITableView& /*tableView*/,
                                                  const NSIndexPath& /*indexPath*/) {}
};

class UITableView : public UIScrollView {
  public:
    static constexpr CGFloat kDefaultRowHeight = 44;
    static constexpr CGFloat kGroupedInset = 10;  // left and right of a grouped section
    // The widest a grouped section grows: beyond it lines get too long to read, so a wider
    // table centres its sections (as the desktop's boxed lists do).
    static constexpr CGFloat kReadingWidth = 600;

    [[nodiscard]] bool initWithFrame(CGRect frame, UITableViewStyle style);
    bool initWithFrame(CGRect frame) override {
        return initWithFrame(frame, UITableViewStyle::Plain);
    }
    UITableViewStyle style() const { return style_; }

    std::shared_ptr<UITableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<UITableViewDataSource>& dataSource);
    std::shared_ptr<UITableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UITableViewDelegate>& delegate);

    CGFloat rowHeight() const { return rowHeight_; }
    void setRowHeight(CGFloat height);
    // A view above the first section (a person's picture and name), as high as its sizeThatFits
    // answers for the table's width (a plain view: its frame's height).
    const std::shared_ptr<UIView>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<UIView> view);

    // Main thread. Asks the data source and delegate anew; clears the selection.
    virtual void reloadData();

    // From the last load (the first question loads).
    NSInteger numberOfSections();
    NSInteger numberOfRowsInSection(NSInteger section);
    std::optional<std::string> titleForHeaderInSection(NSInteger section);
    std::optional<std::string> titleForFooterInSection(NSInteger section);
    bool isValidIndexPath(const NSIndexPath& indexPath);

    // The cell shown at the index path, or nothing when that row is not in view.
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(const NSIndexPath& indexPath);
    std::vector<std::shared_ptr<UITableViewCell>> visibleCells();
    std::vector<NSIndexPath> indexPathsForVisibleRows();
    std::optional<NSIndexPath> indexPathForCell(const UITableViewCell* cell);
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(std::string_view identifier);
    size_t reusableCellCount(std::string_view identifier) const;

    // What lies left and right of a grouped section at the table's width (kGroupedInset up to
    // the reading width, more beyond it); 0 for a plain table.
    CGFloat sectionInset() const;
    // Geometry in the table's content coordinates.
    CGRect rectForRowAtIndexPath(const NSIndexPath& indexPath);
    CGRect rectForHeaderInSection(NSInteger section);
    CGRect rectForFooterInSection(NSInteger section);
    CGRect rectForSection(NSInteger section);  // the rows of the section together
    std::optional<NSIndexPath> indexPathForRowAtPoint(CGPoint point);
    void scrollToRowAtIndexPath(const NSIndexPath& indexPath, UITableViewScrollPosition position,
                                bool animated);

    // Selection by code tells the delegate nothing. The cell at the row is highlighted unless its
    // selection style is none.
    std::optional<NSIndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRowAtIndexPath(const std::optional<NSIndexPath>& indexPath, bool animated,
                              UITableViewScrollPosition position);
    void deselectRowAtIndexPath(const NSIndexPath& indexPath, bool animated);
    // Whether the last selection change asked to animate (for the backend).
    bool lastSelectionChangeAnimated() const { return lastSelectionAnimated_; }

    // The user's tap on a row: the row is brought into view, selected and highlighted, then the
    // delegate hears tableView:didSelectRowAtIndexPath:. Answers false for a row that does not
    // exist.
    bool tapRowAtIndexPath(const NSIndexPath& indexPath);
    bool handleTap(CGPoint point) override;

    // The section index as loaded, and where it is drawn (in the table's bounds coordinates;
    // empty without an index).
    const std::vector<std::string>& sectionIndexTitles() const { return indexTitles_; }
    CGRect sectionIndexFrame() const;
    static constexpr CGFloat kSectionIndexWidth = 22;

    // How many times the table has loaded from its data source (tests, backends).
    unsigned loadCount() const { return loadCount_; }

    void layoutSubviews() override;
    void draw(UIPainter& painter) const override;
    void drawOverlay(UIPainter& painter) const override { drawSectionIndex(painter); }

  protected:
    void contentOffsetDidChange() override;
    void frameSizeDidChange() override;

  private:
    struct SectionLayout {
        std::optional<std::string> header;
        std::optional<std::string> footer;
        CGRect headerRect;
        CGRect footerRect;
        std::vector<CGFloat> rowHeights;
        std::vector<CGFloat> rowTops;  // one more than rows: the end of the last row
    };
    void ensureLoaded();
    void load();
    void askRowHeights(const std::shared_ptr<UITableViewDelegate>& delegate);
    void computeGeometry();
    void layoutCells();
    void setAside(const std::shared_ptr<UITableViewCell>& cell);
    CGRect visibleRect() const;
    CGFloat contentWidth() const;
    CGFloat headerViewHeight(CGFloat width) const;
    CGFloat textHeight(const std::optional<std::string>& text, bool header) const;
    void applyHighlight(const NSIndexPath& indexPath, bool on, bool animated);
    void drawSectionIndex(UIPainter& painter) const;

    UITableViewStyle style_ = UITableViewStyle::Plain;
    std::weak_ptr<UITableViewDataSource> dataSource_;
    std::weak_ptr<UITableViewDelegate> delegate_;
    CGFloat rowHeight_ = kDefaultRowHeight;
    std::shared_ptr<UIView> tableHeaderView_;
    bool loaded_ = false;
    bool loading_ = false;
    unsigned loadCount_ = 0;
    CGFloat layoutWidth_ = 0;
    std::vector<SectionLayout> sections_;
    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> visible_;
    std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>, std::less<>> reusable_;
    std::optional<NSIndexPath> selected_;
    bool lastSelectionAnimated_ = false;
    std::vector<std::string> indexTitles_;
};
