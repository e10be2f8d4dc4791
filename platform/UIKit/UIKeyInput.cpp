/*
 * Gives each key press at most one taker: nobody while an alert shows, else the registered action
 * when Ctrl is held, else the text field with the focus. A Ctrl press without an action is refused
 * outright and never falls through to the field. Delivery and registration share one unlocked
 * table, which is why both assert the main thread.
 */
#include "UIKit/UIKeyInput.h"

#include <map>

#include "Foundation/NSRunLoop.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIView.h"

namespace {

// Built on the first call, so the table exists however early a shortcut is registered.
std::map<std::string, std::function<void()>>& shortcuts() {
    static std::map<std::string, std::function<void()>> registered;
    return registered;
}

}  // namespace

bool UIKeyInputDeliver(const UIKeyPress& press) {
    NSAssertMainThread();
    // While an alert shows, it has the keys.
    if (UIApplication::sharedApplication()->visibleAlert())
        return false;
    if (press.control) {
        auto it = shortcuts().find(press.text);
        if (it == shortcuts().end())
            return false;
        // A copy: the action may register shortcuts itself.
        auto action = it->second;
        action();
        UIApplication::sharedApplication()->setNeedsDisplay();
        return true;
    }
    auto field = std::dynamic_pointer_cast<UITextField>(UIView::currentFirstResponder());
    if (!field || !field->window())
        return false;
    bool taken = false;
    switch (press.key) {
        case UIKeyInputKey::Text:
            // Text the field refuses (too long, a control character) is still the field's key.
            (void)field->insertText(press.text);
            taken = true;
            break;
        case UIKeyInputKey::Backspace:
            (void)field->deleteBackward();
            taken = true;
            break;
        // Return counts as taken only when the field gives up the focus; if it refuses, the caller
        // still gets the key.
        case UIKeyInputKey::Return:
            taken = field->resignFirstResponder();
            break;
        case UIKeyInputKey::Other:
            break;
    }
    if (taken)
        UIApplication::sharedApplication()->setNeedsDisplay();
    return taken;
}

void UIKeyInputRegisterShortcut(std::string key, std::function<void()> action) {
    NSAssertMainThread();
    if (action)
        shortcuts()[std::move(key)] = std::move(action);
    else
        shortcuts().erase(key);
}
