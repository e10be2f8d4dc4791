#pragma once
// The entry points of libcardlet-portal.so (platform/Portal), the desktop portal's mail hand-over
// on GIO, which UIPortalMailHandOver loads at its first use. No GIO type appears here.
#include <string>

#include "Foundation/NSURL.h"
#include "UIKit/UIMailHandOver.h"

extern "C" {
// Whether a portal with the Email interface answers on the bus (empty: the session bus).
bool cardlet_portal_answers(const std::string& busAddress);
// Hands the mail URL to the portal and waits up to responseSeconds for its answer.
void cardlet_portal_hand_over(const std::string& busAddress, unsigned responseSeconds,
                              const NSURL& mailto, UIMailHandOverOutcome* handOver);
}
