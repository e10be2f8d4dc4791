#pragma once
// Web view pages laid out with QTextDocument: one document per page, base and width, kept while
// the page is shown. Relative references (images, style sheets, links) resolve against the page's
// base URL; only local files are read, nothing is fetched from the network.
#include <QTextDocument>
#include <QUrl>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class NSURL;

// A page: its own resource loading resolves relative names against the base.
class QtWebDocument : public QTextDocument {
    Q_OBJECT
  public:
    QtWebDocument(const QString& html, const QUrl& base, qreal width);

    // The link under a point of the document (nothing when none), resolved against the base.
    std::optional<QUrl> linkAt(QPointF point) const;

  protected:
    QVariant loadResource(int type, const QUrl& name) override;

  private:
    QUrl base_;
};

class QtWebPages {
  public:
    // The base as the document resolves against it: a file URL naming an existing directory gets
    // the trailing "/" without which relative names would resolve beside the directory instead of
    // inside it.
    static QUrl baseURLFor(const NSURL* base);

    // The document of the page at the width, laid out (made on first need). Only the most
    // recently used pages are kept.
    QtWebDocument& documentFor(std::string_view html, const NSURL* base, qreal width);

  private:
    struct Page {
        std::string html;
        std::string base;
        qreal width = 0;
        std::unique_ptr<QtWebDocument> document;
    };
    std::list<Page> pages_;  // most recently used first
};

// The largest local file a page may pull in (an image or a style sheet).
inline constexpr qint64 kQtWebResourceMaxBytes = 32 * 1024 * 1024;
