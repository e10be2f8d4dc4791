#pragma once
// A row's place in a table: its section and its row within the section.
#include <compare>

#include "UIKit/UIKitTypes.h"

struct NSIndexPath {
    NSInteger section = 0;
    NSInteger row = 0;

    static constexpr NSIndexPath indexPathForRow(NSInteger row, NSInteger section) {
        return {section, row};
    }
    friend constexpr auto operator<=>(const NSIndexPath&, const NSIndexPath&) = default;
};
