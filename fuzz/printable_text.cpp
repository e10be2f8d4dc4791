// Whatever bytes a contact holds, what the command line prints of them leaves nothing for a
// terminal to act on: escaping once more changes nothing (every control, C1, bidi mark and
// broken byte is gone), the one-line form has no line break, and no cut splits a character.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/PrintableText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string lines = printableLines(text);
    if (printableLines(lines) != lines)
        std::abort();
    const std::string line = printableText(text, SIZE_MAX);
    if (printableText(line, SIZE_MAX) != line || line.find('\n') != std::string::npos)
        std::abort();
    // A cut anywhere still reads as whole characters.
    const std::string cut = printableText(text, size / 2);
    if (printableLines(cut) != cut)
        std::abort();
    return 0;
}
