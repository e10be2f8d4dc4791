#pragma once
// A web page. The model keeps the page's HTML and its base URL; the backend lays it out and paints
// it (relative references resolve against the base), tells the view the page's height, and reports
// the link the user taps, which goes to the application's openURL:.
#include <memory>
#include <string>

#include "Foundation/NSURL.h"
#include "UIKit/UIScrollView.h"

class UIWebView : public UIScrollView {
  public:
    bool initWithFrame(CGRect frame) override;

    void loadHTMLString(std::string html, std::shared_ptr<NSURL> baseURL);
    const std::string& html() const { return html_; }
    const std::shared_ptr<NSURL>& baseURL() const { return baseURL_; }
    // Increases at every load, so that the backend knows when to lay out anew.
    unsigned loadCount() const { return loadCount_; }

    // Backend: the height of the laid-out page, which becomes the content height.
    void setDocumentHeight(CGFloat height);
    // Backend: the user tapped a link (already resolved against the base); answers whether the
    // application opened it.
    bool linkActivated(const std::shared_ptr<NSURL>& url);

    void draw(UIPainter& painter) const override;

  private:
    std::string html_;
    std::shared_ptr<NSURL> baseURL_;
    unsigned loadCount_ = 0;
};
