/*
 * Wraps a keyboard rectangle in a user info dictionary and posts it, with no sender object,
 * through the default notification centre on the main thread.
 */
#include "UIKit/UIKeyboard.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"

namespace {
void post(std::string_view name, CGRect bounds) {
    NSAssertMainThread();
    NSUserInfo info;
    info.emplace(std::string(UIKeyboardBoundsUserInfoKey), bounds);
    NSNotificationCenter::defaultCenter()->postNotificationName(name, nullptr, std::move(info));
}
}  // namespace

void UIKeyboardPostWillShow(CGRect bounds) {
    post(UIKeyboardWillShowNotification, bounds);
}
void UIKeyboardPostWillHide(CGRect bounds) {
    post(UIKeyboardWillHideNotification, bounds);
}
