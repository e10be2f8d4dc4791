#pragma once
// The window for screen readers: Qt's accessibility interfaces (which Qt's AT-SPI bridge puts on
// the accessibility bus for Orca) over what the window shows. The window is the root; its
// children are the elements of the screen in front, rebuilt whenever the model changes: the bar's
// title and buttons, the search field, the rows of the table in view (a row with a switch is a
// check box with the row's title as its name), the texts of a page without a table, or, while
// one is up, the alert with its title, message and buttons. Buttons, rows and switches answer
// the press (and toggle) action as a tap would. QtAccessibilityInstall registers the factory.
#include <QAccessible>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "UIKit/CGGeometry.h"

class QtWindow;

struct QtAccessibleElement {
    QAccessible::Role role = QAccessible::StaticText;
    QString name;
    QString value;  // a search field's text, an alert's message
    bool checkable = false;
    bool checked = false;
    bool enabled = true;
    bool focused = false;
    bool selected = false;
    CGRect frame;  // screen points
    std::function<bool()> press;
    std::vector<QtAccessibleElement> children;
};

// What the window shows now, as elements (the root's children).
std::vector<QtAccessibleElement> QtAccessibleElements(QtWindow& window);

void QtAccessibilityInstall();
// Tells screen readers that the screen changed, and which element has the focus now.
void QtAccessibilityScreenChanged(QtWindow& window);
void QtAccessibilityFocusMoved(QtWindow& window);
