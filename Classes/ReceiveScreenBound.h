#pragma once
// How many received contacts wait on the navigation stack unseen. Every forwarded link pushes a
// receive screen (with its record, its cells, its copy of the matching contact); a flood of
// links would otherwise keep every one of them for as long as the window lives. At most
// kMaxWaitingReceiveScreens wait: before another is pushed, the oldest waiting ones are taken off
// (newest kept, as the latest link is the one the user just opened), each with a log line. A
// screen whose import runs or is done is not waiting and is never taken off here.
//
// Main thread.
#include <cstddef>
#include <memory>

class UINavigationController;

inline constexpr size_t kMaxWaitingReceiveScreens = 8;

// Makes room for one more receive screen on the stack. Answers how many were taken off.
size_t CardletMakeRoomForReceiveScreen(const std::shared_ptr<UINavigationController>& navigation);
