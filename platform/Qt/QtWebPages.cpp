/*
 * Turns HTML strings into laid-out text documents and hands back an existing one when the same
 * HTML, base and width are asked for again. A lookup walks a short list ordered by last use; a
 * miss builds a document from the normalised base and puts it in front. Style sheets, images and
 * links are then all resolved against the base stored in that document. A returned reference lasts
 * only until enough other pages have pushed its entry off the end of the list.
 */
#include "Qt/QtWebPages.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTextOption>

#include "Foundation/NSURL.h"
#include "Qt/QtTextLayout.h"
#include "UIKit/UIFont.h"

namespace {

// A few pages at most are shown at once (the page and the one being slid away).
constexpr size_t kMaxPages = 4;

}  // namespace

QtWebDocument::QtWebDocument(const QString& html, const QUrl& base, qreal width) : base_(base) {
    setDefaultFont(QtFontFor(UIFont::systemFontOfSize(16)));
    setDocumentMargin(8);
    QTextOption option = defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setDefaultTextOption(option);
    setBaseUrl(base);
    setMetaInformation(QTextDocument::DocumentUrl, base.toString());
    // Parsing may already ask loadResource for a style sheet, so base_ and the defaults above have
    // to be set before this call.
    setHtml(html);
    setTextWidth(width);
}

std::optional<QUrl> QtWebDocument::linkAt(QPointF point) const {
    const QString href = documentLayout()->anchorAt(point);
    if (href.isEmpty())
        return std::nullopt;
    const QUrl relative(href, QUrl::TolerantMode);
    if (!relative.isValid())
        return std::nullopt;
    // Without a base, a relative href comes back as written, so the result may have no scheme.
    return base_.isEmpty() ? relative : base_.resolved(relative);
}

QVariant QtWebDocument::loadResource(int type, const QUrl& name) {
    const QUrl url = base_.isEmpty() ? name : base_.resolved(name);
    // Pages show their own local resources only; a remote reference shows nothing.
    if (!url.isLocalFile())
        return {};
    QFile file(url.toLocalFile());
    // The size is checked before reading, so an oversized file is never loaded; one of exactly the
    // limit still passes.
    if (!QFileInfo(file).isFile() || file.size() > kQtWebResourceMaxBytes ||
        !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    switch (type) {
        case QTextDocument::ImageResource: {
            QImage image = QImage::fromData(bytes);
            if (image.isNull())
                return {};
            return image;
        }
        case QTextDocument::StyleSheetResource:
        case QTextDocument::HtmlResource:
            return QString::fromUtf8(bytes);
        default:
            return bytes;
    }
}

QUrl QtWebPages::baseURLFor(const NSURL* base) {
    if (!base)
        return {};
    QUrl url =
        QUrl::fromEncoded(QByteArray::fromStdString(base->absoluteString()), QUrl::StrictMode);
    if (!url.isValid())
        return {};
    if (url.isLocalFile() && !url.path().endsWith('/') && QFileInfo(url.toLocalFile()).isDir())
        url.setPath(url.path() + '/');
    return url;
}

QtWebDocument& QtWebPages::documentFor(std::string_view html, const NSURL* base, qreal width) {
    const std::string baseText = base ? base->absoluteString() : std::string();
    for (auto it = pages_.begin(); it != pages_.end(); ++it) {
        if (it->width == width && it->base == baseText && it->html == html) {
            // Splicing relinks the list node without copying it, so references to its document
            // stay valid.
            if (it != pages_.begin())
                pages_.splice(pages_.begin(), pages_, it);
            return *pages_.front().document;
        }
    }
    Page page;
    page.html = std::string(html);
    page.base = baseText;
    page.width = width;
    page.document = std::make_unique<QtWebDocument>(
        QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())), baseURLFor(base),
        width);
    pages_.push_front(std::move(page));
    // The new page is already in front, so trimming from the back cannot destroy the document
    // about to be returned.
    while (pages_.size() > kMaxPages)
        pages_.pop_back();
    return *pages_.front().document;
}
