// The desktop portal's mail hand-over as the rest of the program sees it: the GIO side lives in
// libcardlet-portal.so (platform/Portal), loaded at the first hand-over, so that GIO and glib are
// not loaded by every command.
#include <cstdio>

#include "Foundation/CardletModule.h"
#include "UIKit/UIMailHandOver.h"
#include "UIKit/UIPortalMailHandOverModule.h"

namespace {

CardletModule& portalModule() {
    static CardletModule module =
        CardletModule::ours("portal", "the desktop portal's mail hand-over");
    return module;
}

}  // namespace

bool UIPortalMailHandOver::portalAnswers() {
    auto* answers =
        portalModule().function<decltype(cardlet_portal_answers)>("cardlet_portal_answers");
    return answers && answers(busAddress_);
}

UIMailHandOverOutcome UIPortalMailHandOver::handOverMail(const NSURL& mailto) {
    auto* handOver =
        portalModule().function<decltype(cardlet_portal_hand_over)>("cardlet_portal_hand_over");
    if (!handOver) {
        // As with no portal on the bus: the next hand-over (xdg-email) is tried.
        std::string why = portalModule().error();
        if (!why.empty() && why.back() == '\n')
            why.pop_back();
        return {UIMailHandOverStatus::NoMailApplication, "no portal: " + why};
    }
    UIMailHandOverOutcome outcome;
    handOver(busAddress_, responseSeconds_, mailto, &outcome);
    return outcome;
}

UIMailHandOverOutcome UIDesktopMailHandOver::handOverMail(const NSURL& mailto) {
    const UIMailHandOverOutcome first = portal_->handOverMail(mailto);
    switch (first.status) {
        case UIMailHandOverStatus::HandedOver:
        case UIMailHandOverStatus::Cancelled:
            return first;
        default:
            break;
    }
    // No portal, or one that failed: xdg-email's exit status says precisely what is wrong.
    UIMailHandOverOutcome second = fallback_->handOverMail(mailto);
    second.detail = first.detail + "; then " + second.detail;
    return second;
}
