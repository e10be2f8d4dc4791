#pragma once
// How many received contacts wait on the navigation stack unseen. Every forwarded link pushes a
// receive screen (with its record, its cells, its copy of the matching contact); a flood of
// links would otherwise keep every one of them for as long as the window lives. At most
// kMaxWaitingReceiveScreens wait: after link intake has pushed one, the oldest waiting ones are
// taken off (newest kept, as the latest link is the one the user just opened), with a log line.
// A screen whose import runs or is done is not waiting and is never taken off here.
//
// Main thread.
#include <cstddef>
#include <memory>

class UINavigationController;

inline constexpr size_t kMaxWaitingReceiveScreens = 8;

// Takes the oldest waiting receive screens off until at most kMaxWaitingReceiveScreens wait.
// Answers how many were taken off.
size_t CardletTrimWaitingReceiveScreens(const std::shared_ptr<UINavigationController>& navigation);
