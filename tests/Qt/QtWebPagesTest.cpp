// Web view pages: relative references resolve against the base (a directory's URL with or without
// its closing "/"), only local files are read, the page's height reaches the web view, and a tap
// on a link goes to openURL: resolved against the base.
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <filesystem>

#include "Foundation/NSLog.h"
#include "Foundation/NSURL.h"
#include "Qt/QtURLOpener.h"
#include "Qt/QtWebPages.h"
#include "QtTestSupport.h"
#include "UIKit/UIWebView.h"

namespace qttest {
namespace {

const std::string kResources = std::string(CARDLET_SOURCE_DIR) + "/resources";

std::shared_ptr<NSURL> url(const std::string& text) {
    auto u = NSURL::URLWithString(text);
    EXPECT_NE(u, nullptr) << text;
    return u;
}

class ProbeDocument : public QtWebDocument {
  public:
    using QtWebDocument::loadResource;
    using QtWebDocument::QtWebDocument;
};

TEST(WebPages, ADirectorysBaseResolvesInsideItWithOrWithoutTheClosingSlash) {
    const std::string dir = "file://" + kResources;
    EXPECT_EQ(QtWebPages::baseURLFor(url(dir).get()).toString().toStdString(), dir + "/");
    EXPECT_EQ(QtWebPages::baseURLFor(url(dir + "/").get()).toString().toStdString(), dir + "/");
    // A file's URL stays what it is: names resolve beside the file.
    EXPECT_EQ(QtWebPages::baseURLFor(url(dir + "/about.html").get()).toString().toStdString(),
              dir + "/about.html");
    EXPECT_TRUE(QtWebPages::baseURLFor(nullptr).isEmpty());
}

TEST(WebPages, RelativeImagesLoadFromTheBaseAndRemoteOnesNotAtAll) {
    const QUrl base = QtWebPages::baseURLFor(url("file://" + kResources).get());
    ProbeDocument page(QString(), base, 300);
    EXPECT_FALSE(page.loadResource(QTextDocument::ImageResource, QUrl("info.png")).isNull());
    EXPECT_TRUE(page.loadResource(QTextDocument::ImageResource, QUrl("missing.png")).isNull());
    EXPECT_TRUE(
        page.loadResource(QTextDocument::ImageResource, QUrl("http://127.0.0.1:9/x.png")).isNull());

    // Laid out, the page takes the image's own height (32 points) only when the base finds it.
    const std::string html = "<p>Top</p><p><img src=\"info.png\"></p>";
    QtWebPages pages;
    const auto baseURL = url("file://" + kResources);
    const qreal found = pages.documentFor(html, baseURL.get(), 300).size().height();
    const qreal notFound = pages.documentFor(html, nullptr, 300).size().height();
    EXPECT_NEAR(found - notFound, 32, 1);
}

class WebViewOnScreen : public DemoApp {
  protected:
    void SetUp() override {
        DemoApp::SetUp();
        opener = std::make_shared<Opener>();
        UIApplication::setURLOpener(opener);
        web = UIMakeView<UIWebView>(CGRectMake(0, 64, 320, 416));
        uiWindow->addSubview(web);
    }
    void TearDown() override {
        web->removeFromSuperview();
        UIApplication::setURLOpener(std::make_shared<QtURLOpener>());
        DemoApp::TearDown();
    }
    struct Opener : UIURLOpener {
        bool openURL(const NSURL& u) override {
            opened.push_back(u.absoluteString());
            return true;
        }
        std::vector<std::string> opened;
    };
    std::shared_ptr<Opener> opener;
    std::shared_ptr<UIWebView> web;
};

TEST_F(WebViewOnScreen, APagesHeightReachesTheViewAndItsLinksOpenResolvedAgainstTheBase) {
    std::string html = "<p><a href=\"more.html\">More about Cardlet</a></p>";
    for (int i = 0; i < 40; ++i)
        html += "<p>Line " + std::to_string(i) + "</p>";
    web->loadHTMLString(html, url("file://" + kResources));
    const QImage shown = window().renderer().renderFrame(1, false);
    shown.save(QString::fromStdString((keptScreenshotDir() / "web.png").string()));
    QtWebDocument& page = window().renderer().pages().documentFor(html, web->baseURL().get(), 320);
    EXPECT_EQ(web->contentSize().height, std::ceil(page.size().height()));
    EXPECT_GT(web->contentSize().height, web->bounds().size.height)
        << "a page taller than the view";

    const QRectF first = page.documentLayout()->blockBoundingRect(page.begin());
    clickAt(CGPointMake(first.left() + 20, 64 + first.center().y()));
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"file://" + kResources + "/more.html"}));

    // Away from the link a tap opens nothing.
    clickAt(CGPointMake(300, 64 + first.center().y()));
    EXPECT_EQ(opener->opened.size(), 1u);
}

TEST(URLOpener, AURLLongerThanOneProgramArgumentIsRefusedWithoutTrying) {
    NSLogCapture log;
    QtURLOpener opener;
    const std::string prefix = "mailto:someone@example.com?body=";
    auto tooLong = url(prefix + std::string(QtURLOpener::kMaxURLBytes + 1 - prefix.size(), 'a'));
    ASSERT_NE(tooLong, nullptr);
    EXPECT_FALSE(opener.openURL(*tooLong));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("more than the desktop can be handed"), std::string::npos);
    // On the offscreen platform nothing takes a URL: the answer says so.
    EXPECT_FALSE(opener.openURL(*url("mailto:someone@example.com?subject=Hi")));
}

}  // namespace
}  // namespace qttest
