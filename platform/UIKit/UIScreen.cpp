/*
 * Gives one shared screen object and a scale common to the whole process.
 */
#include "UIKit/UIScreen.h"

#include <atomic>

namespace {
std::atomic<double> gScale{1.0};
}

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
    static auto screen = std::make_shared<UIScreen>();
    return screen;
}

CGFloat UIScreen::scale() const {
    return gScale.load();
}
void UIScreen::setScale(CGFloat scale) {
    // Only 1 and 2 are stored: 1.5 becomes 1 and 3 becomes 2.
    gScale.store(scale >= 2 ? 2.0 : 1.0);
}
