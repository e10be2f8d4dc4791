#pragma once
// Text from outside (contact names, command-line arguments) shown on the terminal: control
// characters become escapes, so that a message stays on one line and nothing reaches the
// terminal as a control sequence.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// At most maxBytes of the text are shown; "..." marks a cut.
inline std::string printableText(std::string_view text, size_t maxBytes = 200) {
    const bool cut = text.size() > maxBytes;
    if (cut)
        text = text.substr(0, maxBytes);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            out += c;
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        }
    }
    if (cut)
        out += "...";
    return out;
}
