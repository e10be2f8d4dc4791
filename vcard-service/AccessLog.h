#pragma once
// One access-log line per request: the time, the method, the path and what was answered. The
// query (the contact itself) and the client's address are never part of it: the service keeps
// no personal details, and an address behind a reverse proxy would only be the proxy's anyway.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vcardservice {

// The longest method and path written; longer ones end in "...".
inline constexpr size_t kMaxLoggedMethod = 16;
inline constexpr size_t kMaxLoggedPath = 128;

// "2024-05-01T12:34:56Z GET / 200 312\n": UTC time, method, path (never the query), status and
// body size in bytes; "-" for a status or size that was never decided (the request did not get
// that far). Bytes outside visible ASCII are written as %XX, so a line is always one line.
[[nodiscard]] std::string accessLogLine(std::chrono::system_clock::time_point when,
                                        std::string_view method, std::string_view path,
                                        unsigned status, std::optional<size_t> bodySize);

}  // namespace vcardservice
