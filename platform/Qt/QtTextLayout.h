#pragma once
// The one place where a view platform font becomes a Qt font and a text becomes lines, shared by
// the text measurer and the painter so that what is measured is exactly what is drawn.
//
// Fonts are sized in pixels of the logical (point) coordinate system and laid out without
// hinting: the advances then scale linearly with the device pixel ratio, and a label sized at
// scale 1 fits its text at scale 2 as well.
#include <QFont>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <string_view>

#include "UIKit/UIFont.h"

// The family used for every text; chosen once, after the application object exists.
QString QtUIFontFamily();
// Whether a real font was found for that family (without one Qt draws every glyph as a box).
bool QtUIFontResolved();

QFont QtFontFor(const UIFont& font);
QString QtStringFromUTF8(std::string_view text);

// Text broken into lines: at most maxLines lines (0: no limit), wrapped at wrapWidth (0 or less:
// no wrapping; line breaks in the text always start a line), lines stacked from y = 0 at x = 0.
struct QtTextLines {
    std::unique_ptr<QTextLayout> layout;
    qreal width = 0;    // the widest line
    qreal height = 0;   // all lines
    int lineCount = 0;  // the lines to show (the layout may hold one more, cut off)
    // Some text did not fit in maxLines lines.
    bool truncated = false;
};
QtTextLines QtLayOutText(const QString& text, const QFont& font, qreal wrapWidth, int maxLines,
                         qreal maxHeight = 0);
