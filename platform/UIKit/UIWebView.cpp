/*
 * Holds a page's HTML and base URL and draws them at the current vertical scroll offset, on top of
 * what the scroll view draws.
 */
#include "UIKit/UIWebView.h"

#include "UIKit/UIApplication.h"
#include "UIKit/UIPainter.h"

bool UIWebView::initWithFrame(CGRect frame) {
    if (!UIScrollView::initWithFrame(frame))
        return false;
    setBackgroundColor(UIColor::whiteColor());
    setClipsToBounds(true);
    return true;
}

void UIWebView::loadHTMLString(std::string html, std::shared_ptr<NSURL> baseURL) {
    html_ = std::move(html);
    baseURL_ = std::move(baseURL);
    ++loadCount_;
    // Until setDocumentHeight reports the new page's height, the content is just as large as the
    // view, so the old page's scroll range does not linger.
    setContentSize(bounds().size);
    setContentOffset(CGPointZero);
    setNeedsDisplay();
}

void UIWebView::setDocumentHeight(CGFloat height) {
    setContentSize({bounds().size.width, height});
}

bool UIWebView::linkActivated(const std::shared_ptr<NSURL>& url) {
    return UIApplication::sharedApplication()->openURL(url);
}

void UIWebView::draw(UIPainter& painter) const {
    UIScrollView::draw(painter);
    painter.drawHTML(html_, baseURL_.get(), bounds(), contentOffset().y);
}
