#pragma once
// URLs after RFC 3986: scheme, authority (user, host, port), path, query and fragment. A URL is
// immutable; the accessors answer the parts as the platform does: host and path with percent
// escapes decoded, query and fragment as written.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/NSObject.h"

class NSURL : public NSObject {
  public:
    NSURL() = default;

    // Nothing for a text that is no URI reference: a character outside those RFC 3986 allows
    // (blanks, quotes, angle brackets, non-ASCII, controls), a "%" not followed by two
    // hexadecimal digits, or a malformed authority (bad port, unclosed "[").
    static std::shared_ptr<NSURL> URLWithString(std::string_view text);

    // A "file:" URL for an absolute or relative path (made absolute against the working
    // directory); a directory URL ends in "/". The first form asks the file system whether the
    // path is a directory.
    static std::shared_ptr<NSURL> fileURLWithPath(const std::filesystem::path& path);
    static std::shared_ptr<NSURL> fileURLWithPath(const std::filesystem::path& path,
                                                  bool isDirectory);

    // The URL's text as given (for a file URL, with the path percent-escaped).
    const std::string& absoluteString() const { return text_; }
    const std::optional<std::string>& scheme() const { return scheme_; }
    // The host, percent escapes decoded; nothing when the URL has no authority.
    const std::optional<std::string>& host() const { return host_; }
    const std::optional<std::string>& user() const { return user_; }
    std::optional<int> port() const { return port_; }
    // The path, percent escapes decoded: "" when the URL has none, "/" and any trailing "/" kept.
    const std::string& path() const { return path_; }
    // Query and fragment as written (no "?" or "#"), or nothing when absent.
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }
    bool isFileURL() const { return scheme_ && *scheme_ == "file"; }

    [[nodiscard]] bool initWithString(std::string_view text);

  private:
    std::string text_;
    std::optional<std::string> scheme_;
    std::optional<std::string> user_;
    std::optional<std::string> host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// Percent escapes ("%2B") replaced by the bytes they stand for; nothing when a "%" is not
// followed by two hexadecimal digits. Other characters, "+" included, stay as they are.
std::optional<std::string> stringByRemovingPercentEncoding(std::string_view text);
// Every byte outside RFC 3986's unreserved characters and the given extra ones escaped as %XX.
std::string stringByAddingPercentEncoding(std::string_view text, std::string_view keep);
