#pragma once
// JSON output of the commands' --json: texts as JSON strings, objects and arrays built from
// members that are JSON already. The output is always valid JSON in UTF-8, whatever the texts
// hold: control characters become \u00XX escapes (C1 and bidi controls \uXXXX too, which a
// terminal would act on), and bytes that are not UTF-8 (a damaged name) become U+FFFD.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/PrintableText.h"

// Length of the UTF-8 sequence at the start of text, or 0 when it is not one (overlong forms,
// surrogates and values past U+10FFFF included).
inline size_t utf8SequenceLength(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length;
    uint32_t code;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i) & 0x3f);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
        return 0;
    return length;
}

// The code point of a well-formed UTF-8 sequence of that length at the start of text.
inline char32_t utf8CodePoint(std::string_view text, size_t length) {
    char32_t point = static_cast<unsigned char>(text[0]) & (0x7f >> length);
    for (size_t i = 1; i < length; ++i)
        point = (point << 6) | (static_cast<unsigned char>(text[i]) & 0x3f);
    return point;
}

inline std::string jsonString(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    while (!text.empty()) {
        const char c = text.front();
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            char escape[7];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else if (byte >= 0x80) {
            const size_t length = utf8SequenceLength(text);
            if (length == 0) {
                out += "\\ufffd";
                text.remove_prefix(1);
                continue;
            }
            // The same character, as an escape a terminal does not act on (cli/PrintableText).
            const char32_t point = utf8CodePoint(text, length);
            if (isInvisibleControl(point)) {
                char escape[7];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(point));
                out += escape;
            } else {
                out.append(text.substr(0, length));
            }
            text.remove_prefix(length);
            continue;
        } else {
            out += c;
        }
        text.remove_prefix(1);
    }
    out += '"';
    return out;
}

inline std::string jsonText(const std::optional<std::string>& text) {
    return text ? jsonString(*text) : "null";
}

inline std::string jsonBool(bool value) {
    return value ? "true" : "false";
}

// {"key": value, ...} in the order the members were added; values are JSON already.
class JsonObject {
  public:
    JsonObject& add(std::string_view key, std::string value) {
        members_.emplace_back(jsonString(key) + ":" + std::move(value));
        return *this;
    }
    std::string text() const { return joined('{', '}'); }
    // [member, ...] for an array of values that are JSON already.
    static std::string array(const std::vector<std::string>& values) {
        JsonObject list;
        list.members_ = values;
        return list.joined('[', ']');
    }

  private:
    std::string joined(char open, char close) const {
        std::string out(1, open);
        for (size_t i = 0; i < members_.size(); ++i) {
            if (i > 0)
                out += ',';
            out += members_[i];
        }
        out += close;
        return out;
    }
    std::vector<std::string> members_;
};

// Writes the JSON text and a line break to standard output; false when that fails.
[[nodiscard]] inline bool printJson(const std::string& json) {
    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}
