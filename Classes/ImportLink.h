#pragma once
// Import links: "cardlet://add/" followed by a contact payload. Writing one, and reading one the
// way link intake does: the host must be exactly "add", and the payload is the link's path,
// percent escapes decoded, without its first character.
#include <memory>
#include <string>
#include <string_view>

#include "Classes/ABPersonDeserializer.h"
#include "Foundation/NSURL.h"

inline constexpr std::string_view kImportLinkPrefix = "cardlet://add/";
// A link text longer than this is refused unread.
inline constexpr size_t kMaxImportLinkLength = size_t{1} << 20;

// "cardlet://add/" + payload, the payload unescaped (its characters need no escaping).
std::string importLinkWithPayload(std::string_view payload);

enum class ImportLinkStatus {
    Read,           // a person record was read
    Unreadable,     // an import link whose payload cannot be read
    NotImportLink,  // no URL, or its host is not "add": link intake ignores it
};

struct ImportLinkReading {
    ImportLinkStatus status = ImportLinkStatus::NotImportLink;
    // The reader of an import link (Read or Unreadable); nothing otherwise.
    std::shared_ptr<ABPersonDeserializer> reader;
};

// Whether the URL is an import link (its host is exactly "add", letter case included).
bool isImportLink(const NSURL& url);
// The payload of an import link: the decoded path without its first character ("" for a path
// shorter than two characters).
std::string importLinkPayload(const NSURL& url);

ImportLinkReading readImportLink(const NSURL& url);
// The same for a link's text; a text over kMaxImportLinkLength is Unreadable without being parsed.
ImportLinkReading readImportLink(std::string_view linkText);
