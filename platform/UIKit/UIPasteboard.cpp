/*
 * Keeps the program's one general pasteboard in a function-local seam, made at first use, which
 * both the getter and the setter go through.
 */
#include "UIKit/UIPasteboard.h"

#include "UIKit/UISeam.h"

namespace {

UISeam<UIPasteboard, UIPasteboard>& pasteboardSeam() {
    static UISeam<UIPasteboard, UIPasteboard> seam;
    return seam;
}

}  // namespace

std::shared_ptr<UIPasteboard> UIPasteboard::generalPasteboard() {
    return pasteboardSeam().get();
}

void UIPasteboard::setGeneralPasteboard(std::shared_ptr<UIPasteboard> pasteboard) {
    pasteboardSeam().set(std::move(pasteboard));
}
