#pragma once
// A Qt key press handed to the application's key input (UIKeyInput): Ctrl with a printing key is
// a shortcut; Backspace, Return and printing text go to a text field being edited.
class QKeyEvent;

// Main thread. Answers whether the application took the key.
bool QtDeliverKeyInput(const QKeyEvent& event);
