// The window through Qt's accessibility interfaces, as the AT-SPI bridge (and so Orca) sees it:
// every row, switch and button with its role and name, states that follow the model, actions
// that work it, the alert with its buttons, and the focus where the keyboard put it.
#include <QAccessible>
#include <QAccessibleActionInterface>

#include "QtTestSupport.h"

namespace qttest {
namespace {

class Accessibility : public DemoApp {
  protected:
    QAccessibleInterface* root() {
        window().modelChanged();
        return QAccessible::queryAccessibleInterface(&window());
    }
    // The child with the role and name, or nothing.
    QAccessibleInterface* find(QAccessibleInterface* parent, QAccessible::Role role,
                               const QString& name) {
        for (int i = 0; i < parent->childCount(); ++i) {
            auto* child = parent->child(i);
            if (child && child->role() == role && child->text(QAccessible::Name) == name)
                return child;
        }
        return nullptr;
    }
    void press(QAccessibleInterface* element) {
        auto* actions = element->actionInterface();
        ASSERT_NE(actions, nullptr);
        actions->doAction(QAccessibleActionInterface::pressAction());
    }
};

TEST_F(Accessibility, RowsSwitchesAndButtonsHaveRolesNamesStatesAndActions) {
    auto* window = root();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), "Cardlet");
    struct Expected {
        QAccessible::Role role;
        const char* name;
    } expected[] = {
        {QAccessible::StaticText, "Demo"},  // the bar's title
        {QAccessible::PushButton, "Send"},  // its right button
        {QAccessible::ListItem, "Choose Contact"},
        {QAccessible::CheckBox, "Include notes"},  // a row with a switch
        {QAccessible::ListItem, "Tick me"},
        {QAccessible::ListItem, "About Cardlet"},
    };
    for (const Expected& e : expected) {
        auto* element = find(window, e.role, QString::fromUtf8(e.name));
        ASSERT_NE(element, nullptr) << e.name;
        EXPECT_EQ(element->parent(), window);
        EXPECT_FALSE(element->rect().isEmpty()) << e.name;
        EXPECT_EQ(window->indexOfChild(element) >= 0, true);
    }
    // Every child has a role and a name.
    for (int i = 0; i < window->childCount(); ++i) {
        EXPECT_NE(window->child(i)->role(), QAccessible::NoRole) << i;
        EXPECT_FALSE(window->child(i)->text(QAccessible::Name).isEmpty()) << i;
    }

    auto* notes = find(window, QAccessible::CheckBox, "Include notes");
    EXPECT_TRUE(notes->state().checkable);
    EXPECT_FALSE(notes->state().checked);
    EXPECT_TRUE(notes->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::toggleAction()));
    press(notes);
    EXPECT_TRUE(screen->notesSwitch->isOn());
    EXPECT_TRUE(find(root(), QAccessible::CheckBox, "Include notes")->state().checked);

    press(find(root(), QAccessible::PushButton, "Send"));
    EXPECT_EQ(screen->rightTaps, 1);
    press(find(root(), QAccessible::ListItem, "Choose Contact"));
    ASSERT_EQ(nav->topViewController(), screen->detail);
    // The screen in front is what is read: its title, its back button, its text.
    window = root();
    EXPECT_NE(find(window, QAccessible::StaticText, "Detail"), nullptr);
    EXPECT_NE(find(window, QAccessible::PushButton, "Back: Demo"), nullptr);
    EXPECT_NE(find(window, QAccessible::StaticText, "Waiting"), nullptr);
    EXPECT_EQ(find(window, QAccessible::ListItem, "Choose Contact"), nullptr);
}

TEST_F(Accessibility, TheKeyboardFocusIsTheFocusedElement) {
    QTest::keyClick(&::qttest::window(), Qt::Key_Tab);
    QTest::keyClick(&::qttest::window(), Qt::Key_Tab);
    auto* window = root();
    auto* focused = find(window, QAccessible::ListItem, "Choose Contact");
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused->state().focused);
    EXPECT_FALSE(find(window, QAccessible::PushButton, "Send")->state().focused);
}

TEST_F(Accessibility, AnAlertIsReadWithItsMessageAndButtons) {
    auto alert = std::make_shared<UIAlertView>();
    ASSERT_TRUE(alert->initWithTitle("Send Contact", "The contact goes out by email.", nullptr,
                                     "Cancel", {"OK"}));
    alert->show();
    ASSERT_TRUE(backend().settle());
    auto* window = root();
    ASSERT_EQ(window->childCount(), 1) << "only the alert is read while it is up";
    auto* shown = window->child(0);
    EXPECT_EQ(shown->role(), QAccessible::AlertMessage);
    EXPECT_EQ(shown->text(QAccessible::Name), "Send Contact");
    EXPECT_EQ(shown->text(QAccessible::Description), "The contact goes out by email.");
    ASSERT_EQ(shown->childCount(), 2);
    EXPECT_EQ(shown->child(0)->parent(), shown);
    auto* ok = find(shown, QAccessible::PushButton, "OK");
    ASSERT_NE(ok, nullptr);
    press(ok);
    EXPECT_FALSE(UIApplication::sharedApplication()->visibleAlert());
}

}  // namespace
}  // namespace qttest
