#pragma once
// A screen that shows one HTML page in a web view: a page among the application's resources, with
// relative references resolved inside the application's directory, or a text handed over with no
// base. The page is read when the screen is made and loaded when its view is first needed.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSURL.h"
#include "kit/MyViewController.h"

class MyWebViewController : public MyViewController {
  public:
    // Larger resource pages are not read.
    static constexpr size_t kMaxPageBytes = 8 * 1024 * 1024;

    MyWebViewController() = default;

    // initWithBundleHtml:withTitle: the page from the resource file of that name, read as UTF-8;
    // a missing or unreadable file leaves the page empty and is not reported.
    [[nodiscard]] bool initWithBundleHtml(std::string_view fileName,
                                          std::optional<std::string> title);
    // initWithHTML:withTitle: the given page, with no base.
    [[nodiscard]] bool initWithHTML(std::string html, std::optional<std::string> title);

    // A web view with a zero frame, given the page and its base.
    void loadView() override;

    // The page; nothing when the resource could not be read.
    const std::optional<std::string>& html() const { return html_; }
    const std::shared_ptr<NSURL>& baseURL() const { return baseURL_; }

  private:
    std::optional<std::string> html_;
    std::shared_ptr<NSURL> baseURL_;
};
