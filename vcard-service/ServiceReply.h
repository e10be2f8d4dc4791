#pragma once
// What the service answers to one request, decided from the method and the request target alone,
// so that every answer can be checked without a socket. The HTTP server only copies it out.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vcardservice {

struct ServiceReply {
    unsigned status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // beside Content-Length and Date
    std::string body;

    // The value of the named header (exact name), or nothing.
    [[nodiscard]] const std::string* header(std::string_view name) const;
};

// The path of a request target: everything before the first "?".
[[nodiscard]] std::string_view targetPath(std::string_view target);

// GET "/?<escaped vCard lines>" answers the file; HEAD answers the same status and headers (the
// HTTP server leaves the body out). Any other path is 404, any other method on "/" 405, and a
// query that is missing or not a card's property lines 400 with the reason, and never a file.
[[nodiscard]] ServiceReply replyTo(std::string_view method, std::string_view target);

// A request of HTTP/1.1 (or a later 1.x) must carry exactly one Host header, one of HTTP/1.0 at
// most one: otherwise 400, before anything else is looked at. Nothing when the request may go on.
[[nodiscard]] std::optional<ServiceReply> replyToHostHeaders(std::string_view version,
                                                             size_t hostHeaders);

}  // namespace vcardservice
