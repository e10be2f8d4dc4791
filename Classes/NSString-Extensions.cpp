#include "Classes/NSString-Extensions.h"

namespace {

void replaceAll(std::string& text, char what, std::string_view with) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == what) {
            out += with;
        } else {
            out += c;
        }
    }
    text = std::move(out);
}

}  // namespace

std::string urlencode(std::string_view text, NSStringEncoding encoding) {
    std::string escaped = stringByAddingPercentEscapesUsingEncoding(text, encoding);
    replaceAll(escaped, '&', "%26");
    replaceAll(escaped, '=', "%3d");
    replaceAll(escaped, '?', "%3f");
    return escaped;
}
