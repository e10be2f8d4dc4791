#include "Qt/QtTextLayout.h"

#include <QFontDatabase>
#include <QRawFont>
#include <QTextOption>
#include <cmath>

namespace {

// A line that does not wrap still needs a width; this one is wider than any text.
constexpr qreal kUnwrappedWidth = 1e7;

struct FontChoice {
    QString family;
    bool resolved = false;
};

const FontChoice& fontChoice() {
    static const FontChoice choice = [] {
        FontChoice c;
        // A sans-serif face close to the phone's own; DejaVu ships with the packages we install.
        const QStringList preferred = {"DejaVu Sans", "Liberation Sans", "Noto Sans", "FreeSans"};
        const QStringList families = QFontDatabase::families();
        for (const QString& name : preferred) {
            if (families.contains(name)) {
                c.family = name;
                break;
            }
        }
        if (c.family.isEmpty())
            c.family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        QFont probe(c.family);
        probe.setPixelSize(17);
        c.resolved = !families.isEmpty() && QRawFont::fromFont(probe).isValid();
        return c;
    }();
    return choice;
}

}  // namespace

QString QtUIFontFamily() {
    return fontChoice().family;
}

bool QtUIFontResolved() {
    return fontChoice().resolved;
}

QFont QtFontFor(const UIFont& font) {
    QFont qfont(QtUIFontFamily());
    qfont.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pointSize()))));
    qfont.setBold(font.isBold());
    qfont.setHintingPreference(QFont::PreferNoHinting);
    qfont.setStyleStrategy(QFont::PreferAntialias);
    qfont.setKerning(true);
    qfont.setStretch(QFont::SemiCondensed);
    return qfont;
}

QString QtStringFromUTF8(std::string_view text) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // QTextLayout breaks lines only at the Unicode line separator.
    s.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    s.replace(QChar('\n'), QChar::LineSeparator);
    s.replace(QChar('\r'), QChar::LineSeparator);
    return s;
}

QtTextLines QtLayOutText(const QString& text, const QFont& font, qreal wrapWidth, int maxLines,
                         qreal maxHeight) {
    QtTextLines out;
    out.layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(wrapWidth > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                     : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    out.layout->setTextOption(option);
    out.layout->setCacheEnabled(true);
    out.layout->beginLayout();
    qreal y = 0;
    int lines = 0;
    for (;;) {
        if (maxLines > 0 && lines >= maxLines)
            break;
        QTextLine line = out.layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(wrapWidth > 0 ? wrapWidth : kUnwrappedWidth);
        // A height limit keeps the first line always, then only lines that fit whole.
        if (maxHeight > 0 && lines > 0 && y + line.height() > maxHeight + 0.01) {
            // The line was made but is not shown: everything from it on is cut off.
            line.setPosition(QPointF(0, y));
            out.truncated = true;
            break;
        }
        line.setPosition(QPointF(0, y));
        y += line.height();
        out.width = std::max(out.width, line.naturalTextWidth());
        ++lines;
    }
    out.layout->endLayout();
    if (lines > 0) {
        const QTextLine last = out.layout->lineAt(lines - 1);
        if (last.textStart() + last.textLength() < text.size())
            out.truncated = true;
    }
    out.height = y;
    out.lineCount = lines;
    return out;
}
