/*
 * Carries out the view tree's drawing calls on a borrowed QPainter, turning points, rectangles and
 * colours into Qt's types. Colours of fills, lines and texts are resolved for the current
 * interface style on the way, so callers pass the unresolved ones. Drawing calls that change the
 * pen, clip or hints do so between a save and a restore and leave the painter as they found it,
 * whereas translate, clipToRect and setOpacity last until the caller's own restore. The image and
 * page caches are held by reference and must outlive this object.
 */
#include "Qt/QtPainter.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QTextLine>

#include "Qt/QtImageCache.h"
#include "Qt/QtTextLayout.h"
#include "Qt/QtWebPages.h"
#include "UIKit/UIColorScheme.h"
#include "UIKit/UIImage.h"

// Converts the channels as they stand; resolving them for the interface style is left to the
// helpers below.
QColor QtColorFor(UIColor color) {
    return QColor::fromRgbF(static_cast<float>(color.red()), static_cast<float>(color.green()),
                            static_cast<float>(color.blue()), static_cast<float>(color.alpha()));
}

namespace {
// The views' colours in the desktop's scheme: fills and lines, and texts.
QColor fill(UIColor color) {
    return QtColorFor(UIResolvedFillColor(color, UICurrentUserInterfaceStyle()));
}
// A white line is drawn on colour (a chevron on the bar or on the selection): it stays white,
// as white text does; other lines are separators and outlines, which follow the surfaces.
QColor lineColor(UIColor color) {
    // The comparison is exact and ignores alpha: a half-transparent white stays white, while 0.99
    // in one channel already goes through fill.
    const bool white = color.red() == 1 && color.green() == 1 && color.blue() == 1;
    return white ? QtColorFor(color) : fill(color);
}
QColor textColor(UIColor color) {
    return QtColorFor(UIResolvedTextColor(color, UICurrentUserInterfaceStyle()));
}
}  // namespace

QRectF QtRectFor(CGRect rect) {
    return QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

QtPainter::QtPainter(QPainter& painter, QtImageCache& images, QtWebPages& pages)
    : p_(painter), images_(images), pages_(pages) {
    // The hints stay set on the borrowed painter, so a caller that minds saves and restores around
    // this object, as QtScreenRenderer::paintScreen does.
    p_.setRenderHint(QPainter::Antialiasing, true);
    p_.setRenderHint(QPainter::TextAntialiasing, true);
    p_.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

void QtPainter::save() {
    p_.save();
}

void QtPainter::restore() {
    p_.restore();
}

void QtPainter::translate(CGFloat dx, CGFloat dy) {
    p_.translate(dx, dy);
}

void QtPainter::clipToRect(CGRect rect) {
    // A nested clip only narrows the one in force, so a child cannot paint outside its parent's
    // clip; replacing it here would let it.
    p_.setClipRect(QtRectFor(rect), p_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void QtPainter::setOpacity(CGFloat opacity) {
    // Opacities multiply down the tree: 0.5 inside 0.5 paints at 0.25. Two calls at the same save
    // level compound in the same way.
    p_.setOpacity(p_.opacity() * opacity);
}

void QtPainter::fillRect(CGRect rect, UIColor color) {
    if (color.isClear() || CGRectIsEmpty(rect))
        return;
    // Rectangles are filled without antialiasing so that adjacent fills meet without a seam.
    p_.save();
    p_.setRenderHint(QPainter::Antialiasing, false);
    p_.fillRect(QtRectFor(rect), fill(color));
    p_.restore();
}

void QtPainter::fillRoundedRect(CGRect rect, CGFloat radius, UIColor color) {
    if (color.isClear() || CGRectIsEmpty(rect))
        return;
    QPainterPath path;
    path.addRoundedRect(QtRectFor(rect), radius, radius);
    p_.fillPath(path, fill(color));
}

void QtPainter::strokeRoundedRect(CGRect rect, CGFloat radius, UIColor color, CGFloat width) {
    if (color.isClear() || CGRectIsEmpty(rect) || width <= 0)
        return;
    // The stroke lies inside the rectangle, like the fill it outlines.
    const CGRect inner = CGRectInset(rect, width / 2, width / 2);
    p_.save();
    p_.setPen(QPen(lineColor(color), width));
    p_.setBrush(Qt::NoBrush);
    // The pen is centred on the path, so the radius shrinks with the rectangle: radius 8 and width
    // 2 give a path of radius 7 whose outer edge has radius 8 again, the corner of the fill. A
    // radius under half the width becomes 0.
    p_.drawRoundedRect(QtRectFor(inner), std::max<CGFloat>(0, radius - width / 2),
                       std::max<CGFloat>(0, radius - width / 2));
    p_.restore();
}

void QtPainter::strokeLine(CGPoint from, CGPoint to, UIColor color, CGFloat width) {
    if (color.isClear() || width <= 0)
        return;
    p_.save();
    QPen pen(lineColor(color), width);
    // Qt's default square cap would lengthen the line by half its width at both ends.
    pen.setCapStyle(Qt::FlatCap);
    p_.setPen(pen);
    p_.drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
    p_.restore();
}

void QtPainter::drawText(std::string_view text, CGRect rect, const UIFont& font, UIColor color,
                         UITextAlignment alignment, int numberOfLines) {
    if (text.empty() || color.isClear() || rect.size.width <= 0)
        return;
    const QFont qfont = QtFontFor(font);
    const QString string = QtStringFromUTF8(text);
    const qreal width = rect.size.width;
    QtTextLines lines = numberOfLines == 1
                            ? QtLayOutText(string, qfont, 0, 1)
                            : QtLayOutText(string, qfont, width, numberOfLines, rect.size.height);
    p_.save();
    clipToRect(rect);
    p_.setPen(textColor(color));
    p_.setFont(qfont);
    const QFontMetricsF metrics(qfont);
    // Where a line of that width starts.
    const auto alignedX = [&](qreal w) {
        if (alignment == UITextAlignment::Center)
            return rect.origin.x + (width - w) / 2;
        if (alignment == UITextAlignment::Right)
            return rect.origin.x + (width - w);
        return rect.origin.x;
    };
    for (int i = 0; i < lines.lineCount; ++i) {
        QTextLine line = lines.layout->lineAt(i);
        const bool last = i == lines.lineCount - 1;
        // Text that does not fit ends in an ellipsis on the last line shown.
        if (last && (lines.truncated || line.naturalTextWidth() > width + 0.5)) {
            // Takes all the text from this line's start, not just the line, so the elided string
            // also stands for lines that were not laid out. Separators become spaces because the
            // result is drawn as one line.
            const QString rest = string.mid(line.textStart());
            const QString elided = metrics.elidedText(
                QString(rest).replace(QChar::LineSeparator, ' '), Qt::ElideRight, width);
            const qreal x = alignedX(metrics.horizontalAdvance(elided));
            p_.drawText(QPointF(x, rect.origin.y + line.y() + line.ascent()), elided);
            break;
        }
        // QTextLine::draw adds the line's own position to the point it gets, so x is taken out in
        // favour of the aligned start, while y stays in to stack the lines.
        line.draw(&p_, QPointF(alignedX(line.naturalTextWidth()) - line.x(), rect.origin.y));
    }
    p_.restore();
}

void QtPainter::drawImage(const UIImage& image, CGRect rect) {
    if (CGRectIsEmpty(rect))
        return;
    const QImage& decoded = images_.imageFor(image);
    if (decoded.isNull())
        return;
    // The image is stretched to the rectangle; its proportions are not kept here.
    p_.drawImage(QtRectFor(rect), decoded);
}

void QtPainter::drawHTML(std::string_view html, const NSURL* baseURL, CGRect rect,
                         CGFloat scrollY) {
    if (CGRectIsEmpty(rect))
        return;
    QtWebDocument& document = pages_.documentFor(html, baseURL, rect.size.width);
    p_.save();
    clipToRect(rect);
    // Puts the page's row scrollY at the rectangle's top: with an origin y of 64 and a scrollY of
    // 120 the page starts at -56, and its row 120 lands on 64. The context's clip is in page
    // coordinates and so starts at scrollY.
    p_.translate(rect.origin.x, rect.origin.y - scrollY);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, scrollY, rect.size.width, rect.size.height);
    const bool dark = UICurrentUserInterfaceStyle() == UIUserInterfaceStyle::Dark;
    context.palette.setColor(QPalette::Text, textColor(UIColor::blackColor()));
    // Link blue with 4.5:1 on the page in either scheme.
    context.palette.setColor(QPalette::Link,
                             dark ? QColor(0x8a, 0xb4, 0xf8) : QColor(0x1a, 0x5f, 0xb4));
    document.documentLayout()->draw(&p_, context);
    p_.restore();
}
