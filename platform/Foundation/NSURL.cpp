/*
 * Splits URL text into its parts and builds file URLs, with a compile-time table of character
 * classes deciding which characters may stand where. initWithString cuts off the fragment and the
 * query from the end, then the scheme and the authority from the front, and what is left is the
 * path. The pieces stay in locals until every check has passed, so a refused text leaves the
 * object's members untouched. fileURLWithPath escapes a path and sends it through the same parser.
 */
#include "Foundation/NSURL.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace {

// Bit flags, because one character can be in several classes: "-" is both kUnreserved and
// kSchemeChar, "+" both kSubDelim and kSchemeChar.
enum CharClass : uint8_t {
    kUnreserved = 1,  // ALPHA DIGIT "-" "." "_" "~"
    kSubDelim = 2,    // "!" "$" "&" "'" "(" ")" "*" "+" "," ";" "="
    kGenDelim = 4,    // ":" "/" "?" "#" "[" "]" "@"
    kSchemeChar = 8,  // ALPHA DIGIT "+" "-" "."
};

constexpr std::array<uint8_t, 256> makeClasses() {
    std::array<uint8_t, 256> c{};
    for (int ch = 'A'; ch <= 'Z'; ++ch)
        c[ch] |= kUnreserved | kSchemeChar;
    for (int ch = 'a'; ch <= 'z'; ++ch)
        c[ch] |= kUnreserved | kSchemeChar;
    for (int ch = '0'; ch <= '9'; ++ch)
        c[ch] |= kUnreserved | kSchemeChar;
    for (char ch : std::string_view("-._~"))
        c[static_cast<unsigned char>(ch)] |= kUnreserved;
    for (char ch : std::string_view("+-."))
        c[static_cast<unsigned char>(ch)] |= kSchemeChar;
    for (char ch : std::string_view("!$&'()*+,;="))
        c[static_cast<unsigned char>(ch)] |= kSubDelim;
    for (char ch : std::string_view(":/?#[]@"))
        c[static_cast<unsigned char>(ch)] |= kGenDelim;
    return c;
}
constexpr auto kClasses = makeClasses();

bool isAlpha(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

// Answers -1 for anything but a hexadecimal digit; callers test for a negative result before they
// combine two digits.
int hexValue(char ch) {
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}

// Whether every character of a part is one the part may hold: unreserved, sub-delimiters,
// percent escapes and the extra characters given.
bool partIsValid(std::string_view part, std::string_view extra) {
    for (size_t i = 0; i < part.size(); ++i) {
        const char ch = part[i];
        const uint8_t cls = kClasses[static_cast<unsigned char>(ch)];
        if (cls & (kUnreserved | kSubDelim))
            continue;
        if (ch == '%') {
            // The escape needs two more characters: "%4" has size 2, so 0 + 2 >= 2 refuses it,
            // while "%41" has size 3 and goes on.
            if (i + 2 >= part.size())
                return false;
            if (hexValue(part[i + 1]) < 0 || hexValue(part[i + 2]) < 0)
                return false;
            i += 2;
            continue;
        }
        if (extra.find(ch) != std::string_view::npos)
            continue;
        return false;
    }
    return true;
}

bool isValidScheme(std::string_view scheme) {
    // The first character must be a letter although digits are scheme characters, so "a1" passes
    // and "1a" does not.
    if (scheme.empty() || !isAlpha(scheme[0]))
        return false;
    for (char ch : scheme) {
        if (!(kClasses[static_cast<unsigned char>(ch)] & kSchemeChar))
            return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> stringByRemovingPercentEncoding(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // For "%2F" hi is 2 and lo is 15, giving 47, the "/". Once decoded, it can no longer be
        // told from a "/" that was written plainly.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string stringByAddingPercentEncoding(std::string_view text, std::string_view keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        // A "%" is escaped as well unless keep names it, so the input is taken as raw text and not
        // as text already escaped.
        if ((kClasses[byte] & kUnreserved) || keep.find(ch) != std::string_view::npos) {
            out += ch;
            continue;
        }
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    return out;
}

std::shared_ptr<NSURL> NSURL::URLWithString(std::string_view text) {
    auto url = alloc<NSURL>();
    if (!url->initWithString(text))
        return nullptr;
    return url;
}

bool NSURL::initWithString(std::string_view text) {
    std::string_view rest = text;

    // Fragment, then query: each runs from its first delimiter.
    std::optional<std::string_view> fragment;
    // The fragment has to go first because it may contain "?": "a#b?c" has the fragment "b?c" and
    // no query.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
        if (!partIsValid(*fragment, ":@/?"))
            return false;
    }
    std::optional<std::string_view> query;
    if (auto mark = rest.find('?'); mark != std::string_view::npos) {
        query = rest.substr(mark + 1);
        rest = rest.substr(0, mark);
        if (!partIsValid(*query, ":@/?"))
            return false;
    }

    // A scheme is what comes before the first ":" when no "/" precedes it.
    std::optional<std::string_view> scheme;
    if (auto colon = rest.find(':'); colon != std::string_view::npos) {
        const auto slash = rest.find('/');
        // "mailto:x" has no slash and gives the scheme "mailto"; in "a/b:c" the slash at 1 comes
        // before the colon at 3, so all of it is path.
        if (slash == std::string_view::npos || colon < slash) {
            // A relative reference may not have a ":" in its first segment, so this must be one.
            if (!isValidScheme(rest.substr(0, colon)))
                return false;
            scheme = rest.substr(0, colon);
            rest = rest.substr(colon + 1);
        }
    }

    std::optional<std::string> user, host;
    std::optional<int> port;
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const auto end = rest.find('/');
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);

        // Splitting at the last "@" leaves any earlier one in the user part, where partIsValid
        // refuses it: "a@b@host" is no URL.
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            const std::string_view userinfo = authority.substr(0, at);
            if (!partIsValid(userinfo, ":"))
                return false;
            user = stringByRemovingPercentEncoding(userinfo);
            authority = authority.substr(at + 1);
        }
        std::string_view hostPart = authority;
        std::optional<std::string_view> portPart;
        // A bracketed literal holds colons of its own, so a port is looked for only after the "]".
        // "[::1]:80" gives the host "[::1]", brackets kept, and the port 80.
        if (!authority.empty() && authority[0] == '[') {
            const auto close = authority.find(']');
            if (close == std::string_view::npos)
                return false;
            hostPart = authority.substr(0, close + 1);
            const std::string_view literal = hostPart.substr(1, hostPart.size() - 2);
            if (literal.empty() || !partIsValid(literal, ":"))
                return false;
            const std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':')
                    return false;
                portPart = after.substr(1);
            }
        } else {
            // With the last colon taken as the port's, any other stays in the host and is refused
            // there, as in "a:b:80".
            if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
                hostPart = authority.substr(0, colon);
                portPart = authority.substr(colon + 1);
            }
            if (!partIsValid(hostPart, ""))
                return false;
        }
        // "host:" with nothing after the colon is accepted and leaves the port absent.
        if (portPart && !portPart->empty()) {
            // At most five digits keep value below 100000, so it cannot overflow before the range
            // check. "00080" is read as 80.
            if (portPart->size() > 5)
                return false;
            int value = 0;
            for (char ch : *portPart) {
                if (ch < '0' || ch > '9')
                    return false;
                value = value * 10 + (ch - '0');
            }
            if (value > 65535)
                return false;
            port = value;
        }
        host = stringByRemovingPercentEncoding(hostPart);
        if (!host)
            return false;
    }

    if (!partIsValid(rest, ":@/"))
        return false;
    auto path = stringByRemovingPercentEncoding(rest);
    if (!path)
        return false;

    // Nothing can be refused from here on, so the members are filled in one go.
    text_ = std::string(text);
    if (scheme)
        scheme_ = std::string(*scheme);
    user_ = std::move(user);
    host_ = std::move(host);
    port_ = port;
    path_ = std::move(*path);
    if (query)
        query_ = std::string(*query);
    if (fragment)
        fragment_ = std::string(*fragment);
    return true;
}

std::shared_ptr<NSURL> NSURL::fileURLWithPath(const std::filesystem::path& path) {
    std::error_code error;
    // A path that does not exist, or whose status cannot be read, counts as no directory and gets
    // no trailing "/".
    const bool directory = std::filesystem::is_directory(path, error);
    return fileURLWithPath(path, directory && !error);
}

std::shared_ptr<NSURL> NSURL::fileURLWithPath(const std::filesystem::path& path, bool isDirectory) {
    std::string absolute = path.string();
    if (absolute.empty() || absolute[0] != '/') {
        std::error_code error;
        auto cwd = std::filesystem::current_path(error);
        if (error)
            return nullptr;
        // Joined but not normalized, so ".." stays in the URL. An empty path becomes the working
        // directory with a trailing "/", and back() below has a character to read.
        absolute = (cwd / std::filesystem::path(absolute)).string();
    }
    if (isDirectory && absolute.back() != '/')
        absolute += '/';
    return URLWithString("file://" + stringByAddingPercentEncoding(absolute, "/!$&'()*+,;=:@"));
}
