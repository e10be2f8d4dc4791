#pragma once
// The on-screen keyboard's notifications. Their userInfo holds, under UIKeyboardBoundsUserInfoKey,
// the keyboard's rectangle as a CGRect (origin 0,0 and the keyboard's size):
//     if (auto* r = n->userInfoValue<CGRect>(UIKeyboardBoundsUserInfoKey)) ... r->size.height
#include <string_view>

#include "UIKit/CGGeometry.h"

inline constexpr std::string_view UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr std::string_view UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr std::string_view UIKeyboardBoundsUserInfoKey = "UIKeyboardBoundsUserInfoKey";

// The portrait keyboard.
inline constexpr CGRect UIKeyboardStandardBounds = CGRectMake(0, 0, 320, 216);

// Main thread. Posts the notification through the default centre with the bounds (a text input
// taking or leaving the focus, or the backend).
void UIKeyboardPostWillShow(CGRect bounds = UIKeyboardStandardBounds);
void UIKeyboardPostWillHide(CGRect bounds = UIKeyboardStandardBounds);
