/*
 * Builds import links and reads them back into a status and a reader. The text form checks the
 * length, parses, then hands over to the URL form, which checks the host; accepted links end in
 * readPayload, where the reader's answer picks Read or Unreadable.
 */
#include "Classes/ImportLink.h"

std::string importLinkWithPayload(std::string_view payload) {
    std::string link(kImportLinkPrefix);
    link.append(payload);
    return link;
}

bool isImportLink(const NSURL& url) {
    return url.host() && *url.host() == "add";
}

std::string importLinkPayload(const NSURL& url) {
    const std::string& path = url.path();
    // The path starts with a slash: "/abc" gives "abc", while "/" gives an empty payload.
    return path.size() < 2 ? std::string() : path.substr(1);
}

namespace {

ImportLinkReading readPayload(std::string_view payload) {
    ImportLinkReading reading;
    reading.reader = alloc<ABPersonDeserializer>();
    reading.status = reading.reader->initWithSerialized(payload) ? ImportLinkStatus::Read
                                                                 : ImportLinkStatus::Unreadable;
    return reading;
}

}  // namespace

ImportLinkReading readImportLink(const NSURL& url) {
    if (!isImportLink(url))
        return {};
    // A link over the bound cannot carry a payload under it; refuse it before decoding.
    if (url.absoluteString().size() > kMaxImportLinkLength) {
        // Going through readPayload still creates a reader, which the default NotImportLink result
        // lacks.
        return readPayload(std::string_view());
    }
    return readPayload(importLinkPayload(url));
}

ImportLinkReading readImportLink(std::string_view linkText) {
    // This runs before the host is known, so an overlong text gets a reader whatever its host.
    if (linkText.size() > kMaxImportLinkLength)
        return readPayload(std::string_view());
    auto url = NSURL::URLWithString(linkText);
    if (!url)
        return {};
    return readImportLink(*url);
}
