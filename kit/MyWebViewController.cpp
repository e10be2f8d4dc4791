#include "kit/MyWebViewController.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "Foundation/NSBundle.h"
#include "UIKit/UIWebView.h"

namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool isValidUTF8(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t min = 0;
        uint32_t cp = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// A resource name is one file name inside the resource directory, never a way out of it.
bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// The whole file as UTF-8 text; nothing when it is missing, unreadable, too large or not UTF-8.
std::optional<std::string> readUTF8File(const std::filesystem::path& path, size_t maxBytes) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > maxBytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text;
    text.reserve(static_cast<size_t>(size));
    // Bounded again while reading, in case the file grew since its size was taken.
    char buffer[16 * 1024];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        if (text.size() > maxBytes)
            return std::nullopt;
    }
    if (in.bad())
        return std::nullopt;
    if (!isValidUTF8(text))
        return std::nullopt;
    return text;
}

}  // namespace

bool MyWebViewController::initWithBundleHtml(std::string_view fileName,
                                             std::optional<std::string> title) {
    if (!initWithTitle(std::move(title)))
        return false;
    auto bundle = NSBundle::mainBundle();
    html_ = std::nullopt;
    if (isPlainFileName(fileName)) {
        const std::filesystem::path path = std::filesystem::path(bundle->resourcePath()) /
                                           std::filesystem::path(std::string(fileName));
        html_ = readUTF8File(path, kMaxPageBytes);
    }
    // The application's directory, as a directory URL (ending in "/"), so that a bare file name
    // in the page resolves to a file inside it.
    baseURL_ = NSURL::fileURLWithPath(bundle->bundlePath(), true);
    return true;
}

bool MyWebViewController::initWithHTML(std::string html, std::optional<std::string> title) {
    if (!initWithTitle(std::move(title)))
        return false;
    html_ = std::move(html);
    baseURL_ = nullptr;
    return true;
}

void MyWebViewController::loadView() {
    auto web = UIMakeView<UIWebView>(CGRectZero);
    if (!web)
        return;
    web->loadHTMLString(html_.value_or(std::string()), baseURL_);
    setView(web);
}
