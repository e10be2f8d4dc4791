#pragma once
// Small helpers for the view kit's tests: screens made in both phases, and the main queue drained.
#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSObject.h"
#include "Foundation/NSRunLoop.h"

// A screen of type T made with initWithTitle:, or nothing.
template <class T>
std::shared_ptr<T> makeScreen(std::optional<std::string> title = std::string("Screen")) {
    return make<T>([&](T& screen) { return screen.initWithTitle(title); });
}

inline void drainMainQueue() {
    NSRunLoop::mainRunLoop().runUntilIdle();
}
