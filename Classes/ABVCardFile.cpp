#include "Classes/ABVCardFile.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Classes/RegularFile.h"

namespace {

std::string sizeText(size_t bytes) {
    if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

void fail(std::string* error, std::string message) {
    if (error)
        *error = std::move(message);
}

// The text of a line without trailing blanks, compared without regard to letter case.
bool lineIs(std::string_view line, std::string_view word) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line.size() == word.size() &&
           g_ascii_strncasecmp(line.data(), word.data(), word.size()) == 0;
}

bool isBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// UTF-16 (by its byte-order mark) to UTF-8, into `converted`; other text is taken as it is,
// less a UTF-8 mark, without a copy. `text` is the result either way.
bool decodeText(std::string_view bytes, std::string& converted, std::string_view& text,
                std::string* error) {
    const auto starts = [&](const char* mark, size_t n) {
        return bytes.size() >= n && std::memcmp(bytes.data(), mark, n) == 0;
    };
    const char* from = nullptr;
    if (starts("\xff\xfe", 2))
        from = "UTF-16LE";
    else if (starts("\xfe\xff", 2))
        from = "UTF-16BE";
    if (from) {
        bytes.remove_prefix(2);
        gsize written = 0;
        std::unique_ptr<gchar, decltype(&g_free)> output(
            g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", from, nullptr,
                      &written, nullptr),
            g_free);
        if (!output) {
            fail(error, std::string("not a vCard file: the text is not valid ") + from);
            return false;
        }
        converted.assign(output.get(), written);
        text = converted;
    } else {
        if (starts("\xef\xbb\xbf", 3))
            bytes.remove_prefix(3);
        text = bytes;
    }
    if (text.find('\0') != std::string::npos) {
        fail(error, "not a vCard file: it holds binary data");
        return false;
    }
    return true;
}

}  // namespace

bool ABVCardFile::initWithContentsOfFile(const std::filesystem::path& path, std::string* error,
                                         const ABVCardLimits& limits) {
    std::vector<uint8_t> bytes;
    int errorNumber = 0;
    switch (readRegularFile(path, limits.maxFileBytes, bytes, &errorNumber)) {
        case RegularFileRead::Read:
            return initWithData(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error,
                limits);
        case RegularFileRead::CannotOpen:
        case RegularFileRead::ReadFailed:
            fail(error, std::strerror(errorNumber));
            return false;
        case RegularFileRead::Directory:
            fail(error, "it is a directory");
            return false;
        case RegularFileRead::NotRegular:
            fail(error, "not a regular file");
            return false;
        case RegularFileRead::TooLarge:
            break;
    }
    fail(error, "the file is larger than " + sizeText(limits.maxFileBytes));
    return false;
}

bool ABVCardFile::initWithData(std::string_view bytes, std::string* error,
                               const ABVCardLimits& limits) {
    limits_ = limits;
    cards_.clear();
    if (bytes.size() > limits.maxFileBytes) {
        fail(error, "the file is larger than " + sizeText(limits.maxFileBytes));
        return false;
    }
    std::string converted;
    std::string_view text;
    if (!decodeText(bytes, converted, text, error))
        return false;

    std::vector<ABVCardText> cards;
    ABVCardText card;
    size_t depth = 0;  // 0 outside a card, 1 in one, more inside a card nested in it
    size_t lineNumber = 0;
    size_t position = 0;
    while (position < text.size()) {
        // A line ends at CR LF, LF, CR alone, or CR CR LF (as some phones write it: a CR LF
        // written through a second CR LF translation); read as two line ends, the last would
        // put an empty line between every line and cut folded values in two.
        size_t end = text.find_first_of("\r\n", position);
        size_t next = end;
        if (end == std::string::npos) {
            end = next = text.size();
        } else {
            next = end + 1;
            if (text[end] == '\r' && next + 1 < text.size() && text[next] == '\r' &&
                text[next + 1] == '\n')
                ++next;
            if (text[end] == '\r' && next < text.size() && text[next] == '\n')
                ++next;
        }
        const std::string_view line(text.data() + position, end - position);
        ++lineNumber;
        position = next;

        if (depth == 0) {
            if (isBlank(line))
                continue;
            if (!lineIs(line, "BEGIN:VCARD")) {
                fail(error, cards.empty()
                                ? "not a vCard file: line " + std::to_string(lineNumber) +
                                      " is not BEGIN:VCARD"
                                : "line " + std::to_string(lineNumber) + " is outside any card");
                return false;
            }
            if (cards.size() == limits.maxCards) {
                fail(error,
                     "the file holds more than " + std::to_string(limits.maxCards) + " cards");
                return false;
            }
            card = ABVCardText{lineNumber, {}, 0};
            depth = 1;
        } else if (lineIs(line, "BEGIN:VCARD")) {
            ++depth;
            ++card.nestedCards;
            continue;
        } else if (lineIs(line, "END:VCARD")) {
            --depth;
            if (depth > 0)
                continue;
        } else if (depth > 1) {
            continue;
        }
        card.text.append(line);
        card.text.append("\r\n");
        if (card.text.size() > limits.maxCardBytes) {
            fail(error, "the card on line " + std::to_string(card.line) + " is larger than " +
                            sizeText(limits.maxCardBytes));
            return false;
        }
        if (depth == 0) {
            // Grown line by line, a card's text may have up to twice the room it needs; a file's
            // cards are all held through the import.
            if (card.text.capacity() > card.text.size() + card.text.size() / 32)
                card.text.shrink_to_fit();
            cards.push_back(std::move(card));
        }
    }
    if (depth > 0) {
        fail(error, "the card on line " + std::to_string(card.line) + " has no END:VCARD");
        return false;
    }
    if (cards.empty()) {
        fail(error, "not a vCard file: it holds no card");
        return false;
    }
    cards_ = std::move(cards);
    return true;
}
