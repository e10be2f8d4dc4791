#include "UIKit/UIPasteboard.h"

#include <mutex>

namespace {

std::mutex& pasteboardMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<UIPasteboard>& pasteboardSlot() {
    static std::shared_ptr<UIPasteboard> pasteboard;
    return pasteboard;
}

}  // namespace

std::shared_ptr<UIPasteboard> UIPasteboard::generalPasteboard() {
    std::lock_guard lock(pasteboardMutex());
    if (!pasteboardSlot())
        pasteboardSlot() = std::make_shared<UIPasteboard>();
    return pasteboardSlot();
}

void UIPasteboard::setGeneralPasteboard(std::shared_ptr<UIPasteboard> pasteboard) {
    std::lock_guard lock(pasteboardMutex());
    pasteboardSlot() = std::move(pasteboard);
}
