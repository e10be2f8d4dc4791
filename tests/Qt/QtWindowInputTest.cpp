// The window's input path: QTest's mouse, key and wheel input on the QWindow reaches the model as
// the user's taps, scrolling and keys.
#include <QGuiApplication>
#include <QTimer>
#include <QWheelEvent>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"
#include "Qt/QtQuitOnSignal.h"
#include "QtTestSupport.h"
#include "UIKit/UINavigationBar.h"

namespace qttest {
namespace {

class WindowInput : public DemoApp {};

TEST_F(WindowInput, ClickOnARowSelectsItHighlightsItAndReachesTheDelegate) {
    // The first argument is the row and the second the section, so this is the third row of the
    // first section.
    const NSIndexPath tick = NSIndexPath::indexPathForRow(2, 0);
    auto cell = screen->table->cellForRowAtIndexPath(tick);
    ASSERT_NE(cell, nullptr);
    clickCentreOf(*cell);
    ASSERT_EQ(screen->selected.size(), 1u);
    EXPECT_EQ(screen->selected[0], tick);
    EXPECT_EQ(screen->table->indexPathForSelectedRow(), tick);
    // Either state passes, so the test does not fix which of the two marks a tapped row.
    EXPECT_TRUE(cell->isHighlighted() || cell->isSelected());
}

TEST_F(WindowInput, ClickOnASwitchFlipsItAndSendsItsAction) {
    ASSERT_FALSE(screen->notesSwitch->isOn());
    clickCentreOf(*screen->notesSwitch);
    EXPECT_TRUE(screen->notesSwitch->isOn());
    clickCentreOf(*screen->notesSwitch);
    EXPECT_FALSE(screen->notesSwitch->isOn());
    // Each entry is the state the switch had when it sent its action: off to on gives true, back
    // to off gives false.
    EXPECT_EQ(screen->switchChanges, (std::vector<bool>{true, false}));
}

TEST_F(WindowInput, BarButtonsBackButtonAndEscape) {
    auto bar = nav->navigationBar();
    auto right = bar->rightButton();
    ASSERT_TRUE(right.has_value());
    clickAt(centreOf(*bar, right->frame));
    EXPECT_EQ(screen->rightTaps, 1);

    // The row pushes the detail screen; the bar's back button takes it away again.
    clickCentreOf(*screen->table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    // Taking the button from the bar only makes sense once the push has happened, so a failed push
    // ends the test here.
    ASSERT_EQ(nav->topViewController(), screen->detail);
    auto back = bar->leftButton();
    // The button itself is tested before its field is read, and a failure stops the test before
    // the lines below reach through it.
    ASSERT_TRUE(back && back->isBackButton);
    EXPECT_EQ(back->title, "Demo");
    clickAt(centreOf(*bar, back->frame));
    EXPECT_EQ(nav->topViewController(), screen);

    // Escape is the back button too; on the root it does nothing.
    clickCentreOf(*screen->table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    // Without this check a push that never happened would also leave one screen, and the Escape
    // below would seem to have worked.
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    pressKey(Qt::Key_Escape);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    pressKey(Qt::Key_Escape);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(WindowInput, KeysMoveTheSelectionAcrossSectionsAndEnterTapsIt) {
    pressKey(Qt::Key_Down);  // first row
    pressKey(Qt::Key_Down);
    pressKey(Qt::Key_Down);
    pressKey(Qt::Key_Down);  // across into the second section
    // With nothing selected at first, the four presses walk through (row, section) (0, 0), (1, 0),
    // (2, 0) and (0, 1): the first section has three rows, and Down does not stop at its end.
    EXPECT_EQ(screen->table->indexPathForSelectedRow(), NSIndexPath::indexPathForRow(0, 1));
    pressKey(Qt::Key_Up);
    EXPECT_EQ(screen->table->indexPathForSelectedRow(), NSIndexPath::indexPathForRow(2, 0));
    EXPECT_TRUE(screen->selected.empty()) << "moving the selection is no tap";
    pressKey(Qt::Key_Return);
    // Only Return reports a row to the delegate, and it reports the one the keys left selected.
    ASSERT_EQ(screen->selected.size(), 1u);
    EXPECT_EQ(screen->selected[0], NSIndexPath::indexPathForRow(2, 0));
}

TEST_F(WindowInput, WheelAndDraggingScrollTheTable) {
    // A table whose content fits its bounds has nowhere to scroll, so the checks below would fail
    // for a reason that has nothing to do with input.
    ASSERT_GT(screen->table->contentSize().height, screen->table->bounds().size.height);
    const QPointF middle = window().windowPointFromScreen(CGPointMake(160, 300));
    // The pixel delta is left empty, so the scroll has to come from the angle delta: -120 is one
    // notch of a common wheel, turned towards the user, which must make the offset grow.
    QWheelEvent wheel(middle, window().mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(&window(), &wheel);
    // How far one notch scrolls is not fixed here; the offset is kept as the starting point for
    // the drag.
    const CGFloat afterWheel = screen->table->contentOffset().y;
    EXPECT_GT(afterWheel, 0);

    // Dragging up by 100 points moves the content up by as much; no row is tapped.
    const QPoint from = window().windowPointFromScreen(CGPointMake(160, 400)).toPoint();
    // The moves are in window coordinates and the expected offset is in the table's, so the sum
    // below holds only while the window shows the screen one to one.
    QTest::mousePress(&window(), Qt::LeftButton, Qt::NoModifier, from);
    for (int dy = 10; dy <= 100; dy += 10)
        QTest::mouseMove(&window(), from - QPoint(0, dy));
    QTest::mouseRelease(&window(), Qt::LeftButton, Qt::NoModifier, from - QPoint(0, 100));
    // The whole 100 counts, the first step included: a drag that lost some distance before it was
    // recognised would miss the tolerance of 0.5.
    EXPECT_NEAR(screen->table->contentOffset().y, afterWheel + 100, 0.5);
    EXPECT_TRUE(screen->selected.empty());
}

TEST_F(WindowInput, ATouchTapsAndAMovingTouchScrolls) {
    // Static, so running the test again in the same process reuses the device instead of
    // registering another one with Qt.
    static QPointingDevice* const touchscreen = QTest::createTouchDevice();
    const QPoint control = window().windowPointFromScreen(centreOf(*screen->notesSwitch)).toPoint();
    // The temporary sequence sends its event when it is destroyed at the end of the statement, so
    // press and release arrive as two events. Both use point 0, which makes them the same finger.
    QTest::touchEvent(&window(), touchscreen).press(0, control);
    QTest::touchEvent(&window(), touchscreen).release(0, control);
    EXPECT_TRUE(screen->notesSwitch->isOn());

    const QPoint from = window().windowPointFromScreen(CGPointMake(160, 400)).toPoint();
    QTest::touchEvent(&window(), touchscreen).press(0, from);
    for (int dy = 10; dy <= 60; dy += 10)
        QTest::touchEvent(&window(), touchscreen).move(0, from - QPoint(0, dy));
    QTest::touchEvent(&window(), touchscreen).release(0, from - QPoint(0, 60));
    // The table starts at offset 0 and the tap on the switch does not scroll it, so the six steps
    // of 10 leave it at 60.
    EXPECT_NEAR(screen->table->contentOffset().y, 60, 0.5);
    EXPECT_TRUE(screen->selected.empty()) << "a touch that moved is no tap";
    EXPECT_TRUE(screen->notesSwitch->isOn());
}

TEST_F(WindowInput, AlertTakesEveryTapAndItsButtonClosesIt) {
    auto alertDelegate = std::make_shared<RecordingAlertDelegate>();
    auto alert = std::make_shared<UIAlertView>();
    ASSERT_TRUE(
        alert->initWithTitle("An error occurred", "Something went wrong.", alertDelegate, "OK"));
    alert->show();
    // Checked first, because the next tap proves something only while an alert is really in front.
    ASSERT_EQ(UIApplication::sharedApplication()->visibleAlert(), alert);

    // A tap beside the box reaches nothing underneath.
    clickCentreOf(*screen->table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0)));
    EXPECT_TRUE(screen->selected.empty());
    EXPECT_EQ(UIApplication::sharedApplication()->visibleAlert(), alert);

    // The frame is worked out within the screen's bounds, so its centre is already the screen
    // point that clickAt takes.
    const CGRect button = alert->buttonFrameAtIndex(0, UIScreen::mainScreen()->bounds());
    clickAt(CGPointMake(CGRectGetMidX(button), CGRectGetMidY(button)));
    EXPECT_EQ(alertDelegate->clicked, (std::vector<NSInteger>{0}));
    EXPECT_EQ(UIApplication::sharedApplication()->visibleAlert(), nullptr);
}

TEST_F(WindowInput, EscapeAndEnterAnswerTheAlert) {
    auto alertDelegate = std::make_shared<RecordingAlertDelegate>();
    auto first = std::make_shared<UIAlertView>();
    auto second = std::make_shared<UIAlertView>();
    ASSERT_TRUE(first->initWithTitle("First", std::nullopt, alertDelegate, "Cancel", {"Go on"}));
    ASSERT_TRUE(second->initWithTitle("Second", std::nullopt, alertDelegate, "OK"));
    first->show();
    second->show();
    // Both alerts are queued and only the first is in front, so Return answers that one; its
    // closing brings up the second for Escape.
    pressKey(Qt::Key_Return);  // the button that is not the cancel button
    pressKey(Qt::Key_Escape);  // the second alert's only button
    // The cancel button has index 0 and "Go on" index 1, so Return gives 1. The second alert's
    // "OK" stands in the cancel place, so Escape gives 0.
    EXPECT_EQ(alertDelegate->clicked, (std::vector<NSInteger>{1, 0}));
    EXPECT_EQ(UIApplication::sharedApplication()->visibleAlert(), nullptr);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(WindowInput, WorkersHandOverIsShownWithoutFurtherInput) {
    clickCentreOf(*screen->table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    auto detail = screen->detail;
    ASSERT_NE(detail, nullptr);
    // Read after the push and before the worker starts, so the changes made by showing the detail
    // screen do not count.
    const unsigned long before = UIView::displayGeneration();
    // Both closures hold the flag and the screen by shared pointer, so they stay valid even if the
    // wait below gives up before they have run.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    NSThread::detach([detail, ran] {
        NSAutoreleasePool pool;
        // The pause gives the main thread time to go into its event loop, so that the post has to
        // wake it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The views are changed on the main thread alone; the flag is set last, so whoever sees it
        // true finds the label and spinner already updated.
        NSRunLoop::mainRunLoop().post([detail, ran] {
            detail->label->setText("Done");
            detail->spinner->stopAnimating();
            *ran = true;
        });
    });
    // Only Qt's event loop runs here: the post itself wakes it.
    EXPECT_TRUE(processEventsUntil([&] { return ran->load(); }));
    EXPECT_EQ(detail->label->text(), "Done");
    EXPECT_GT(UIView::displayGeneration(), before);
    EXPECT_FALSE(NSRunLoop::mainRunLoop().hasPending());
}

TEST_F(WindowInput, LinksDeliveredFromOutsideReachTheDelegateOnTheMainThread) {
    auto url = NSURL::URLWithString("cardlet://add/abc");
    ASSERT_NE(url, nullptr);
    // The thread is joined first, so the link has been handed over before the wait begins, and
    // what remains is for the main thread's event loop to pass it on.
    std::thread([url] { UIApplication::sharedApplication()->deliverURL(url); }).join();
    EXPECT_TRUE(processEventsUntil([&] { return !delegate->opened.empty(); }));
    EXPECT_EQ(delegate->opened, (std::vector<std::string>{"cardlet://add/abc"}));
}

}  // namespace
}  // namespace qttest

namespace qttest {
namespace {

TEST(QuitOnSignal, SigtermEndsTheEventLoopLikeClosingTheWindow) {
    const QtQuitOnSignal quitOnSignal;
    // Must hold before the signal is raised: with no handler in place, the default action of
    // SIGTERM would end the whole test process.
    ASSERT_TRUE(quitOnSignal.isActive());
    // A timer of zero fires only once exec is running, so the signal meets a live event loop.
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });  // a bound, should it not
    // 0 is the code of an ordinary quit; 99 would mean that only the ten-second bound ended the
    // loop.
    EXPECT_EQ(QGuiApplication::exec(), 0);
}

}  // namespace
}  // namespace qttest
