// The window as a desktop window: resized, the screens lay out at its width, grouped sections
// grow up to the reading width and centre beyond it, and the picture fills the whole window.
#include <QImage>

#include "QtTestSupport.h"
#include "UIKit/UINavigationBar.h"

namespace qttest {
namespace {

class Reflow : public DemoApp {
  protected:
    void TearDown() override {
        resizeTo(320, 480);
        DemoApp::TearDown();
    }
    void resizeTo(int width, int height) {
        window().resize(width, height);
        ASSERT_TRUE(processEventsUntil(
            [&] { return window().width() == width && window().height() == height; }, 30000));
        ASSERT_TRUE(backend().settle());
        uiWindow->layoutIfNeeded();
    }
};

TEST_F(Reflow, ScreensFollowTheWindowAndSectionsStopAtTheReadingWidth) {
    struct Case {
        int width, height;
        CGFloat inset;  // left and right of a grouped section
    };
    const Case cases[] = {
        {320, 480, UITableView::kGroupedInset},  // the phone's size: the described layout
        {600, 500, UITableView::kGroupedInset},  // narrower than the reading width + margins
        {1400, 900, (1400 - UITableView::kReadingWidth) / 2},  // wide: centred
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        resizeTo(c.width, c.height);
        const CGRect whole = CGRectMake(0, 0, c.width, c.height);
        EXPECT_EQ(UIScreen::mainScreen()->bounds(), whole);
        EXPECT_EQ(uiWindow->frame(), whole);
        EXPECT_EQ(nav->view()->frame(), whole) << "no status bar, no black bars";
        EXPECT_EQ(nav->navigationBar()->frame().size.width, c.width);
        EXPECT_EQ(screen->table->frame().size.width, c.width);
        EXPECT_EQ(screen->table->sectionInset(), c.inset);
        const CGRect row = screen->table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
        EXPECT_EQ(row.origin.x, c.inset);
        EXPECT_EQ(row.size.width, c.width - 2 * c.inset);

        // The picture is the window's size (at its density) and nothing in it is black: the
        // corners show the bar and the table's background.
        const QImage frame = window().renderer().renderFrame(window().devicePixelRatio(), false);
        EXPECT_EQ(frame.deviceIndependentSize().toSize(), QSize(c.width, c.height));
        for (QPoint p : {QPoint(1, 1), QPoint(frame.width() - 2, frame.height() - 2),
                         QPoint(1, frame.height() - 2)})
            EXPECT_NE(frame.pixelColor(p), QColor(Qt::black)) << p.x() << "," << p.y();

        // A click lands where the row is drawn, at every size.
        const size_t before = screen->selected.size();
        clickAt(centreOf(*screen->table, row));
        ASSERT_EQ(screen->selected.size(), before + 1);
        EXPECT_EQ(screen->selected.back(), NSIndexPath::indexPathForRow(0, 0));
        nav->popToRootViewControllerAnimated(false);
        ASSERT_TRUE(backend().settle());
    }
}

TEST_F(Reflow, TheWindowCannotBeMadeSmallerThanThePhone) {
    EXPECT_EQ(window().minimumSize(), QSize(320, 480));
    UIScreen::mainScreen()->setSize(CGSizeMake(100, 100));
    EXPECT_EQ(UIScreen::mainScreen()->bounds(), CGRectMake(0, 0, 320, 480));
}

}  // namespace
}  // namespace qttest
