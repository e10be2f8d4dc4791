#pragma once
// A "mailto:?subject=...&body=..." URL taken apart, for the tests of every way a contact is sent:
// the choose-details screen, the send command and the application end to end.
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/NSURL.h"

struct MailMessage {
    std::string subject;
    std::string body;
};

inline std::optional<MailMessage> readMailURL(std::string_view url) {
    constexpr std::string_view kStart = "mailto:?subject=";
    if (!url.starts_with(kStart))
        return std::nullopt;
    url.remove_prefix(kStart.size());
    // The escaping leaves no "&" inside a value: exactly one separates the two.
    const size_t separator = url.find('&');
    if (separator == std::string_view::npos || url.find('&', separator + 1) != url.npos)
        return std::nullopt;
    const std::string_view body = url.substr(separator + 1);
    if (!body.starts_with("body="))
        return std::nullopt;
    auto subject = stringByRemovingPercentEncoding(url.substr(0, separator));
    auto text = stringByRemovingPercentEncoding(body.substr(5));
    if (!subject || !text)
        return std::nullopt;
    return MailMessage{*subject, *text};
}
