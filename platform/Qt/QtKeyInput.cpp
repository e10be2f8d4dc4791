/*
 * Translates a Qt key event into a UIKeyPress and passes it to UIKeyInputDeliver, whose answer it
 * returns; keys with no translation give false undelivered.
 */
#include "Qt/QtKeyInput.h"

#include <QKeyEvent>

#include "UIKit/UIKeyInput.h"

bool QtDeliverKeyInput(const QKeyEvent& event) {
    UIKeyPress press;
    const int key = event.key();
    if (event.modifiers() & Qt::ControlModifier) {
        // The key's own character: with Ctrl held, text() may be a control character.
        if (key < Qt::Key_Space || key > Qt::Key_AsciiTilde)
            return false;
        press.control = true;
        // Qt's letter codes are the capitals, so Ctrl+S arrives as 'S' and is delivered as "s".
        press.text = QString(QChar(key)).toLower().toStdString();
        return UIKeyInputDeliver(press);
    }
    if (key == Qt::Key_Backspace) {
        press.key = UIKeyInputKey::Backspace;
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        press.key = UIKeyInputKey::Return;
    } else if (!event.text().isEmpty() && event.text().at(0).isPrint()) {
        // Only the first character is tested; Escape's control character fails here.
        press.key = UIKeyInputKey::Text;
        press.text = event.text().toStdString();
    } else {
        return false;
    }
    return UIKeyInputDeliver(press);
}
