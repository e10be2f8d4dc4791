#include "Classes/ABVCardFile.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Classes/RegularFile.h"

namespace {

// Whole mebibytes are shown as such and anything else in bytes, so the number in a message is
// exact: 67108864 gives "64 MiB", 1500000 gives "1500000 bytes".
std::string sizeText(size_t bytes) {
    if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// A caller that passes null for the error gets only the false result.
void fail(std::string* error, std::string message) {
    if (error)
        *error = std::move(message);
}

// The text of a line without trailing blanks, compared without regard to letter case.
bool lineIs(std::string_view line, std::string_view word) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    // The sizes are compared first because the views are not null-terminated. Only trailing blanks
    // are forgiven, so "begin:vcard  " matches and " BEGIN:VCARD" does not.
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

// Cuts text into cards line by line, as it arrives: a file is read a piece at a time, so that its
// bytes are never all held beside the cards' texts.
class CardCutter {
  public:
    explicit CardCutter(const ABVCardLimits& limits) : limits_(limits) {}

    // Takes the whole lines at the start of text and answers how much of it they were; the rest
    // (a line whose end is not known yet) comes again with the next piece. The last piece is
    // taken whole. After a failure it takes nothing more.
    size_t cut(std::string_view text, bool last) {
        size_t position = 0;
        while (!failed_ && position < text.size()) {
            // A line ends at CR LF, LF, CR alone, or CR CR LF (as some phones write it: a CR LF
            // written through a second CR LF translation); read as two line ends, the last would
            // put an empty line between every line and cut folded values in two.
            size_t end = text.find_first_of("\r\n", position);
            size_t next = end;
            if (end == std::string_view::npos) {
                if (!last)
                    break;
                end = next = text.size();
            } else {
                if (!last && text[end] == '\r' && end + 2 >= text.size())
                    break;  // CR, CR LF or CR CR LF: the next piece tells
                next = end + 1;
                if (text[end] == '\r' && next + 1 < text.size() && text[next] == '\r' &&
                    text[next + 1] == '\n')
                    ++next;
                if (text[end] == '\r' && next < text.size() && text[next] == '\n')
                    ++next;
            }
            takeLine(text.substr(position, end - position));
            position = next;
        }
        return position;
    }

    bool failed() const { return failed_; }
    // The cards, or false with why.
    bool finish(std::vector<ABVCardText>& cards, std::string* error) {
        if (!failed_ && depth_ > 0)
            refuse("the card on line " + std::to_string(card_.line) + " has no END:VCARD");
        if (!failed_ && cards_.empty())
            refuse("not a vCard file: it holds no card");
        if (failed_) {
            fail(error, why_);
            return false;
        }
        cards = std::move(cards_);
        return true;
    }

  private:
    void refuse(std::string why) {
        failed_ = true;
        why_ = std::move(why);
    }

    void takeLine(std::string_view line) {
        ++lineNumber_;
        if (depth_ == 0) {
            if (isBlank(line))
                return;
            if (!lineIs(line, "BEGIN:VCARD")) {
                refuse(cards_.empty()
                           ? "not a vCard file: line " + std::to_string(lineNumber_) +
                                 " is not BEGIN:VCARD"
                           : "line " + std::to_string(lineNumber_) + " is outside any card");
                return;
            }
            if (cards_.size() == limits_.maxCards) {
                refuse("the file holds more than " + std::to_string(limits_.maxCards) + " cards");
                return;
            }
            card_ = ABVCardText{lineNumber_, {}, 0};
            depth_ = 1;
        } else if (lineIs(line, "BEGIN:VCARD")) {
            ++depth_;
            ++card_.nestedCards;
            return;
        } else if (lineIs(line, "END:VCARD")) {
            --depth_;
            if (depth_ > 0)
                return;
        } else if (depth_ > 1) {
            return;
        }
        card_.text.append(line);
        card_.text.append("\r\n");
        if (card_.text.size() > limits_.maxCardBytes) {
            refuse("the card on line " + std::to_string(card_.line) + " is larger than " +
                   sizeText(limits_.maxCardBytes));
            return;
        }
        if (depth_ == 0) {
            // Grown line by line, a card's text may have up to twice the room it needs; a file's
            // cards are all held through the import.
            if (card_.text.capacity() > card_.text.size() + card_.text.size() / 32)
                card_.text.shrink_to_fit();
            cards_.push_back(std::move(card_));
        }
    }

    const ABVCardLimits& limits_;
    std::vector<ABVCardText> cards_;
    ABVCardText card_;
    size_t depth_ = 0;  // 0 outside a card, 1 in one, more inside a card nested in it
    size_t lineNumber_ = 0;
    bool failed_ = false;
    std::string why_;
};

}  // namespace

bool ABVCardFile::initWithContentsOfFile(const std::filesystem::path& path, std::string* error,
                                         const ABVCardLimits& limits) {
    limits_ = limits;
    cards_.clear();
    // UTF-8 text (nearly every file) is cut as it is read; UTF-16, known by its first bytes, is
    // gathered whole and converted.
    CardCutter cutter(limits);
    std::string pending, whole;
    bool first = true, wide = false, binary = false;
    const auto take = [&](std::string_view piece) {
        if (first) {
            first = false;
            wide = piece.size() >= 2 && ((piece[0] == '\xff' && piece[1] == '\xfe') ||
                                         (piece[0] == '\xfe' && piece[1] == '\xff'));
            if (!wide && piece.substr(0, 3) == "\xef\xbb\xbf")
                piece.remove_prefix(3);
        }
        if (wide) {
            whole.append(piece);
            return;
        }
        // Binary data is told before anything else is wrong with the file, so the rest is still
        // looked through after the cutter has given up.
        if (binary || piece.find('\0') != std::string_view::npos) {
            binary = true;
            return;
        }
        if (cutter.failed())
            return;
        pending.append(piece);
        pending.erase(0, cutter.cut(pending, false));
    };
    int errorNumber = 0;
    switch (readRegularFileInPieces(path, limits.maxFileBytes, take, &errorNumber)) {
        case RegularFileRead::Read:
            if (wide)
                return initWithData(whole, error, limits);
            if (binary) {
                fail(error, "not a vCard file: it holds binary data");
                return false;
            }
            cutter.cut(pending, true);
            return cutter.finish(cards_, error);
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
    CardCutter cutter(limits);
    cutter.cut(text, true);
    return cutter.finish(cards_, error);
}
