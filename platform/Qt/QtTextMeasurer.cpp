#include "Qt/QtTextMeasurer.h"

#include <QFontMetricsF>
#include <cmath>

#include "Qt/QtTextLayout.h"

CGSize QtTextMeasurer::sizeOfText(std::string_view text, const UIFont& font, CGFloat wrapWidth,
                                  int numberOfLines) const {
    if (text.empty())
        return CGSizeZero;
    const QtTextLines lines =
        QtLayOutText(QtStringFromUTF8(text), QtFontFor(font), wrapWidth, numberOfLines);
    // Rounded up to whole points so that a view sized to its text never cuts the last pixel.
    CGFloat width = std::ceil(lines.width);
    if (wrapWidth > 0)
        width = std::min(width, wrapWidth);
    return CGSizeMake(width, std::ceil(lines.height));
}

CGFloat QtTextMeasurer::lineHeight(const UIFont& font) const {
    return std::ceil(QFontMetricsF(QtFontFor(font)).height());
}
