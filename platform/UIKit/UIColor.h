#pragma once
// A colour: red, green, blue and alpha, each from 0 to 1. A plain value, compared by its parts.
class UIColor {
  public:
    constexpr UIColor() = default;
    static constexpr UIColor colorWithRed(double red, double green, double blue, double alpha) {
        return UIColor(red, green, blue, alpha);
    }
    static constexpr UIColor colorWithWhite(double white, double alpha) {
        return UIColor(white, white, white, alpha);
    }
    static constexpr UIColor blackColor() { return colorWithWhite(0, 1); }
    static constexpr UIColor darkGrayColor() { return colorWithWhite(1.0 / 3, 1); }
    static constexpr UIColor grayColor() { return colorWithWhite(0.5, 1); }
    static constexpr UIColor lightGrayColor() { return colorWithWhite(2.0 / 3, 1); }
    static constexpr UIColor whiteColor() { return colorWithWhite(1, 1); }
    static constexpr UIColor clearColor() { return colorWithWhite(0, 0); }
    static constexpr UIColor blueColor() { return colorWithRed(0, 0, 1, 1); }
    static constexpr UIColor redColor() { return colorWithRed(1, 0, 0, 1); }
    // The look of this platform: selection blue, the grouped table's background, the bar's tint,
    // the blue-gray of table header texts and detail labels.
    static constexpr UIColor selectionBlueColor() { return colorWithRed(0.02, 0.45, 0.91, 1); }
    static constexpr UIColor groupTableViewBackgroundColor() {
        return colorWithRed(0.77, 0.80, 0.83, 1);
    }
    static constexpr UIColor navigationBarColor() { return colorWithRed(0.43, 0.52, 0.64, 1); }
    // Dark enough for 4.5:1 on the grouped background.
    static constexpr UIColor tableHeaderTextColor() { return colorWithRed(0.28, 0.32, 0.40, 1); }
    // A plain table's section header bar, under white text.
    static constexpr UIColor plainHeaderColor() { return colorWithRed(0.40, 0.46, 0.54, 1); }
    static constexpr UIColor separatorColor() { return colorWithWhite(0.80, 1); }
    // Text in its usual colour, and the grey of a search field's placeholder (4.5:1 on white).
    static constexpr UIColor labelColor() { return blackColor(); }
    static constexpr UIColor secondaryLabelColor() { return colorWithWhite(0.40, 1); }
    static constexpr UIColor placeholderTextColor() { return colorWithWhite(0.42, 1); }
    // The search bar above a list and its field.
    static constexpr UIColor searchBarColor() { return colorWithRed(0.82, 0.85, 0.88, 1); }
    static constexpr UIColor searchFieldColor() { return whiteColor(); }
    // The ring round what has the keyboard focus: a strong blue that stands out on the bar, the
    // white rows and the grey background alike.
    static constexpr UIColor focusRingColor() { return colorWithRed(0.10, 0.40, 0.95, 1); }

    constexpr double red() const { return r_; }
    constexpr double green() const { return g_; }
    constexpr double blue() const { return b_; }
    constexpr double alpha() const { return a_; }
    // Only alpha counts, and a negative one is clear too.
    constexpr bool isClear() const { return a_ <= 0; }
    // redColor() with 0.5 gives (1, 0, 0, 0.5); the original is unchanged.
    constexpr UIColor colorWithAlphaComponent(double alpha) const {
        return UIColor(r_, g_, b_, alpha);
    }

    // Compares the doubles exactly, with no tolerance. Red with alpha 0 is clear, yet differs from
    // clearColor(), whose red part is 0.
    friend constexpr bool operator==(const UIColor&, const UIColor&) = default;

  private:
    constexpr UIColor(double r, double g, double b, double a) : r_(r), g_(g), b_(b), a_(a) {}
    double r_ = 0, g_ = 0, b_ = 0, a_ = 0;
};
