/*
 * Turns a command's argument, or standard input for "-", into an import link reading. Text holding
 * a colon goes to the link reader, other input to a new deserializer as a bare payload. Standard
 * input that cannot be taken in gives an Unreadable reading, so callers have one status to check.
 */
#include "cli/LinkArgument.h"

#include <cstdio>
#include <string_view>

#include "cli/StandardInput.h"

namespace {

// The result is a view into the caller's text, which must outlive it; text of blanks alone gives
// an empty view.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n\f\v";
    const auto begin = text.find_first_not_of(kBlanks);
    if (begin == std::string_view::npos)
        return {};
    const auto end = text.find_last_not_of(kBlanks);
    return text.substr(begin, end - begin + 1);
}

// Carries a fresh deserializer, so that reader is set on this path as well.
ImportLinkReading unreadable() {
    ImportLinkReading reading;
    reading.status = ImportLinkStatus::Unreadable;
    reading.reader = alloc<ABPersonDeserializer>();
    return reading;
}

}  // namespace

ImportLinkReading readLinkArgument(const std::string& argument) {
    std::string input;
    if (argument == "-") {
        // More than a link may hold is refused rather than cut short.
        if (!readStandardInput(kMaxImportLinkLength, input))
            return unreadable();
    } else {
        input = argument;
    }

    // A payload is Base64 text and never holds ":", a link always does.
    const std::string_view text = trimmed(input);
    if (text.find(':') != std::string_view::npos)
        return readImportLink(text);
    ImportLinkReading reading;
    reading.reader = alloc<ABPersonDeserializer>();
    reading.status = reading.reader->initWithSerialized(input) ? ImportLinkStatus::Read
                                                               : ImportLinkStatus::Unreadable;
    return reading;
}
