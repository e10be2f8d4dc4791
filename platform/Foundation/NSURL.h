#pragma once
// A URL, parsed into the parts of RFC 3986: scheme, authority (host), path, query and fragment.
// Made only from text that is a well-formed URL: characters that RFC 3986 allows, percent escapes
// of two hexadecimal digits, a scheme first, at most kMaxLength bytes. The path is given decoded.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/NSObject.h"

class NSURL : public NSObject {
  public:
    static constexpr size_t kMaxLength = 16 * 1024 * 1024;

    NSURL() = default;
    // URLWithString: nothing for text that is not a well-formed absolute URL.
    static std::shared_ptr<NSURL> URLWithString(std::string_view text);
    // fileURLWithPath: a "file://" URL of an absolute path (a relative one is taken from the
    // current directory); a directory's URL ends in "/", so that relative references resolve
    // inside it. The one-argument form asks the file system whether the path is a directory.
    static std::shared_ptr<NSURL> fileURLWithPath(const std::filesystem::path& path);
    static std::shared_ptr<NSURL> fileURLWithPath(const std::filesystem::path& path,
                                                  bool isDirectory);

    [[nodiscard]] bool initWithString(std::string_view text);

    const std::string& absoluteString() const { return text_; }
    const std::string& scheme() const { return scheme_; }  // as written; compare ignoring case
    // The host, without user information and port; nothing without an authority.
    const std::optional<std::string>& host() const { return host_; }
    // The path with its percent escapes decoded ("" when there is none).
    const std::string& path() const { return path_; }
    const std::string& encodedPath() const { return encodedPath_; }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }
    // Everything after "scheme:".
    std::string resourceSpecifier() const;
    bool isFileURL() const;

    friend bool operator==(const NSURL& a, const NSURL& b) { return a.text_ == b.text_; }

  private:
    std::string text_;
    std::string scheme_;
    std::optional<std::string> host_;
    std::string encodedPath_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};
