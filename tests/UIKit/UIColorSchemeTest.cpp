// Both colour schemes keep every text readable: each text colour the views use has at least
// 4.5:1 against what it is drawn on (3:1 for the bar's large bold title), light and dark.
#include <gtest/gtest.h>

#include "UIKit/UIColorScheme.h"

namespace {

// Each of the eleven pairs is measured once per style, 22 checks in all. A view that draws text on
// a new combination of colours is covered only once its pair is added to the table.
TEST(ColorScheme, TextsKeepTheirContrastInBothSchemes) {
    struct Pair {
        UIColor text;
        UIColor background;
        // The lowest ratio accepted, inclusive because the check is EXPECT_GE.
        double minimum;
        const char* where;
    } pairs[] = {
        {UIColor::labelColor(), UIColor::whiteColor(), 4.5, "a row's title"},
        {UIColor::tableHeaderTextColor(), UIColor::groupTableViewBackgroundColor(), 4.5,
         "grouped headers and footers"},
        {UIColor::tableHeaderTextColor(), UIColor::whiteColor(), 4.5, "detail labels in a row"},
        {UIColor::whiteColor(), UIColor::plainHeaderColor(), 4.5, "a plain table's letter bar"},
        {UIColor::whiteColor(), UIColor::selectionBlueColor(), 4.5, "a selected row"},
        {UIColor::whiteColor(), UIColor::colorWithRed(0.32, 0.41, 0.54, 1), 4.5, "bar buttons"},
        {UIColor::whiteColor(), UIColor::colorWithRed(0.10, 0.36, 0.80, 1), 4.5, "Done buttons"},
        {UIColor::whiteColor(), UIColor::navigationBarColor(), 3.0, "the bar's bold title"},
        {UIColor::placeholderTextColor(), UIColor::searchFieldColor(), 4.5, "search placeholder"},
        {UIColor::labelColor(), UIColor::searchFieldColor(), 4.5, "search text"},
        {UIColor::secondaryLabelColor(), UIColor::whiteColor(), 4.5, "a switch's OFF"},
    };
    for (auto style : {UIUserInterfaceStyle::Light, UIUserInterfaceStyle::Dark}) {
        for (const Pair& p : pairs) {
            // The two resolvers can't be swapped: white as a text stays white in the dark style,
            // while white as a fill turns dark. The first row therefore compares the resolved
            // label colour with the dark row, not with plain white.
            const double ratio = UIContrastRatio(UIResolvedTextColor(p.text, style),
                                                 UIResolvedFillColor(p.background, style));
            EXPECT_GE(ratio, p.minimum)
                << p.where << (style == UIUserInterfaceStyle::Dark ? " (dark)" : " (light)");
        }
    }
}

TEST(ColorScheme, DarkChangesTheSurfacesAndTextsButNotTheLightScheme) {
    const UIColor white = UIColor::whiteColor();
    EXPECT_EQ(UIResolvedFillColor(white, UIUserInterfaceStyle::Light), white);
    EXPECT_NE(UIResolvedFillColor(white, UIUserInterfaceStyle::Dark), white) << "rows go dark";
    EXPECT_EQ(UIResolvedTextColor(white, UIUserInterfaceStyle::Dark), white)
        << "white text stays white on the bar and the selection";
    EXPECT_EQ(UIResolvedFillColor(UIColor::selectionBlueColor(), UIUserInterfaceStyle::Dark),
              UIColor::selectionBlueColor());
    // Resolving may replace the colour but must carry its alpha over. The exact comparison works
    // because 0.5 has an exact binary form.
    EXPECT_EQ(
        UIResolvedFillColor(white.colorWithAlphaComponent(0.5), UIUserInterfaceStyle::Dark).alpha(),
        0.5);
    // The grouped look survives: groups stand out from the background in both schemes.
    for (auto style : {UIUserInterfaceStyle::Light, UIUserInterfaceStyle::Dark}) {
        // Equal colours give a ratio of 1, so 1.2 demands a small but real difference between a
        // group and its surroundings.
        EXPECT_GT(
            UIContrastRatio(UIResolvedFillColor(white, style),
                            UIResolvedFillColor(UIColor::groupTableViewBackgroundColor(), style)),
            1.2);
    }
    // Pins the formula itself with its extreme case: (1 + 0.05) / (0 + 0.05) = 21. The tolerance
    // only absorbs floating-point rounding.
    EXPECT_NEAR(UIContrastRatio(UIColor::blackColor(), UIColor::whiteColor()), 21.0, 1e-9);
}

}  // namespace
