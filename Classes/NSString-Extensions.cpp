#include "Classes/NSString-Extensions.h"

std::string urlencode(std::string_view text, NSStringEncoding encoding) {
    // The platform's escaping and the three replacements in one pass: the escaping leaves "&",
    // "=" and "?" as they are, and nothing the replacements write is escaped again, so doing both
    // per character gives the same text without three copies of a long body.
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    size_t start = 0;
    auto flushPlain = [&](size_t end) {
        if (end > start) {
            out += stringByAddingPercentEscapesUsingEncoding(text.substr(start, end - start),
                                                             encoding);
        }
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char* replacement = nullptr;
        switch (text[i]) {
            case '&':
                replacement = "%26";
                break;
            case '=':
                replacement = "%3d";
                break;
            case '?':
                replacement = "%3f";
                break;
            default:
                continue;
        }
        flushPlain(i);
        out += replacement;
        start = i + 1;
    }
    flushPlain(text.size());
    return out;
}
