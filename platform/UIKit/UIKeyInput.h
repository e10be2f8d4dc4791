#pragma once
// Keys the application takes before the window's own keyboard navigation: a shortcut (a key with
// Ctrl), or typing into the first responder when it is a text field. The window backend hands
// every key press here first and does its own handling only for what is not taken. Main thread.
#include <functional>
#include <string>

enum class UIKeyInputKey { Text, Backspace, Return, Other };

struct UIKeyPress {
    UIKeyInputKey key = UIKeyInputKey::Other;
    std::string text;  // UTF-8, what the key types (for Text, and the key of a shortcut)
    bool control = false;
};

// Answers whether the key was taken.
bool UIKeyInputDeliver(const UIKeyPress& press);
// Ctrl + the key that types `key` (",", "q") runs the action; a second registration for the same
// key replaces the first, and an empty action removes it.
void UIKeyInputRegisterShortcut(std::string key, std::function<void()> action);
