#pragma once
// Light or dark: the desktop's colour-scheme preference, which the backend reads (the desktop
// portal's appearance setting, else its toolkit's palette) and sets here. The views keep
// describing themselves in the platform's light colours; painting resolves each colour for the
// scheme in use, as a fill (backgrounds, lines) or as text, so that both schemes keep the same
// grouped-table look and every text keeps a contrast of at least 4.5:1 on what it is drawn on.
#include "UIKit/UIColor.h"

enum class UIUserInterfaceStyle { Light, Dark };

UIUserInterfaceStyle UICurrentUserInterfaceStyle();
void UISetUserInterfaceStyle(UIUserInterfaceStyle style);

// The colour to paint for a light-scheme colour, in the scheme given.
UIColor UIResolvedFillColor(UIColor color, UIUserInterfaceStyle style);
UIColor UIResolvedTextColor(UIColor color, UIUserInterfaceStyle style);

// WCAG 2 contrast ratio of two opaque colours (1 to 21).
double UIContrastRatio(UIColor a, UIColor b);
