// A title cut short in the bar shows whole in a tooltip where the pointer rests on it.
#include "QtTestSupport.h"
#include "UIKit/UINavigationBar.h"

namespace qttest {
namespace {

class TextFit : public DemoApp {};

TEST_F(TextFit, ACutTitleShowsWholeInATooltip) {
    const std::string longTitle = "Dr. Marcus Øystein Lindqvist Jr., Head of Research";
    auto bar = nav->navigationBar();
    const auto hoverOver = [&](CGPoint point) {
        QTest::mouseMove(&window(), window().windowPointFromScreen(point).toPoint());
        window().hover(point);  // offscreen delivers moves without a button only sometimes
    };
    hoverOver(centreOf(*bar, bar->titleFrame()));
    EXPECT_FALSE(window().renderer().tooltip()) << "\"Demo\" fits";

    screen->setTitle(longTitle);
    bar->setNeedsLayout();
    ASSERT_TRUE(bar->isTitleTruncated());
    hoverOver(centreOf(*bar, bar->titleFrame()));
    ASSERT_TRUE(window().renderer().tooltip());
    EXPECT_EQ(window().renderer().tooltip()->text, longTitle);
    const QImage with = window().renderer().renderFrame(1, false);
    hoverOver(CGPointMake(160, 300));
    EXPECT_FALSE(window().renderer().tooltip()) << "away from the bar";
    EXPECT_NE(with, window().renderer().renderFrame(1, false)) << "the tooltip is drawn";
}

}  // namespace
}  // namespace qttest
