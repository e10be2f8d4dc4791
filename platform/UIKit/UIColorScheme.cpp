/*
 * Recolours light-scheme colours for dark mode by looking them up in two fixed tables, one for
 * fills and one for texts, so one grey can get a different dark partner in each role. The
 * resolvers work from the style passed in, not from the stored one, so a caller reads the current
 * style first and hands it over.
 */
#include "UIKit/UIColorScheme.h"

#include <atomic>
#include <cmath>

namespace {

// Atomic, so one thread may set the style while another reads it.
std::atomic<UIUserInterfaceStyle> gStyle{UIUserInterfaceStyle::Light};

constexpr UIColor rgb(int r, int g, int b) {
    return UIColor::colorWithRed(r / 255.0, g / 255.0, b / 255.0, 1);
}

// The tolerance is just over half an 8-bit step (0.5 / 255 = 0.00196), so a colour rounded to
// bytes still matches: 0.77 becomes 196 / 255 = 0.7686. Alpha is not compared.
bool same(UIColor a, UIColor b) {
    return std::abs(a.red() - b.red()) < 0.002 && std::abs(a.green() - b.green()) < 0.002 &&
           std::abs(a.blue() - b.blue()) < 0.002;
}

struct Pair {
    UIColor light;
    UIColor dark;
};

// Backgrounds and lines: the grouped table's grey becomes near black, its white groups a dark
// grey, the bar a deep slate blue; the selection blue stays, as white text stays on it.
const Pair kFills[] = {
    {UIColor::whiteColor(), rgb(0x2b, 0x2e, 0x33)},
    {UIColor::groupTableViewBackgroundColor(), rgb(0x17, 0x19, 0x1c)},
    {UIColor::separatorColor(), rgb(0x45, 0x49, 0x50)},
    {UIColor::navigationBarColor(), rgb(0x2f, 0x3b, 0x4d)},
    {UIColor::searchBarColor(), rgb(0x22, 0x25, 0x29)},
    {UIColor::plainHeaderColor(), rgb(0x3b, 0x44, 0x50)},
    {UIColor::colorWithRed(0.32, 0.41, 0.54, 1), rgb(0x40, 0x4e, 0x63)},  // the bar's buttons
    {UIColor::colorWithWhite(0.95, 1), rgb(0x33, 0x37, 0x3d)},
    {UIColor::grayColor(), rgb(0x80, 0x86, 0x8e)},
    {UIColor::lightGrayColor(), rgb(0x5a, 0x5f, 0x66)},
};
// Texts: black and the grey-blues become light; white (on blue, on the bar) stays white.
const Pair kTexts[] = {
    {UIColor::blackColor(), rgb(0xec, 0xef, 0xf3)},
    {UIColor::tableHeaderTextColor(), rgb(0xb4, 0xbe, 0xcc)},
    {UIColor::darkGrayColor(), rgb(0xc4, 0xc8, 0xce)},
    {UIColor::grayColor(), rgb(0xa8, 0xae, 0xb6)},
    {UIColor::secondaryLabelColor(), rgb(0xb0, 0xb6, 0xbe)},
    {UIColor::placeholderTextColor(), rgb(0xa0, 0xa6, 0xae)},
    {UIColor::lightGrayColor(), rgb(0x8a, 0x90, 0x98)},
};

// A colour without an entry comes back unchanged: red stays red, and black is replaced as text but
// not as a fill.
UIColor resolve(UIColor color, UIUserInterfaceStyle style, const Pair* begin, const Pair* end) {
    if (style == UIUserInterfaceStyle::Light || color.isClear())
        return color;
    for (const Pair* p = begin; p != end; ++p) {
        // The table's darks are opaque, so the caller's alpha is put back: half-transparent black
        // text becomes half-transparent light text.
        if (same(p->light, color))
            return p->dark.colorWithAlphaComponent(color.alpha());
    }
    return color;
}

// Undoes the sRGB transfer curve, since luminance weights apply to linear light.
double linear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(UIColor c) {
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

}  // namespace

UIUserInterfaceStyle UICurrentUserInterfaceStyle() {
    return gStyle.load();
}

void UISetUserInterfaceStyle(UIUserInterfaceStyle style) {
    gStyle.store(style);
}

UIColor UIResolvedFillColor(UIColor color, UIUserInterfaceStyle style) {
    return resolve(color, style, std::begin(kFills), std::end(kFills));
}

UIColor UIResolvedTextColor(UIColor color, UIUserInterfaceStyle style) {
    return resolve(color, style, std::begin(kTexts), std::end(kTexts));
}

// Argument order does not matter, and alpha is ignored. Black on white gives 1.05 / 0.05 = 21,
// equal colours 1.
double UIContrastRatio(UIColor a, UIColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
