/*
 * Builds one log line from the values it is given and returns it, without writing it anywhere.
 * Method and path go through the same escaping step, which turns a space or line break into %XX,
 * so the single spaces between the five fields are the only ones in the line.
 */
#include "vcard-service/AccessLog.h"

#include <ctime>

namespace vcardservice {
namespace {

void appendVisible(std::string& line, std::string_view text, size_t limit) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (text.empty()) {
        line.push_back('-');
        return;
    }
    // The limit counts bytes before escaping: 128 path bytes that all need %XX become 384
    // characters, plus the dots.
    bool truncated = text.size() > limit;
    if (truncated)
        text = text.substr(0, limit);
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // "%" itself is in the visible range and is copied, so an already escaped %20 stays %20.
        if (byte > 0x20 && byte < 0x7F) {
            line.push_back(c);
        } else {
            line.push_back('%');
            line.push_back(kHex[byte >> 4]);
            line.push_back(kHex[byte & 0x0F]);
        }
    }
    if (truncated)
        line.append("...");
}

}  // namespace

std::string accessLogLine(std::chrono::system_clock::time_point when, std::string_view method,
                          std::string_view path, unsigned status, std::optional<size_t> bodySize) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    char stamp[32] = "-";
    // If the time cannot be converted, the "-" set above stays.
    if (gmtime_r(&seconds, &utc))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);

    std::string line = stamp;
    line.push_back(' ');
    appendVisible(line, method, kMaxLoggedMethod);
    line.push_back(' ');
    // The path ends at the first "?" even when the caller passed more: the query never goes in.
    appendVisible(line, path.substr(0, path.find('?')), kMaxLoggedPath);
    line.push_back(' ');
    line.append(status == 0 ? std::string("-") : std::to_string(status));
    line.push_back(' ');
    line.append(bodySize ? std::to_string(*bodySize) : std::string("-"));
    line.push_back('\n');
    return line;
}

}  // namespace vcardservice
