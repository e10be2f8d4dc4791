// What the window shows: screenshots of a known tree, their size at each scale, the real font,
// transitions and moves in animation blocks, spinning indicators.
#include <QImage>
#include <QSet>
#include <filesystem>

#include "Foundation/TemporaryDirectory.h"
#include "Qt/QtPainter.h"
#include "Qt/QtTextLayout.h"
#include "Qt/QtTextMeasurer.h"
#include "QtTestSupport.h"
#include "UIKit/UIAnimation.h"
#include "UIKit/UITextMeasurer.h"

namespace qttest {
namespace {

// The fixture adds nothing to DemoApp. It gives these tests their own suite name, while each test
// still starts from a freshly built demo tree.
class ScreenRendering : public DemoApp {};

// Looks at every second pixel of every second row, about a quarter of the image, and counts the
// different values in a set. The result is therefore a lower bound on the real number of colours,
// which is enough for the "more than" checks here. An image without pixels gives 0.
int distinctColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

// The share of pixels of the image (in a rectangle of points) close to the colour.
double shareOf(const QImage& image, QColor colour, QRectF points) {
    const qreal dpr = image.devicePixelRatio();
    // The rectangle comes in points and the image is in device pixels, so corner and size are both
    // multiplied by the ratio. At a ratio of 2, an 8 by 400 point strip at (0, 64) becomes 16 by
    // 800 pixels at (0, 128). toAlignedRect rounds outwards to whole pixels, so callers keep their
    // rectangles clear of edges between colours.
    const QRect r = QRectF(points.topLeft() * dpr, points.size() * dpr).toAlignedRect();
    int near = 0, all = 0;
    // QRect's bottom() and right() name the last row and column inside the rectangle, hence the <=
    // in both loops.
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            ++all;
            // Each channel may differ by at most 11 of 255, which absorbs rounding of colours
            // given as fractions. Alpha is not compared.
            if (std::abs(c.red() - colour.red()) < 12 &&
                std::abs(c.green() - colour.green()) < 12 &&
                std::abs(c.blue() - colour.blue()) < 12)
                ++near;
        }
    }
    // A rectangle that covers no pixels answers 0, which avoids dividing by zero and fails the
    // "greater than" checks.
    return all ? static_cast<double>(near) / all : 0;
}

TEST_F(ScreenRendering, ScreenshotOfAKnownTreeIsNotBlankAndPhoneSized) {
    TemporaryDirectory dir;
    const auto file = dir.path() / "screen.png";
    std::string error;
    ASSERT_TRUE(backend().writeScreenshot(file, &error)) << error;
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(file.string())));
    image.setDevicePixelRatio(window().devicePixelRatio());  // a PNG does not keep it
    EXPECT_EQ(image.size(), QSize(320, 480) * window().devicePixelRatio());
    // Text, bar, grouped sections and status bar make for many colours; a blank or boxes-only
    // screen has a handful.
    EXPECT_GT(distinctColours(image), 40);
    const QColor groupBackground = QColor::fromRgbF(0.77f, 0.80f, 0.83f);
    // The strip is the leftmost 8 points from y 64, below the status and navigation bars, down to
    // y 464. Rows of a grouped table are inset, so nothing but the background belongs there.
    EXPECT_GT(shareOf(image, groupBackground, QRectF(0, 64, 8, 400)), 0.9)
        << "the grouped table's background shows left of its sections";
    auto cell = screen->table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    ASSERT_NE(cell, nullptr);
    // Converting to a null view gives screen coordinates, the ones the screenshot uses once its
    // ratio is set.
    const CGRect row = cell->convertRectToView(cell->bounds(), nullptr);
    // The sample starts 160 points into the row, past the end of the short title "Choose Contact"
    // and before the disclosure indicator at the right edge.
    EXPECT_GT(shareOf(image, Qt::white, QRectF(row.origin.x + 160, row.origin.y + 4, 40, 30)), 0.9)
        << "a section's rows are white";
    // This is a check from above: the glyphs must take at least a tenth of the title's area away
    // from white. A row drawn without its text would be almost wholly white and fail.
    EXPECT_LT(shareOf(image, Qt::white, QRectF(row.origin.x + 8, row.origin.y + 8, 120, 26)), 0.9)
        << "and their titles are written on them";
}

TEST_F(ScreenRendering, AnAlertDimsTheScreenUnderItsBox) {
    auto alert = std::make_shared<UIAlertView>();
    ASSERT_TRUE(alert->initWithTitle(
        "An error occurred", "I'm sorry, I couldn't read the contact details from that URL.",
        nullptr, "OK"));
    const qreal dpr = window().devicePixelRatio();
    // The second argument chooses between the state an animation has reached (true) and the final
    // state (false). With false, both frames can be compared without waiting for any movement.
    const QImage before = window().renderer().renderFrame(dpr, false);
    alert->show();
    const QImage shown = window().renderer().renderFrame(dpr, false);
    EXPECT_TRUE(shown.save(QString::fromStdString((keptScreenshotDir() / "alert.png").string())));
    const CGRect box = alert->frameInScreen(UIScreen::mainScreen()->bounds());
    // Outside the box everything is darker than before; the box itself is drawn.
    const QPoint outside = (QPointF(10, 440) * dpr).toPoint();
    // The point (10, 440) lies near the bottom left corner, far from the centred alert. The
    // background there is a light grey, so dimming shows as a lower lightness.
    EXPECT_LT(shown.pixelColor(outside).lightness(), before.pixelColor(outside).lightness());
    const QImage boxImage = shown.copy(
        QRectF(QtRectFor(box).topLeft() * dpr, QtRectFor(box).size() * dpr).toAlignedRect());
    EXPECT_GT(distinctColours(boxImage), 10);
    // The alert is taken off without animation so that it does not stay on the screen after this
    // test.
    alert->dismissWithClickedButtonIndex(0, false);
}

// Compares the two scales by content and not just by size: a 2x frame that only enlarged the
// canvas, or laid the text out differently, would leave too many pixels apart.
TEST_F(ScreenRendering, TwiceTheDevicePixelRatioGivesTwiceThePixelsOfTheSamePicture) {
    const QImage one = window().renderer().renderFrame(1, false);
    const QImage two = window().renderer().renderFrame(2, false);
    EXPECT_EQ(one.size(), QSize(320, 480));
    EXPECT_EQ(two.size(), QSize(640, 960));
    EXPECT_EQ(two.devicePixelRatio(), 2);
    // The same picture: scaled down, the 2x frame is close to the 1x one.
    const QImage down = two.scaled(one.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(one.format());
    // A pixel counts as different when its three channel differences add up to more than 90, so
    // softer glyph edges after the scaling pass. Of the 320 * 480 = 153600 pixels, fewer than
    // 3072, or two percent, may differ.
    int far = 0;
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x) {
            const QColor a = one.pixelColor(x, y), b = down.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                    std::abs(a.blue() - b.blue()) >
                90)
                ++far;
        }
    }
    EXPECT_LT(far, one.width() * one.height() / 50) << "pixels that differ between the scales";
}

TEST_F(ScreenRendering, TextIsMeasuredWithTheFontItIsDrawnWith) {
    EXPECT_TRUE(QtUIFontResolved()) << "no real font: every glyph would be a box";
    const QtTextMeasurer measurer;
    const UIFont font = UIFont::systemFontOfSize(17);
    // The last two arguments are the width to wrap at and the highest number of lines. Here a
    // width of 0 means no wrapping, and further down a line count of 0 means no limit.
    const CGSize one = measurer.sizeOfText("Choose Contact", font, 0, 1);
    EXPECT_GT(one.width, 60);
    EXPECT_LT(one.width, 200);
    EXPECT_GE(one.height, 17);
    EXPECT_EQ(measurer.sizeOfText("", font, 0, 1), CGSizeZero);
    // Wrapped text stays within the width and takes more lines; a line limit cuts it.
    const std::string footer(200, 'x');
    const std::string words = "Choose a contact to send an email containing their details.";
    const CGSize wrapped = measurer.sizeOfText(words, font, 120, 0);
    EXPECT_LE(wrapped.width, 120);
    // At 120 points the sentence needs at least three lines. The one point taken off leaves room
    // for rounding in the line height.
    EXPECT_GE(wrapped.height, 3 * measurer.lineHeight(font) - 1);
    // The height of two lines is taken from a text with one explicit break, so the check holds for
    // whatever font is installed.
    EXPECT_EQ(measurer.sizeOfText(words, font, 120, 2).height,
              measurer.sizeOfText("a\nb", font, 0, 0).height);
    // The 200 letters contain no space, so they fit into 100 points only if the layout may break
    // inside a word.
    EXPECT_LE(measurer.sizeOfText(footer, font, 100, 0).width, 100) << "a long word breaks";
    // The installed measurer is this one, so labels fit what is drawn.
    EXPECT_EQ(UICurrentTextMeasurer().sizeOfText("Choose Contact", font, 0, 1), one);
}

TEST_F(ScreenRendering, AnAnimatedPushSlidesAndThenRests) {
    qint64 clock = 0;
    // The renderer reads its milliseconds from this lambda, so the test picks the moment to draw
    // and does not depend on real time. The lambda refers to the local variable, so later
    // assignments to it take effect in the next frame.
    window().renderer().setClock([&clock] { return clock; });
    const QColor groupBackground = QColor::fromRgbF(0.77f, 0.80f, 0.83f);
    const QImage before = window().renderer().renderFrame(1, true);  // where the slide starts
    EXPECT_GT(shareOf(before, groupBackground, QRectF(1, 300, 6, 20)), 0.9);
    // The click selects the first row, and DemoScreen answers by pushing its detail screen with
    // animation.
    clickCentreOf(*screen->table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_EQ(nav->topViewController(), screen->detail) << "the model is there at once";
    EXPECT_TRUE(window().renderer().isTransitionRunning());

    // Half-way the old screen has moved half its width to the left (its right margin of group
    // background now just left of the middle) and the new white screen fills the right half.
    clock = static_cast<qint64>(UITransitionDuration * 1000 / 2);
    const QImage mid = window().renderer().renderFrame(1, true);
    mid.save(QString::fromStdString((keptScreenshotDir() / "push-half-way.png").string()));
    // Half-way the old screen is shifted left by 160 points, so its right margin at x 312 to 318
    // appears at 152 to 158. The new screen starts at x 160, and the white sample from 170 to 310
    // lies wholly on it, below its label and spinner.
    EXPECT_GT(shareOf(mid, groupBackground, QRectF(152, 300, 6, 20)), 0.9);
    EXPECT_GT(shareOf(mid, Qt::white, QRectF(170, 300, 140, 20)), 0.9);

    // UITransitionDuration is in seconds and the clock in milliseconds. One millisecond past the
    // end leaves no doubt about rounding at the boundary.
    clock = static_cast<qint64>(UITransitionDuration * 1000) + 1;
    const QImage end = window().renderer().renderFrame(1, true);
    EXPECT_FALSE(window().renderer().isTransitionRunning());
    EXPECT_GT(shareOf(end, Qt::white, QRectF(1, 300, 318, 20)), 0.9);
    // Takes the test's clock out of the renderer before the local variable it refers to goes away.
    window().renderer().setClock({});
}

TEST_F(ScreenRendering, AModalScreenSlidesUpAndDownAgain) {
    qint64 clock = 0;
    window().renderer().setClock([&clock] { return clock; });
    const QColor groupBackground = QColor::fromRgbF(0.77f, 0.80f, 0.83f);
    (void)window().renderer().renderFrame(1, true);
    auto modal = make<DetailScreen>([](DetailScreen& s) { return s.init(); });
    screen->presentModalViewController(modal, true);
    // The model is changed here by a direct call and not by an event that came through the window,
    // so the window has to be told before it draws.
    window().modelChanged();
    // Half-way up: the old screen above, the new one's top half below.
    clock = static_cast<qint64>(UITransitionDuration * 1000 / 2);
    QImage frame = window().renderer().renderFrame(1, true);
    // The two samples lie on either side of the half-way line of the slide: y 150 still shows the
    // old table's left margin, y 420 is already covered by the white modal view.
    EXPECT_GT(shareOf(frame, groupBackground, QRectF(1, 150, 6, 20)), 0.9);
    EXPECT_GT(shareOf(frame, Qt::white, QRectF(1, 420, 318, 20)), 0.9);
    clock += 1000;
    (void)window().renderer().renderFrame(1, true);
    EXPECT_FALSE(window().renderer().isTransitionRunning());

    screen->dismissModalViewControllerAnimated(true);
    window().modelChanged();
    // The way down begins at the present clock value, so half a duration is added to it; setting
    // an absolute time as above would move the clock back.
    clock += static_cast<qint64>(UITransitionDuration * 1000 / 2);
    frame = window().renderer().renderFrame(1, true);
    EXPECT_GT(shareOf(frame, groupBackground, QRectF(1, 150, 6, 20)), 0.9) << "uncovered";
    EXPECT_GT(shareOf(frame, Qt::white, QRectF(1, 420, 318, 20)), 0.9) << "still going down";
    clock += 1000;
    frame = window().renderer().renderFrame(1, true);
    // The place that was white during both slides shows the table's margin again, so the modal
    // view is gone completely.
    EXPECT_GT(shareOf(frame, groupBackground, QRectF(1, 420, 6, 20)), 0.9);
    window().renderer().setClock({});
}

TEST_F(ScreenRendering, WithoutAnimationTheScreenChangesAtOnce) {
    (void)window().renderer().renderFrame(1, true);
    auto detail = make<DetailScreen>([](DetailScreen& s) { return s.init(); });
    nav->pushViewController(detail, false);
    window().modelChanged();
    // No frame is drawn between the push and this check: the transition must not have been started
    // at all, rather than have ended quickly.
    EXPECT_FALSE(window().renderer().isTransitionRunning());
}

TEST_F(ScreenRendering, AFrameChangedInAnAnimationBlockMovesOverItsDuration) {
    auto box = UIMakeView<UIView>(CGRectMake(0, 300, 40, 40));
    box->setBackgroundColor(UIColor::redColor());
    // The box is added to the window itself, above the navigation controller's view, so no screen
    // content can cover the samples.
    uiWindow->addSubview(box);
    (void)window().renderer().renderFrame(1, true);
    UIView::beginAnimations();
    // This test runs on the real clock. The box has 240 points to go in 30 seconds, an average of
    // 8 points a second, so a frame drawn right after the commit still finds it near x 0.
    UIView::setAnimationDuration(30);  // long, so the test sees it near its start
    box->setFrame(CGRectMake(240, 300, 40, 40));
    UIView::commitAnimations();
    EXPECT_EQ(box->frame(), CGRectMake(240, 300, 40, 40)) << "the model holds the end at once";
    window().modelChanged();
    const QImage frame = window().renderer().renderFrame(1, true);
    EXPECT_TRUE(window().renderer().isTransitionRunning());
    // Drawing an intermediate position must not leave it in the model, so the frame is compared
    // again after the animated render.
    EXPECT_EQ(box->frame(), CGRectMake(240, 300, 40, 40)) << "painting put it back";
    EXPECT_GT(shareOf(frame, Qt::red, QRectF(5, 305, 20, 30)), 0.9) << "near where it started";
    EXPECT_LT(shareOf(frame, Qt::red, QRectF(250, 305, 20, 30)), 0.1) << "not yet at its end";
    // With false the renderer ignores the animation that is still running and draws the model as
    // it is: the box covers x 240 to 280, and the sample from 250 to 270 lies inside it.
    const QImage final = window().renderer().renderFrame(1, false);
    EXPECT_GT(shareOf(final, Qt::red, QRectF(250, 305, 20, 30)), 0.9);
    box->removeFromSuperview();
}

TEST_F(ScreenRendering, SpinningIndicatorKeepsTheWindowRepaintingOnlyWhileItTurns) {
    clickCentreOf(*screen->table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    auto detail = screen->detail;
    ASSERT_TRUE(detail->spinner->isAnimating());
    EXPECT_TRUE(window().renderer().hasSpinningIndicator());
    // Asks for a repaint, which happens only when events are processed. The timer is therefore
    // waited for and not checked at once.
    window().update();
    EXPECT_TRUE(processEventsUntil([] { return window().isAnimationTimerActive(); }));
    detail->spinner->stopAnimating();
    // The answer about the indicator changes at once, while the timer may go on a little for the
    // slide that the click started.
    EXPECT_FALSE(window().renderer().hasSpinningIndicator());
    // Once the slide has ended and nothing turns, the timer stops.
    EXPECT_TRUE(processEventsUntil([] { return !window().isAnimationTimerActive(); }));
}

}  // namespace
}  // namespace qttest
