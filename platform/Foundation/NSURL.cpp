#include "Foundation/NSURL.h"

#include <system_error>

namespace {

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
    switch (c) {
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
            return true;
        default:
            return false;
    }
}
bool isGenDelim(char c) {
    switch (c) {
        case ':':
        case '/':
        case '?':
        case '#':
        case '[':
        case ']':
        case '@':
            return true;
        default:
            return false;
    }
}
// A path character that needs no escape in a file URL.
bool isPathChar(char c) {
    return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/';
}

// Every character is one RFC 3986 allows, every "%" starts a two-digit escape, and "#" occurs
// at most once (it starts the fragment).
bool wellFormed(std::string_view text) {
    bool seenHash = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size())
                return false;
            if (hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0)
                return false;
            i += 2;
            continue;
        }
        if (c == '#') {
            if (seenHash)
                return false;
            seenHash = true;
            continue;
        }
        if (!isUnreserved(c) && !isSubDelim(c) && !isGenDelim(c))
            return false;
    }
    return true;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<NSURL> NSURL::URLWithString(std::string_view text) {
    auto url = std::make_shared<NSURL>();
    if (!url->initWithString(text))
        return nullptr;
    return url;
}

bool NSURL::initWithString(std::string_view text) {
    if (text.empty() || text.size() > kMaxLength || !wellFormed(text))
        return false;
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0]))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        char c = text[i];
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    text_ = std::string(text);
    scheme_ = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);

    if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
        fragment_ = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (size_t question = rest.find('?'); question != std::string_view::npos) {
        query_ = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        size_t end = rest.find('/');
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
            authority.remove_prefix(at + 1);
        }
        std::string_view host = authority;
        if (host.starts_with('[')) {
            size_t close = host.find(']');
            if (close == std::string_view::npos)
                return false;
            host = host.substr(1, close - 1);
        } else if (size_t portColon = host.find(':'); portColon != std::string_view::npos) {
            std::string_view port = host.substr(portColon + 1);
            for (char c : port) {
                if (!isDigit(c))
                    return false;
            }
            host = host.substr(0, portColon);
        }
        host_ = percentDecode(host);
    }
    encodedPath_ = std::string(rest);
    path_ = percentDecode(rest);
    return true;
}

std::shared_ptr<NSURL> NSURL::fileURLWithPath(const std::filesystem::path& path) {
    std::error_code error;
    bool directory = std::filesystem::is_directory(path, error);
    return fileURLWithPath(path, directory);
}

std::shared_ptr<NSURL> NSURL::fileURLWithPath(const std::filesystem::path& path, bool isDirectory) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        absolute = path;
    std::string text = "file://";
    static const char* kHex = "0123456789ABCDEF";
    for (char c : absolute.lexically_normal().string()) {
        if (isPathChar(c)) {
            text.push_back(c);
        } else {
            auto byte = static_cast<unsigned char>(c);
            text.push_back('%');
            text.push_back(kHex[byte >> 4]);
            text.push_back(kHex[byte & 0xF]);
        }
    }
    if (isDirectory && !text.ends_with('/'))
        text.push_back('/');
    return URLWithString(text);
}

std::string NSURL::resourceSpecifier() const {
    return text_.substr(scheme_.size() + 1);
}

bool NSURL::isFileURL() const {
    if (scheme_.size() != 4)
        return false;
    for (size_t i = 0; i < 4; ++i) {
        if (static_cast<char>(scheme_[i] | 0x20) != "file"[i])
            return false;
    }
    return true;
}
