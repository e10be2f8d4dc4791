/*
 * Checks the query of a vCard link step by step and, if it passes, wraps its lines in a fixed card
 * frame. vcardFileFromQuery drives the work: it bounds the size, undoes the percent escapes,
 * checks the UTF-8 and splits the text, then tests each line before copying it. The order matters,
 * because the control character test relies on valid UTF-8 and the property parser on lines
 * without control characters. The first failure ends the run with a reason and no file. Lines and
 * property parts are views into the decoded string, so that string has to outlive them.
 */
#include "vcard-service/VcardQuery.h"

#include <array>
#include <vector>

namespace vcardservice {
namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit; percentDecode relies on the negative
// value to refuse an escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Neither "." nor "_" counts, so a grouped name such as "item1.TEL" stops at the dot and
// parsePropertyLine refuses the line.
bool isNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// Folds ASCII letters only and ignores the locale, so the match comes out the same on each system.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// C0 controls, DEL and the C1 controls (U+0080..U+009F, 0xC2 0x80..0x9F in UTF-8). The text is
// valid UTF-8 by now, so a 0xC2 lead byte is always followed by its continuation byte.
bool holdsControlCharacter(std::string_view line) {
    for (size_t i = 0; i < line.size(); ++i) {
        // Where char is signed, a byte of 0x80 or more would be negative and pass for a control
        // below 0x20, so accented text would be refused without this cast.
        auto byte = static_cast<unsigned char>(line[i]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        if (byte == 0xC2 && i + 1 < line.size()) {
            auto next = static_cast<unsigned char>(line[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return true;
        }
    }
    return false;
}

// Both views point into the line that was parsed and own nothing.
struct PropertyLine {
    std::string_view name;
    std::string_view value;
};

// "NAME[;PARAM=VALUE[,VALUE]...]...:value", the line free of control characters. A parameter
// value is either plain (no DQUOTE, ";", ":" or ",") or a quoted string (no DQUOTE inside), so
// the ":" that ends the parameters is the first one outside quotes.
std::optional<PropertyLine> parsePropertyLine(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && isNameChar(line[i]))
        ++i;
    // A folded continuation line starts with a space, so it has no name and is refused here.
    if (i == 0)
        return std::nullopt;
    PropertyLine parsed{line.substr(0, i), {}};
    while (i < line.size() && line[i] == ';') {
        ++i;
        size_t nameStart = i;
        while (i < line.size() && isNameChar(line[i]))
            ++i;
        // A parameter needs both a name and "=": "TEL;HOME:1" stops at ":" and is refused.
        if (i == nameStart || i >= line.size() || line[i] != '=')
            return std::nullopt;
        // One round per value. In "TEL;TYPE=home,work:1" the first round steps over "=" and stops
        // at ",", the second steps over "," and stops at ":", which ends both loops.
        do {
            ++i;  // past "=" or ","
            if (i < line.size() && line[i] == '"') {
                size_t close = line.find('"', i + 1);
                if (close == std::string_view::npos)
                    return std::nullopt;
                i = close + 1;
            } else {
                // An empty value is accepted. A quote in the middle of a plain value stops the
                // scan, and the line then fails the test for ":" below.
                while (i < line.size() && line[i] != '"' && line[i] != ';' && line[i] != ':' &&
                       line[i] != ',')
                    ++i;
            }
        } while (i < line.size() && line[i] == ',');
    }
    if (i >= line.size() || line[i] != ':')
        return std::nullopt;
    // Later colons belong to the value. With nothing after the colon, substr gets the line's
    // length as its start, which is allowed and gives an empty value.
    parsed.value = line.substr(i + 1);
    return parsed;
}

// The lines of the decoded text: "\n" ends a line, a "\r" just before it goes with it, and the
// line end after the last line is optional.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            // A "\r" at the very end of the text, with no "\n" after it, stays in the line and is
            // later refused as a control character.
            lines.push_back(text.substr(start));
            break;
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string lineReason(size_t number, std::string_view what) {
    return "Line " + std::to_string(number) + " " + std::string(what);
}

bool isSafeFileNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '.' || c == '_' || c == '-';
}

// Latin letters with marks (U+00C0..U+017F) keep their base letter in a file name, so that
// "Zoë Müller" becomes "Zoe Muller" rather than "Zo Mller". A non-breaking space is a space.
std::string_view latinLetterInAscii(unsigned char lead, unsigned char next) {
    static constexpr std::string_view kLatin1 =
        "AAAAAA?CEEEEIIIIDNOOOOO?OUUUUY??aaaaaa?ceeeeiiiidnooooo?ouuuuy?y";
    static constexpr std::string_view kExtendedA =
        "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo??"
        "RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
    static_assert(kLatin1.size() == 0x40 && kExtendedA.size() == 0x80);
    if (next < 0x80 || next > 0xBF)
        return {};
    // Joins the low five bits of the lead with the low six of the next byte: 0xC3 0xA9 gives 0xC0
    // | 0x29 = 0xE9, index 0x29 in kLatin1, which is "e".
    unsigned codePoint = ((lead & 0x1Fu) << 6) | (next & 0x3Fu);
    if (codePoint == 0xA0)
        return " ";
    if (codePoint < 0xC0 || codePoint > 0x17F)
        return {};
    // These letters become two, which a table of single characters can't hold. The tables have "?"
    // in their places, so without this switch they would be dropped.
    switch (codePoint) {
        case 0xC6:
            return "AE";
        case 0xDE:
            return "TH";
        case 0xDF:
            return "ss";
        case 0xE6:
            return "ae";
        case 0xFE:
            return "th";
        case 0x132:
            return "IJ";
        case 0x133:
            return "ij";
        case 0x152:
            return "OE";
        case 0x153:
            return "oe";
        default:
            break;
    }
    std::string_view table = codePoint < 0x100 ? kLatin1 : kExtendedA;
    size_t index = codePoint < 0x100 ? codePoint - 0xC0 : codePoint - 0x100;
    // "?" marks the signs among the letters (multiplication, division): they are dropped.
    return table[index] == '?' ? std::string_view() : table.substr(index, 1);
}

void trimSpacesAndDots(std::string& text) {
    // Leading dots would hide the file; trailing ones and spaces are dropped by some systems.
    size_t first = text.find_first_not_of(" .");
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    size_t last = text.find_last_not_of(" .");
    text = text.substr(first, last - first + 1);
}

}  // namespace

// Decodes in a single pass and never looks at its own output again: "%2541" becomes "%41", not
// "A". The result is never longer than the input, so the size limit on the query bounds it too.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: "%41" has size 3 and passes at i = 0, while "%4"
        // has size 2 and is refused.
        if (i + 2 >= text.size())
            return std::nullopt;
        int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return decoded;
}

bool isValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        char32_t codePoint, minimum;
        // The lead byte fixes the length, its own payload bits and the smallest code point that
        // needs that length.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, codePoint = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, codePoint = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, codePoint = lead & 0x07, minimum = 0x10000;
        } else {
            return false;  // a continuation byte, an overlong two-byte lead, or beyond U+10FFFF
        }
        // Written as a subtraction from the size, which can't wrap because i is below it here.
        if (text.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // 0xE0 0x80 0xAF decodes to 0x2F, below 0x800, so it is overlong; 0xF4 0x90 0x80 0x80
        // gives 0x110000, past the last code point.
        if (codePoint < minimum || codePoint > 0x10FFFF)
            return false;
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
            return false;
        i += length;
    }
    return true;
}

std::string fileNameStem(std::string_view escapedFormattedName) {
    std::string stem;
    bool pendingSpace = false;
    // A space is only noted, and written once a kept character follows. Leading spaces vanish and
    // runs shrink to one, even around dropped characters: "A & B" becomes "A B".
    auto append = [&](std::string_view piece) {
        for (char c : piece) {
            if (c == ' ') {
                pendingSpace = !stem.empty();
                continue;
            }
            if (!isSafeFileNameChar(c))
                continue;
            if (pendingSpace)
                stem.push_back(' ');
            pendingSpace = false;
            stem.push_back(c);
        }
    };
    std::string_view name = escapedFormattedName;
    for (size_t i = 0; i < name.size(); ++i) {
        auto byte = static_cast<unsigned char>(name[i]);
        // A backslash before a non-ASCII byte is not taken as an escape, so the character after it
        // is still read whole by the code below. That backslash, like one at the end, is dropped
        // by append.
        if (byte == '\\' && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) < 0x80) {
            char escaped = name[++i];
            // An escaped line break separates words; "\;", "\," and "\\" stand for the character.
            append(escaped == 'n' || escaped == 'N' ? std::string_view(" ")
                                                    : std::string_view(&name[i], 1));
            continue;
        }
        if (byte < 0x80) {
            append(std::string_view(&name[i], 1));
            continue;
        }
        // Takes the character with all its continuation bytes. Only two-byte characters can map to
        // Latin letters; longer ones are left out of the name.
        size_t end = i + 1;
        while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
            ++end;
        if (end - i == 2)
            append(latinLetterInAscii(byte, static_cast<unsigned char>(name[i + 1])));
        i = end - 1;
    }
    // The stem is pure ASCII by now, so the cut can't split a character. Trimming comes afterwards
    // because the cut may leave a space or dot at the end.
    if (stem.size() > kMaxFileNameStem)
        stem.resize(kMaxFileNameStem);
    trimSpacesAndDots(stem);
    return stem.empty() ? std::string("contact") : stem;
}

VcardQueryResult vcardFileFromQuery(std::string_view query) {
    if (query.empty())
        return {std::nullopt, "The link holds no vCard text."};
    if (query.size() > kMaxQueryBytes) {
        return {std::nullopt,
                "The vCard text is longer than " + std::to_string(kMaxQueryBytes) + " bytes."};
    }
    std::optional<std::string> text = percentDecode(query);
    if (!text)
        return {std::nullopt, "The link holds a malformed percent escape."};
    if (!isValidUtf8(*text))
        return {std::nullopt, "The vCard text is not valid UTF-8."};

    static constexpr std::array<std::string_view, 3> kCardFrame = {"BEGIN", "END", "VERSION"};
    std::string body = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    body.reserve(body.size() + text->size() + text->size() / 16 + 16);
    std::optional<std::string_view> formattedName;
    // The query is not empty, so the decoded text has at least one byte and there is at least one
    // line to check. The views point into text, which must not change from here on.
    std::vector<std::string_view> lines = splitLines(*text);
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        if (line.empty())
            return {std::nullopt, lineReason(n + 1, "is empty.")};
        if (holdsControlCharacter(line)) {
            return {std::nullopt, lineReason(n + 1, "holds a control character.")};
        }
        std::optional<PropertyLine> property = parsePropertyLine(line);
        if (!property)
            return {std::nullopt, lineReason(n + 1, "is not a vCard property line.")};
        // Whole names are compared, with parameters already split off: "begin:vcard" is refused,
        // "ENDED:x" is not. This keeps the frame added here the only one in the body.
        for (std::string_view frame : kCardFrame) {
            if (equalsIgnoringCase(property->name, frame)) {
                return {std::nullopt, lineReason(n + 1, "would begin, end or version a card.")};
            }
        }
        // The first FN decides the file name, even when its value is empty. A card without FN is
        // accepted and gets the fallback name.
        if (!formattedName && equalsIgnoringCase(property->name, "FN")) {
            formattedName = property->value;
        }
        // The line goes in unchanged, with its vCard escapes; only its ending is made CRLF.
        body.append(line);
        body.append("\r\n");
    }
    body.append("END:VCARD\r\n");
    // The name is a view into text, not into body, so moving body out in the same expression
    // doesn't disturb it.
    return {VcardFile{fileNameStem(formattedName.value_or("")) + ".vcf", std::move(body)}, {}};
}

}  // namespace vcardservice
