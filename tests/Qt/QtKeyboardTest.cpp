// Working the window from the keyboard alone: Tab and Shift+Tab move a visible focus over the
// bar's buttons, rows and switches; Enter and Space work it; Escape goes back and cancels;
// Ctrl+Enter presses the bar's right button.
#include <QGuiApplication>
#include <QImage>
#include <QTimer>

#include "QtTestSupport.h"
#include "UIKit/UINavigationBar.h"

namespace qttest {
namespace {

class Keyboard : public DemoApp {
  protected:
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&window(), key, modifiers);
    }
    // Where the ring is drawn: the renderer's ring, compared with the rectangle it should be.
    std::optional<CGRect> ring() {
        window().modelChanged();
        return focus().ringRect(uiWindow);
    }
    QtKeyboardFocus& focus() { return window().keyboardFocus(); }
};

TEST_F(Keyboard, TabGoesOverTheBarButtonRowsAndSwitchesInOrderAndRoundAgain) {
    auto bar = nav->navigationBar();
    const auto rowRect = [&](NSInteger row, NSInteger section) {
        return screen->table->convertRectToView(
            screen->table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(row, section)),
            nullptr);
    };
    EXPECT_EQ(ring(), std::nullopt) << "no focus before the first Tab";
    press(Qt::Key_Tab);
    EXPECT_EQ(ring(), bar->convertRectToView(bar->rightButton()->frame, nullptr)) << "Send";
    press(Qt::Key_Tab);
    EXPECT_EQ(ring(), rowRect(0, 0)) << "Choose Contact";
    press(Qt::Key_Tab);
    EXPECT_EQ(ring(),
              screen->notesSwitch->convertRectToView(screen->notesSwitch->bounds(), nullptr))
        << "a row with a switch is focused as its switch";
    press(Qt::Key_Tab);
    EXPECT_EQ(ring(), rowRect(2, 0));
    press(Qt::Key_Tab);
    EXPECT_EQ(ring(), rowRect(0, 1)) << "across sections";
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(ring(), rowRect(2, 0)) << "Shift+Tab goes back";
    // From the first item Shift+Tab wraps round to the last row, which scrolls into view.
    press(Qt::Key_Tab);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    for (int i = 0; i < 4; ++i)
        press(Qt::Key_Backtab, Qt::ShiftModifier);
    const NSIndexPath last = NSIndexPath::indexPathForRow(screen->extraRows - 1, 2);
    EXPECT_EQ(ring(), rowRect(last.row, last.section));
    EXPECT_NE(screen->table->cellForRowAtIndexPath(last), nullptr) << "scrolled into view";
    EXPECT_TRUE(screen->selected.empty()) << "moving the focus taps nothing";

    // The ring is drawn: the picture differs from one without focus.
    const QImage focused = window().renderer().renderFrame(1, false);
    focus().clear();
    window().modelChanged();
    const QImage plain = window().renderer().renderFrame(1, false);
    EXPECT_NE(focused, plain);
}

TEST_F(Keyboard, EnterAndSpaceWorkWhatHasTheFocus) {
    press(Qt::Key_Tab);  // Send
    press(Qt::Key_Return);
    EXPECT_EQ(screen->rightTaps, 1);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);  // the switch
    press(Qt::Key_Space);
    EXPECT_TRUE(screen->notesSwitch->isOn());
    press(Qt::Key_Return);
    EXPECT_FALSE(screen->notesSwitch->isOn());
    EXPECT_EQ(screen->switchChanges, (std::vector<bool>{true, false}));
    press(Qt::Key_Tab);  // Tick me
    press(Qt::Key_Space);
    ASSERT_EQ(screen->selected.size(), 1u);
    EXPECT_EQ(screen->selected[0], NSIndexPath::indexPathForRow(2, 0));

    // A row that pushes a screen: the focus belongs to the old screen and is gone.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Backtab, Qt::ShiftModifier);  // Choose Contact
    press(Qt::Key_Return);
    ASSERT_EQ(nav->topViewController(), screen->detail);
    EXPECT_EQ(ring(), std::nullopt);
    press(Qt::Key_Tab);  // the back button
    auto bar = nav->navigationBar();
    EXPECT_EQ(ring(), bar->convertRectToView(bar->leftButton()->frame, nullptr));
    press(Qt::Key_Space);
    EXPECT_EQ(nav->topViewController(), screen);
}

TEST_F(Keyboard, ControlEnterPressesTheRightButtonAndEscapeCancels) {
    press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(screen->rightTaps, 1);

    // A screen whose bar has a cancel button instead of a back button (the receive screen's).
    int cancels = 0;
    struct Target : NSObject {
        int* count = nullptr;
        void cancel() { ++*count; }
    };
    auto target = std::make_shared<Target>();
    target->count = &cancels;
    auto modal = make<UIViewController>([](UIViewController& c) { return c.init(); });
    modal->setTitle("Modal");
    modal->navigationItem()->setLeftBarButtonItem(UIMakeBarButtonItem(
        "Cancel", UIBarButtonItemStyle::Plain, UIAction::make(target, &Target::cancel)));
    nav->pushViewController(modal, false);
    ASSERT_TRUE(backend().settle());
    press(Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    // Ctrl+Enter never presses a cancel button.
    modal->navigationItem()->setLeftBarButtonItem(nullptr);
    modal->navigationItem()->setRightBarButtonItem(UIMakeBarButtonItem(
        "Cancel", UIBarButtonItemStyle::Plain, UIAction::make(target, &Target::cancel)));
    press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(cancels, 1);
    press(Qt::Key_Escape);  // the back button goes first
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_EQ(cancels, 1);
}

// Ctrl+Q and Ctrl+W end the application's loop (the application then waits for its workers, as
// at every end); a generous deadline ends the loop with another status if the key did nothing.
TEST_F(Keyboard, ControlQQuitsAndControlWClosesTheWindow) {
    for (Qt::Key key : {Qt::Key_Q, Qt::Key_W}) {
        SCOPED_TRACE(key == Qt::Key_Q ? "Ctrl+Q" : "Ctrl+W");
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        QTimer::singleShot(0, &window(),
                           [key] { QTest::keyClick(&window(), key, Qt::ControlModifier); });
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        deadline.start(60000);
        EXPECT_EQ(QGuiApplication::exec(), 0);
        if (key == Qt::Key_W) {
            EXPECT_FALSE(window().isVisible());
        }
    }
    window().show();
}

}  // namespace
}  // namespace qttest
