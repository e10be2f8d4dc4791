/*
 * Reads the one contact out of a vCard text, and writes a contact back as a card that also carries
 * over old lines the mapper had no place for. ABVCardFile and ABVCardMapper do the parsing and
 * mapping; the code here works beside them on raw content lines, to find the UID, to learn which
 * properties a new card already has and to copy others verbatim. Nothing is remembered between
 * calls, so a caller that updates a card must hand its earlier text to ABStoredCardWrite.
 */
#include "Classes/ABStoredCard.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <set>
#include <vector>

#include "AddressBook/ABRecordInternal.h"

namespace {

// A content line with the lines folded into it, as it stands in the card (line end included).
struct RawLine {
    // A view into the text given to rawLines, so it must not be used once that text is changed or
    // gone; the name is a copy and may be kept.
    std::string_view text;
    std::string name;  // upper case, without group and parameters
};

std::vector<RawLine> rawLines(std::string_view card) {
    std::vector<RawLine> lines;
    size_t at = 0;
    while (at < card.size()) {
        size_t end = at;
        // A line goes on while the next physical line starts with a space or a tab (folding).
        for (;;) {
            // In "TEL:1\r\n 2\r\nUID:x" the first newline gives end 7, where a space stands, so
            // the search goes on and the line ends at 11, before "UID".
            const size_t nl = card.find('\n', end);
            end = nl == std::string_view::npos ? card.size() : nl + 1;
            if (end >= card.size() || (card[end] != ' ' && card[end] != '\t'))
                break;
        }
        const std::string_view text = card.substr(at, end - at);
        size_t nameEnd = text.find_first_of(";:\r\n");
        std::string_view name =
            text.substr(0, nameEnd == std::string_view::npos ? text.size() : nameEnd);
        if (const size_t dot = name.rfind('.'); dot != std::string_view::npos)
            name.remove_prefix(dot + 1);
        std::string upper(name);
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        lines.push_back({text, std::move(upper)});
        at = end;
    }
    return lines;
}

// Backslash escapes stay as they are, which matches ABStoredCardWrite putting the UID out without
// escaping it. A line with no colon outside quotes gives "".
std::string unfoldedValue(std::string_view line) {
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\r')
            continue;
        if (line[i] == '\n') {
            if (i + 1 < line.size() && (line[i + 1] == ' ' || line[i + 1] == '\t'))
                ++i;  // the folding space
            continue;
        }
        text += line[i];
    }
    // A quoted parameter may hold a colon: in UID;X="a:b":42 the value is 42, not b":42.
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == ':' && !quoted)
            return text.substr(i + 1);
    }
    return {};
}

// UTC in the basic form, such as 20240305T140709Z.
std::string revisionNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y%m%dT%H%M%SZ", &utc);
    return text.data();
}

// UID values are written as they are, so one with a line break could add properties.
std::string lineSafe(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != '\r' && c != '\n')
            out += c;
    }
    return out;
}

}  // namespace

ABVCardLimits ABStoredCardLimits() {
    ABVCardLimits limits;
    limits.maxCards = 1;
    limits.readLocalPhotos = false;
    return limits;
}

std::string ABStoredCardUID(std::string_view text) {
    for (const RawLine& line : rawLines(text)) {
        if (line.name == "UID")
            return unfoldedValue(line.text);
    }
    return {};
}

bool ABStoredCardRead(std::string_view text, ABPersonData& person, std::string* error) {
    ABVCardFile file;
    ABVCardLimits limits = ABStoredCardLimits();
    limits.maxCards = 2;  // so that a second card is seen and refused, not silently dropped
    if (!file.initWithData(text, error, limits))
        return false;
    // Two cards get this far and are refused here; a third already makes initWithData fail. The
    // person is untouched on either path.
    if (file.count() != 1) {
        if (error)
            *error = file.count() == 0 ? "holds no card" : "holds more than one card";
        return false;
    }
    ABVCardLeftOut leftOut;
    const ABRecordRef record = ABVCardMapper(limits).personFromCard(file.cards().front(), leftOut);
    person = record->data();
    // Must follow the assignment above, which replaces the whole person, uid included.
    person.uid = ABStoredCardUID(file.cards().front().text);
    return true;
}

std::string ABStoredCardWrite(const ABPersonData& person, std::string_view previous) {
    const auto record = std::make_shared<ABRecord>(person);
    std::string card = ABVCardMapper(ABStoredCardLimits()).cardFromPerson(record);
    // Names alone are collected, as the inserts into the card further down would invalidate views
    // of its lines.
    std::set<std::string> written;
    for (const RawLine& line : rawLines(card))
        written.insert(line.name);

    // What the previous card held that the record has no place for.
    std::string kept;
    // A previous text that does not parse as one card adds nothing, and the new card is still
    // written.
    if (!previous.empty()) {
        ABVCardFile file;
        ABVCardLeftOut leftOut;
        std::string ignored;
        if (file.initWithData(previous, &ignored, ABStoredCardLimits()) && file.count() == 1) {
            ABVCardMapper(ABStoredCardLimits()).personFromCard(file.cards().front(), leftOut);
            for (const RawLine& line : rawLines(file.cards().front().text)) {
                // A name the new card already has is not carried over, even if the mapper reported
                // it as left out.
                if (leftOut.count(line.name) && !written.count(line.name)) {
                    kept += line.text;
                    if (kept.back() != '\n')
                        kept += "\r\n";
                }
            }
        }
    }
    // The mapper may come to write these itself; a card holds each once.
    std::string extra;
    if (!written.count("UID") && !person.uid.empty())
        extra += "UID:" + lineSafe(person.uid) + "\r\n";
    if (!written.count("REV"))
        extra += "REV:" + revisionNow() + "\r\n";
    if (const size_t version = card.find("VERSION:"); version != std::string::npos) {
        const size_t lineEnd = card.find('\n', version);
        card.insert(lineEnd == std::string::npos ? card.size() : lineEnd + 1, extra);
    }
    if (!kept.empty()) {
        // Searching from the back finds the closing line even if a value holds the same words; the
        // kept lines go in just before it.
        const size_t end = card.rfind("END:VCARD");
        card.insert(end == std::string::npos ? card.size() : end, kept);
    }
    return card;
}

std::string ABStoredCardNewUID() {
    std::array<unsigned char, 16> bytes{};
    bool filled = false;
    if (const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC); fd >= 0) {
        filled = ::read(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(fd);
    }
    // A short read counts as a failure too, and then all 16 bytes are drawn again.
    if (!filled) {
        std::random_device device;
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(device());
    }
    // Sets the version and variant bits: 0xab becomes 0x4b here, and 0xff becomes 0xbf in byte 8.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    std::string uid;
    static const char* hex = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before these bytes give groups of 8-4-4-4-12 digits, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            uid += '-';
        uid += hex[bytes[i] >> 4];
        uid += hex[bytes[i] & 0xf];
    }
    return uid;
}
