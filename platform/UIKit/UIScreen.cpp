#include "UIKit/UIScreen.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<double> gScale{1.0};
// Read by workers that lay out off screen (a summary, a preview) while the main thread resizes.
std::atomic<double> gWidth{UIScreen::kMinimumWidth};
std::atomic<double> gHeight{UIScreen::kMinimumHeight};
}  // namespace

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
    static auto screen = std::make_shared<UIScreen>();
    return screen;
}

CGRect UIScreen::bounds() const {
    return CGRectMake(0, 0, gWidth.load(), gHeight.load());
}

void UIScreen::setSize(CGSize size) {
    gWidth.store(std::max<double>(kMinimumWidth, size.width));
    gHeight.store(std::max<double>(kMinimumHeight, size.height));
}

CGFloat UIScreen::scale() const {
    return gScale.load();
}
void UIScreen::setScale(CGFloat scale) {
    // Only 1 and 2 are stored: 1.5 becomes 1 and 3 becomes 2.
    gScale.store(scale >= 2 ? 2.0 : 1.0);
}
