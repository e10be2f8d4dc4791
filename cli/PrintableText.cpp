/*
 * Rewrites text so that control characters, invisible marks and malformed bytes show as escapes.
 * Both public text forms share printable, which asks decode for one character at a time and keeps
 * or escapes it; its Breaks argument decides whether tabs and line breaks survive. printableText
 * shortens its input first, while writeData skips the rewriting unless the stream is a terminal.
 */
#include "cli/PrintableText.h"

#include <unistd.h>

#include <cstdint>

namespace {

enum class Breaks { Escaped, Kept };

// The code point of the UTF-8 sequence at the start of text and its length, or 0 for a byte that
// does not begin a well-formed sequence (overlong forms and surrogates included).
size_t decode(std::string_view text, char32_t& point) {
    // The text must hold at least one byte, as the lead is read unchecked.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    size_t length = 0;
    char32_t min = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, point = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, point = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, point = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        point = (point << 6) | (byte(i) & 0x3F);
    }
    // The minimum for each length refuses overlong forms: C0 AF decodes to 0x2F, which is below
    // 0x80.
    if (point < min || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

// jsonString uses this test too, so a change here alters the JSON output as well. Both callers
// write four hex digits, which a point above U+FFFF would not fit.
bool isInvisibleControl(char32_t point) {
    return (point >= 0x80 && point <= 0x9F) ||      // C1 controls
           point == 0x061C ||                       // Arabic letter mark
           point == 0x200E || point == 0x200F ||    // left-to-right and right-to-left marks
           point == 0x2028 || point == 0x2029 ||    // line and paragraph separators
           (point >= 0x202A && point <= 0x202E) ||  // bidi embeddings and overrides
           (point >= 0x2066 && point <= 0x2069);    // bidi isolates
}

namespace {

void appendHex(std::string& out, const char* format, unsigned value) {
    char escape[12];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

std::string printable(std::string_view text, Breaks breaks) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t point = 0;
        const size_t length = decode(text.substr(i), point);
        // One bad byte is escaped and decoding resumes at the next, so a good character after it
        // survives: E2 82 41 gives \xe2\x82A.
        if (length == 0) {
            appendHex(out, "\\x%02x", static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        // A lone carriage return is escaped even when breaks are kept, since it would let later
        // text overwrite the line.
        const bool kept = breaks == Breaks::Kept &&
                          (point == '\n' || point == '\t' ||
                           (point == '\r' && i + 1 < text.size() && text[i + 1] == '\n'));
        if (kept || (point >= 0x20 && point != 0x7F && !isInvisibleControl(point))) {
            out.append(text.substr(i, length));
        } else if (point == '\t') {
            out += "\\t";
        } else if (point == '\n') {
            out += "\\n";
        } else if (point == '\r') {
            out += "\\r";
        } else if (point < 0x80) {
            appendHex(out, "\\x%02x", static_cast<unsigned>(point));
        } else {
            appendHex(out, "\\u%04x", static_cast<unsigned>(point));
        }
        i += length;
    }
    return out;
}

}  // namespace

// The limit counts input bytes, so escapes and the dots can make the result longer. With a limit
// of 4, the five bytes of "abcé" are cut at 3, before the é, giving "abc...".
std::string printableText(std::string_view text, size_t maxBytes) {
    const bool cut = text.size() > maxBytes;
    if (cut) {
        size_t end = maxBytes;
        // Not inside a character: its first bytes alone would show as escapes.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        text = text.substr(0, end);
    }
    std::string out = printable(text, Breaks::Escaped);
    if (cut)
        out += "...";
    return out;
}

std::string printableLines(std::string_view text) {
    return printable(text, Breaks::Kept);
}

// True means the stream accepted the bytes, perhaps only into its buffer; a caller that needs them
// delivered still has to flush.
bool writePrintable(std::FILE* stream, std::string_view text) {
    const std::string shown = printableLines(text);
    return std::fwrite(shown.data(), 1, shown.size(), stream) == shown.size();
}

bool writeData(std::FILE* stream, std::string_view bytes) {
    if (::isatty(::fileno(stream)))
        return writePrintable(stream, bytes);
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}
