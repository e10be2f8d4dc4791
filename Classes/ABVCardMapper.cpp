#include "Classes/ABVCardMapper.h"

#include <libebook-contacts/libebook-contacts.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "AddressBook/ABPersonUID.h"
#include "AddressBook/ABTypes.h"
#include "Classes/ABVCardCharset.h"
#include "Classes/ABVCardPicture.h"
#include "Classes/RegularFile.h"
#include "Foundation/MultiValue.h"
#include "Foundation/NSURL.h"

namespace {

// ---------------------------------------------------------------------------------------------
// glib ownership and texts

struct GFreeDeleter {
    // Memory that glib allocates has to go back through g_free, not through delete.
    void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;
// A card is a reference-counted object, so giving it up means dropping a reference.
struct GObjectDeleter {
    void operator()(gpointer p) const { g_object_unref(p); }
};
using EVCardPtr = std::unique_ptr<EVCard, GObjectDeleter>;

// The library reports odd input (a stray backslash, a card without END) as warnings on standard
// error. Odd input is normal for an importer, and what matters reaches the user through the
// left-out counts, so these warnings are kept quiet; its critical messages still show.
void quietLibraryWarnings() {
    // Handlers are installed for the whole process and add up, so this must happen only once
    // however many cards are handled. Both reading and writing call this before they touch the
    // library.
    static std::once_flag once;
    std::call_once(once, [] {
        g_log_set_handler(
            "libebook-contacts",
            static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                        G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG),
            [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    });
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because the views are not null-terminated and the comparison is
    // told how far to read. Only ASCII letters are folded.
    return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool startsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// Changes ASCII letters only, so the bytes of UTF-8 characters stay whole and the result does not
// depend on the locale. Property names and types go through this and can then be compared exactly.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = g_ascii_toupper(c);
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = g_ascii_tolower(c);
    return out;
}

// The result is a view into the argument, so the text behind it must outlive the result. A text of
// blanks alone gives an empty view.
std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Text that is certainly UTF-8: a value decoded from quoted-printable or converted from a
// declared character set may not be, and the rest of the system takes texts as UTF-8.
std::string validText(const char* bytes, size_t length) {
    if (g_utf8_validate(bytes, static_cast<gssize>(length), nullptr))
        return std::string(bytes, length);
    // Invalid bytes are replaced by the Unicode replacement character, so a damaged value still
    // arrives with its readable part.
    GCharPtr valid(g_utf8_make_valid(bytes, static_cast<gssize>(length)));
    return valid.get();
}

int hexValue(char c) {
    // The -1 lets a caller tell a character that is no hex digit from the digit 0.
    return g_ascii_isxdigit(c) ? g_ascii_xdigit_value(c) : -1;
}

// Each mark followed by two hex digits as the byte they name: "%41" in a URI, "=41" in
// quoted-printable text.
std::string hexEscapesDecoded(std::string_view text, char mark) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == mark && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Days: a date without time is kept at 12:00 UTC of its day.

constexpr double kSecondsPerDay = 86400;
// Noon leaves twelve hours on either side, so a moderate shift between time zones does not move
// the date to another day.
constexpr double kNoon = 43200;

// "1985-04-12", "19850412", either with a time after it (which a birthday or an anniversary
// does not need and is not kept). A date without a year ("--0412") has no place in a record.
std::optional<NSDate> parseDay(std::string_view text) {
    text = trimmed(text);
    // The time is cut off together with its zone, so "1985-04-12T23:20:50Z" stays 12 April
    // whatever zone it names.
    const size_t timeMark = text.find_first_of("Tt");
    if (timeMark != std::string_view::npos)
        text = text.substr(0, timeMark);
    std::string digits;
    // Only the two full forms pass, told apart by length and by the dashes at 4 and 7. "--0412"
    // has 6 characters and "1985-04" has 7, so both are refused.
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        digits = std::string(text.substr(0, 4)) + std::string(text.substr(5, 2)) +
                 std::string(text.substr(8, 2));
    } else if (text.size() == 8) {
        digits = std::string(text);
    } else {
        return std::nullopt;
    }
    // This must come before the conversions below, since std::stoi throws on text that is no
    // number.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return g_ascii_isdigit(c); }))
        return std::nullopt;
    const int year = std::stoi(digits.substr(0, 4));
    const auto month = static_cast<unsigned>(std::stoi(digits.substr(4, 2)));
    const auto day = static_cast<unsigned>(std::stoi(digits.substr(6, 2)));
    const std::chrono::year_month_day civil{std::chrono::year{year}, std::chrono::month{month},
                                            std::chrono::day{day}};
    // ok() refuses days that the calendar does not have, such as 30 February or month 13. The year
    // 0 is turned away separately, because the calendar type would accept it.
    if (year < 1 || !civil.ok())
        return std::nullopt;
    const auto days = std::chrono::sys_days{civil}.time_since_epoch().count();
    // 12 April 1985 is day 5580 after 1 January 1970, so it is stored as 5580 * 86400 + 43200 =
    // 482155200 seconds.
    return NSDate::fromUnixTime(static_cast<double>(days) * kSecondsPerDay + kNoon);
}

// The day of a stored date, as "YYYY-MM-DD": its day in UTC, the day whose noon it is nearest.
std::optional<std::string> dayText(const NSDate& date) {
    const double unix = date.unixTime();
    // Past the years 1 and 9999 either way (about 9,500 years from 1970), and well inside the
    // years a calendar date can hold.
    if (!std::isfinite(unix) || std::fabs(unix) > 3e11)
        return std::nullopt;
    // Rounding down matters before 1970: noon of 31 December 1969 is -43200 seconds, or -0.5 days,
    // which must become day -1. Cutting off the fraction would give day 0, 1 January 1970.
    const auto days = static_cast<int64_t>(std::floor(unix / kSecondsPerDay));
    const std::chrono::year_month_day civil{std::chrono::sys_days{std::chrono::days{days}}};
    const int y = static_cast<int>(civil.year());
    // parseDay reads exactly four digits for the year, so a year outside 1 to 9999 could not be
    // read back.
    if (y < 1 || y > 9999)
        return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", y, static_cast<unsigned>(civil.month()),
                  static_cast<unsigned>(civil.day()));
    return std::string(text);
}

// ---------------------------------------------------------------------------------------------
// Labels

// The labels that TYPE parameters name, one list per kind of property; any other label is
// written as a grouped X-ABLabel.
struct TypedLabel {
    // One label of the platform and the TYPE words that stand for it in a card.
    std::string_view label;
    std::array<const char*, 3> types;  // null-terminated early
};
// What is written here must lead labelOf back to the same label. VOICE plays no part there, the
// two fax rows are told apart by HOME and WORK, and the main number is found through PREF when no
// other type decides.
const TypedLabel kPhoneLabels[] = {
    {kABPersonPhoneMobileLabel, {"CELL", "VOICE", nullptr}},
    {kABPersonPhoneMainLabel, {"PREF", "VOICE", nullptr}},
    {kABPersonPhonePagerLabel, {"PAGER", nullptr, nullptr}},
    {kABWorkLabel, {"WORK", "VOICE", nullptr}},
    {kABPersonPhoneWorkFAXLabel, {"WORK", "FAX", nullptr}},
    {kABHomeLabel, {"HOME", "VOICE", nullptr}},
    {kABPersonPhoneHomeFAXLabel, {"HOME", "FAX", nullptr}},
    {kABOtherLabel, {"OTHER", "VOICE", nullptr}},
};
// INTERNET only marks the kind of address and is ignored when labels are read. An address without
// a label is written with INTERNET alone.
const TypedLabel kEmailLabels[] = {
    {kABWorkLabel, {"INTERNET", "WORK", nullptr}},
    {kABHomeLabel, {"INTERNET", "HOME", nullptr}},
    {kABOtherLabel, {"INTERNET", "OTHER", nullptr}},
};
// Shared by postal addresses, URLs and instant messaging entries.
const TypedLabel kPlaceLabels[] = {
    {kABWorkLabel, {"WORK", nullptr, nullptr}},
    {kABHomeLabel, {"HOME", nullptr, nullptr}},
    {kABOtherLabel, {"OTHER", nullptr, nullptr}},
};

// Phone numbers have types that mean nothing for other properties, such as CELL, FAX and PAGER, so
// labelOf tests them only for the kind Phone.
enum class LabelKind { Phone, Generic };

// Related names of vCard 4.0 (RELATED;TYPE=...) that the platform has a label for.
const std::pair<std::string_view, std::string_view> kRelationLabels[] = {
    {"SPOUSE", kABPersonSpouseLabel},      {"CHILD", kABPersonChildLabel},
    {"PARENT", kABPersonParentLabel},      {"FRIEND", kABPersonFriendLabel},
    {"SWEETHEART", kABPersonPartnerLabel},
};

// Instant messaging: the older one-property-per-service style, the URI scheme of IMPP and the
// platform's service name.
struct ImService {
    // Empty in rows that exist only for their URI scheme; readProperty skips those rows when it
    // looks for a property.
    std::string_view property;
    std::string_view scheme;
    std::string_view service;
};
// The order matters, since writing takes the first row with the service's name. Skype is therefore
// written with the scheme "skype" although "callto" is read as well, and Jabber with "xmpp" and
// not "jabber". New spellings that are only to be read belong below the row that should be
// written.
const ImService kImServices[] = {
    {"X-AIM", "aim", kABPersonInstantMessageServiceAIM},
    {"X-JABBER", "xmpp", kABPersonInstantMessageServiceJabber},
    {"X-MSN", "msnim", kABPersonInstantMessageServiceMSN},
    {"X-YAHOO", "ymsgr", kABPersonInstantMessageServiceYahoo},
    {"X-ICQ", "icq", kABPersonInstantMessageServiceICQ},
    {"X-SKYPE", "skype", "Skype"},
    {"X-GADUGADU", "gg", "GaduGadu"},
    {"X-GOOGLE-TALK", "gtalk", "GoogleTalk"},
    {"X-QQ", "qq", "QQ"},
    // Other spellings seen in exports, after the ones written here.
    {"X-SKYPE-USERNAME", "callto", "Skype"},
    {"X-GTALK", "googletalk", "GoogleTalk"},
    {"", "jabber", kABPersonInstantMessageServiceJabber},
    {"", "msn", kABPersonInstantMessageServiceMSN},
    {"", "yahoo", kABPersonInstantMessageServiceYahoo},
};
// The IMPP scheme of a service that has none of its own.
constexpr std::string_view kUnknownImScheme = "x-apple";

// Properties that describe the file rather than the person, and those read with the property of
// their group. Everything else a card holds is either read or counted as left out: REV (the time
// another program last changed its copy, which is not this contact's), the sort and file-as
// names of other address books and their own identifiers among them.
const std::string_view kBookkeeping[] = {"VERSION", "PRODID", "X-ABLABEL", "X-ABADR"};

// ---------------------------------------------------------------------------------------------
// Before the library reads a card

// The end of a content line's name and parameters: the first ':' outside double quotes.
size_t headerEnd(std::string_view line) {
    // In TEL;X="a:b":123 the colon at index 8 is inside quotes, so the result is 11. A quote that
    // is never closed hides the colons after it, the result is npos, and prepareCard drops the
    // line.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return i;
    }
    return std::string_view::npos;
}

std::vector<std::string_view> headerParts(std::string_view header) {
    std::vector<std::string_view> parts;
    bool quoted = false;
    size_t start = 0;
    // The loop takes one step past the last character so that the final part is stored too.
    // TEL;TYPE="a;b";PREF gives three parts, and an empty header gives one empty part.
    for (size_t i = 0; i <= header.size(); ++i) {
        if (i < header.size() && header[i] == '"') {
            quoted = !quoted;
        } else if (i == header.size() || (header[i] == ';' && !quoted)) {
            parts.push_back(header.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

std::string_view unquoted(std::string_view value) {
    value = trimmed(value);
    // One pair of quotes is removed, and only when both are there; a single quote character stays.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

// A backslash before a mark that vCard does not escape (some exporters write \", \' and Google
// "https\://") stands for that mark: the library would keep the backslash, and the next export
// would double it. The escapes of vCard ("\\", "\;", "\,", "\n", "\N") and the "\r" that the
// library also reads are left for it, an escaped backslash stepped over whole. A backslash
// before another letter or digit is no escape anyone writes but a backslash of the text (a
// Windows path in a note, "C:\Users"), kept as the library keeps it.
std::string withUnknownEscapesRead(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            if (std::string_view("\\;,nNrR").find(next) != std::string_view::npos ||
                g_ascii_isalnum(next))
                out += '\\';
            out += next;
        } else {
            out += value[i];
        }
    }
    return out;
}

bool isWord(std::string_view text) {
    // An empty text is refused explicitly, because std::all_of is true for an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return g_ascii_isalnum(c) || c == '-' || c == '_';
    });
}

bool isPropertyName(std::string_view name) {
    // Allows one group in front of the name, as in "item1.TEL". Both sides must be words, so
    // ".TEL" fails on its empty group and "a.b.TEL" on its second dot.
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos)
        return isWord(name);
    return isWord(name.substr(0, dot)) && isWord(name.substr(dot + 1));
}

// The parts of a content line's header that decide how its value is read.
struct LineHeader {
    size_t colon = std::string_view::npos;  // npos: no header at all
    std::vector<std::string_view> parts;    // the name first, then the parameters
    bool quotedPrintable = false, base64 = false;
    std::string charset;
    size_t charsetPart = std::string_view::npos;

    bool isProperty() const {
        return colon != std::string_view::npos && isPropertyName(parts.empty() ? "" : parts[0]);
    }
    bool is(std::string_view name) const { return !parts.empty() && equalsNoCase(parts[0], name); }
};

LineHeader headerOf(std::string_view line) {
    LineHeader h;
    h.colon = headerEnd(line);
    if (h.colon == std::string_view::npos)
        return h;
    h.parts = headerParts(line.substr(0, h.colon));
    for (size_t p = 1; p < h.parts.size(); ++p) {
        const std::string_view part = trimmed(h.parts[p]);
        const size_t equals = part.find('=');
        const std::string_view value =
            unquoted(equals == std::string_view::npos ? part : part.substr(equals + 1));
        const std::string_view name =
            equals == std::string_view::npos ? std::string_view() : trimmed(part.substr(0, equals));
        const bool encoding = name.empty() || equalsNoCase(name, "ENCODING");
        if (encoding && equalsNoCase(value, "QUOTED-PRINTABLE"))
            h.quotedPrintable = true;
        if (encoding && (equalsNoCase(value, "BASE64") || equalsNoCase(value, "b")))
            h.base64 = true;
        if (equalsNoCase(name, "CHARSET")) {
            h.charset = std::string(value);
            h.charsetPart = p;
        }
    }
    return h;
}

bool hasEightBit(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool isUtf8(std::string_view text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// The 8-bit text of a value that declares no character set and is not UTF-8, as it would be read;
// empty for any other value.
std::string undeclaredEightBit(std::string_view line, const LineHeader& h) {
    if (!h.isProperty() || h.base64 || !h.charset.empty())
        return {};
    const std::string_view value = line.substr(h.colon + 1);
    if (!hasEightBit(value) && !h.quotedPrintable)
        return {};
    std::string bytes = h.quotedPrintable ? hexEscapesDecoded(value, '=') : std::string(value);
    if (!hasEightBit(bytes) || isUtf8(bytes))
        return {};
    return bytes;
}

// A card made ready for the library, and what was found on the way.
struct PreparedCard {
    std::string text;
    size_t unreadableLines = 0;
    std::string guessedCharset;
};

// The content lines of a card, each whole: long lines come unfolded (a line break followed by a
// blank joins the lines, the blank dropped, as the library does); a quoted-printable value of
// vCard 2.1 broken with soft line breaks ("=" at the end of a line) is joined back; and a line
// without a colon after a property is read as vCard 2.1 writers mean it, as the next line of
// that property's value (a multi-line address or note; Base64 text written without the blank in
// front). Empty lines are no part of any value. A line without a colon where no value goes on
// (right after BEGIN:VCARD) is counted as unreadable.
std::vector<std::string> contentLines(const std::string& text, size_t& unreadable) {
    // First the physical lines with their folds, each with the header it starts with; a line
    // without a colon goes on in the encoding of the line before it.
    struct Unit {
        std::string text;
        bool hasHeader = false, quotedPrintable = false, base64 = false;
    };
    std::vector<Unit> units;
    const auto readHeader = [](Unit& unit) {
        const LineHeader h = headerOf(unit.text);
        unit.hasHeader = h.colon != std::string_view::npos;
        if (unit.hasHeader) {
            unit.quotedPrintable = h.quotedPrintable;
            unit.base64 = h.base64;
        }
    };
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view raw(text.data() + start, end - start);
        start = end + 2;
        if (!units.empty()) {
            Unit& last = units.back();
            if (last.quotedPrintable && !last.text.empty() && last.text.back() == '=') {
                last.text.pop_back();
                last.text.append(raw);
                continue;
            }
            if (!raw.empty() && (raw[0] == ' ' || raw[0] == '\t')) {
                last.text.append(raw.substr(1));
                // A header folded before its colon is known only now.
                if (!last.hasHeader)
                    readHeader(last);
                continue;
            }
        }
        if (raw.empty())
            continue;
        Unit unit{std::string(raw)};
        readHeader(unit);
        if (!unit.hasHeader && !units.empty()) {
            unit.quotedPrintable = units.back().quotedPrintable;
            unit.base64 = units.back().base64;
        }
        units.push_back(std::move(unit));
    }

    std::vector<std::string> lines;
    // Whether the last line is a property whose value may go on, and in which encoding.
    bool continues = false, base64 = false, quotedPrintable = false;
    for (Unit& unit : units) {
        if (unit.hasHeader) {
            lines.push_back(std::move(unit.text));
            const LineHeader h = headerOf(lines.back());
            continues = h.isProperty() && !h.is("BEGIN") && !h.is("END") && !h.is("VERSION");
            base64 = h.base64;
            quotedPrintable = h.quotedPrintable;
            continue;
        }
        if (!continues) {
            ++unreadable;
            continue;
        }
        std::string& line = lines.back();
        if (base64) {
            line.append(trimmed(unit.text));
        } else if (quotedPrintable) {
            if (line.size() < 6 || !equalsNoCase(line.substr(line.size() - 6), "=0D=0A"))
                line.append("=0D=0A");
            line.append(unit.text);
        } else {
            line.append("\\n").append(unit.text);
        }
    }
    return lines;
}

// The lines of a card as the library reads them, put in a form it reads well (see contentLines).
// Then: an 8-bit value in a declared character set other than UTF-8 (not quoted-printable, which
// the library converts itself) is converted to UTF-8 and the CHARSET parameter dropped; 8-bit
// text that declares no set and is not UTF-8 is read in the set ABVCardGuessCharset finds for
// all such text of the card together; an unknown escape is read as its character; a line that
// is no property is dropped and counted (the library would drop it too, and loses memory on some
// of them).
PreparedCard prepareCard(const std::string& text) {
    PreparedCard prepared;
    const std::vector<std::string> lines = contentLines(text, prepared.unreadableLines);
    // Each line's header read once for the two passes below (it points into the line).
    std::vector<LineHeader> headers;
    headers.reserve(lines.size());
    for (const std::string& line : lines)
        headers.push_back(headerOf(line));

    std::string sample;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string bytes = undeclaredEightBit(lines[i], headers[i]);
        if (!bytes.empty() && sample.size() < (size_t{1} << 16))
            sample.append(bytes).append("\n");
    }
    if (!sample.empty())
        prepared.guessedCharset = ABVCardGuessCharset(sample);

    std::string& out = prepared.text;
    out.reserve(text.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const LineHeader& h = headers[i];
        if (!h.isProperty()) {
            ++prepared.unreadableLines;
            continue;
        }
        const bool undeclared = !undeclaredEightBit(line, h).empty();
        const std::string_view header = std::string_view(line).substr(0, h.colon);
        std::string_view value = std::string_view(line).substr(h.colon + 1);
        if (h.quotedPrintable) {
            out.append(header);
            if (undeclared)
                out.append(";CHARSET=").append(prepared.guessedCharset);
            out.append(":").append(value).append("\r\n");
            continue;
        }
        std::string charset = h.charset;
        if (undeclared)
            charset = prepared.guessedCharset;
        std::string converted;
        bool isConverted = false;
        if (!charset.empty() && !equalsNoCase(charset, "UTF-8") && hasEightBit(value)) {
            isConverted = ABVCardConvertToUtf8(value, charset, converted);
            // Windows-1252 leaves five bytes undefined; Latin-1 takes every byte.
            if (!isConverted && undeclared)
                isConverted = ABVCardConvertToUtf8(value, "ISO-8859-1", converted);
        }
        if (isConverted) {
            for (size_t p = 0; p < h.parts.size(); ++p) {
                if (p == h.charsetPart)
                    continue;
                if (p > 0)
                    out += ';';
                out.append(h.parts[p]);
            }
            value = converted;
        } else {
            // Also an unknown or wrong character set: the library makes what it can of the bytes.
            out.append(header);
        }
        out += ':';
        out.append(h.base64 ? std::string(value) : withUnknownEscapesRead(value));
        out.append("\r\n");
    }
    return prepared;
}

// ---------------------------------------------------------------------------------------------
// Reading a card

// A file: URI longer than this is no path on this machine (PATH_MAX); it is not offered.
constexpr size_t kMaxLocalPictureUri = 4096 * 3 + 16;

struct CardProperty {
    // Owned by the parsed card, so a CardProperty must not outlive it; read keeps both in the same
    // scope.
    EVCardAttribute* attribute;
    std::string name;   // upper case
    std::string group;  // lower case, empty for none
};

// Line breaks as the platform keeps them: a line feed alone, also where a card (or the
// quoted-printable "=0D=0A" of vCard 2.1) has CR LF or a lone CR.
std::string withLineFeeds(std::string text) {
    // Works in place, which is possible because the writing position never gets ahead of the
    // reading position. "a\r\nb\rc" becomes "a\nb\nc".
    size_t out = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            text[out++] = '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            text[out++] = text[i];
        }
    }
    text.resize(out);
    return text;
}

std::vector<std::string> valuesOf(EVCardAttribute* attribute) {
    std::vector<std::string> values;
    // The list belongs to the attribute and must not be freed here. Each value is made valid UTF-8
    // before its line breaks are changed.
    for (GList* v = e_vcard_attribute_get_values(attribute); v; v = v->next) {
        const char* text = static_cast<const char*>(v->data);
        values.push_back(withLineFeeds(validText(text, std::strlen(text))));
    }
    return values;
}

// A property with one text value. The library splits every value at unescaped ";", which in a
// note or a URL is part of the text, so the parts are joined back.
std::string textOf(EVCardAttribute* attribute) {
    std::string text;
    // A flag marks the first part, not an empty text, so that a value starting with ";" keeps that
    // semicolon.
    bool first = true;
    for (const std::string& part : valuesOf(attribute)) {
        if (!first)
            text += ';';
        text += part;
        first = false;
    }
    return text;
}

// The values of a parameter, each comma-separated list taken apart ("TYPE=work,voice" and the
// quoted "TYPE=\"work,voice\"" of vCard 4.0 alike).
std::vector<std::string> parameterValues(EVCardAttribute* attribute, const char* name) {
    std::vector<std::string> values;
    for (GList* v = e_vcard_attribute_get_param(attribute, name); v; v = v->next) {
        const std::string_view all = static_cast<const char*>(v->data);
        size_t start = 0;
        // With no comma left, comma becomes the size and start goes one past it, which ends the
        // loop. Empty items are dropped, so "home,,pref" gives two values.
        while (start <= all.size()) {
            size_t comma = all.find(',', start);
            if (comma == std::string_view::npos)
                comma = all.size();
            const std::string_view one = unquoted(all.substr(start, comma - start));
            if (!one.empty())
                values.emplace_back(one);
            start = comma + 1;
        }
    }
    return values;
}

class CardReader {
  public:
    CardReader(const ABVCardLimits& limits, ABVCardLeftOut& leftOut, ABVCardNotes& notes)
        : limits_(limits), leftOut_(leftOut), notes_(notes) {}

    ABRecordRef read(const ABVCardText& card);

  private:
    // A name seen for the first time starts at zero in the map, so no entry has to be prepared.
    void leaveOut(const std::string& name) { ++leftOut_[name]; }
    void setSingle(ABPropertyID property, const Value& value, const std::string& name);
    // An empty text is neither stored nor counted, and it leaves the property's place free for a
    // later field that has a value.
    void setText(ABPropertyID property, const std::string& text, const std::string& name) {
        if (!text.empty())
            setSingle(property, text, name);
    }
    // Entries are only collected here. A record takes a multi-value as a whole, so read builds
    // each list once after the last property.
    void addEntry(ABPropertyID property, Value value, std::optional<std::string> label) {
        entries_[property].emplace_back(std::move(label), std::move(value));
    }
    std::optional<std::string> labelOf(const CardProperty& p, LabelKind kind) const;
    std::set<std::string> typesOf(EVCardAttribute* attribute) const;

    void readName(const CardProperty& p);
    void readOrganization(const CardProperty& p);
    void readAddress(const CardProperty& p);
    void readImpp(const CardProperty& p);
    void readPhoto(const CardProperty& p);
    bool readProperty(const CardProperty& p);

    const ABVCardLimits& limits_;
    ABVCardLeftOut& leftOut_;
    ABVCardNotes& notes_;
    ABRecordRef person_;
    std::bitset<kABPersonPropertyCount> set_;
    bool nameRead_ = false, organizationRead_ = false, photoRead_ = false, uidRead_ = false;
    std::string appleUid_;
    // Kept aside because N or ORG may follow later in the card, and both decide whether this name
    // is needed.
    std::string fullName_;
    // Keyed by the group name in lower case and filled before any property is read, since labelOf
    // and readAddress look things up here.
    std::map<std::string, std::string> groupLabels_, groupCountryCodes_;
    // Within a property the entries keep the order they have in the card.
    std::map<ABPropertyID, std::vector<std::pair<std::optional<std::string>, Value>>> entries_;
};

void CardReader::setSingle(ABPropertyID property, const Value& value, const std::string& name) {
    if (set_.test(static_cast<size_t>(property))) {
        leaveOut(name);  // a second birthday, title or note has no place of its own
        return;
    }
    CFErrorRef error;
    // A refused value leaves the bit unset, so a later field of the same kind can still fill the
    // place.
    if (!ABRecordSetValue(person_, property, value, &error)) {
        leaveOut(name);
        return;
    }
    set_.set(static_cast<size_t>(property));
}

std::set<std::string> CardReader::typesOf(EVCardAttribute* attribute) const {
    std::set<std::string> types;
    // Types come in either letter case, so they are stored in upper case and the tests can compare
    // them exactly.
    for (const std::string& t : parameterValues(attribute, EVC_TYPE))
        types.insert(upper(t));
    // vCard 4.0 marks the preferred entry with its own parameter.
    if (e_vcard_attribute_get_param(attribute, "PREF"))
        types.insert("PREF");
    return types;
}

std::optional<std::string> CardReader::labelOf(const CardProperty& p, LabelKind kind) const {
    // A label given through the group wins over the TYPE parameters, because it carries the user's
    // own wording. An empty one counts as missing and the types decide.
    if (!p.group.empty()) {
        const auto label = groupLabels_.find(p.group);
        if (label != groupLabels_.end() && !label->second.empty())
            return label->second;
    }
    const std::set<std::string> types = typesOf(p.attribute);
    const auto has = [&](const char* type) { return types.count(type) > 0; };
    std::string_view label;
    // The order settles numbers with several types. FAX comes before WORK and HOME, so "HOME,FAX"
    // is a home fax, while FAX alone or together with both is a work fax. PREF comes last because
    // it often just marks the favourite: "WORK,PREF" stays a work number.
    if (kind == LabelKind::Phone) {
        if (has("CELL"))
            label = kABPersonPhoneMobileLabel;
        else if (has("FAX"))
            label = has("HOME") && !has("WORK") ? kABPersonPhoneHomeFAXLabel
                                                : kABPersonPhoneWorkFAXLabel;
        else if (has("PAGER"))
            label = kABPersonPhonePagerLabel;
        else if (has("MAIN"))
            label = kABPersonPhoneMainLabel;
        else if (has("WORK"))
            label = kABWorkLabel;
        else if (has("HOME"))
            label = kABHomeLabel;
        else if (has("OTHER"))
            label = kABOtherLabel;
        else if (has("PREF"))
            label = kABPersonPhoneMainLabel;
    } else {
        // WORK wins when HOME is there too. PREF alone gives no label, as there is no main entry
        // outside phone numbers.
        if (has("WORK"))
            label = kABWorkLabel;
        else if (has("HOME"))
            label = kABHomeLabel;
        else if (has("OTHER"))
            label = kABOtherLabel;
    }
    // No label at all is passed on as absent and not as an empty text; the two are different
    // values for the record.
    if (label.empty())
        return std::nullopt;
    return std::string(label);
}

void CardReader::readName(const CardProperty& p) {
    if (nameRead_) {
        leaveOut(p.name);
        return;
    }
    // Set before the values are looked at, so the first N counts even when it is empty, and parts
    // of two names are never mixed.
    nameRead_ = true;
    // The order of the parts in an N value: family, given, middle, prefix, suffix. cardFromPerson
    // writes them in the same order, so the two must change together.
    static const ABPropertyID kParts[] = {kABPersonLastNameProperty, kABPersonFirstNameProperty,
                                          kABPersonMiddleNameProperty, kABPersonPrefixProperty,
                                          kABPersonSuffixProperty};
    const std::vector<std::string> values = valuesOf(p.attribute);
    // Bounded on both sides: "N:Doe;Jane" fills two properties, and values past the fifth are
    // ignored.
    for (size_t i = 0; i < std::size(kParts) && i < values.size(); ++i)
        setText(kParts[i], values[i], p.name);
}

void CardReader::readOrganization(const CardProperty& p) {
    const std::vector<std::string> values = valuesOf(p.attribute);
    std::string organization = values.empty() ? std::string() : values[0];
    std::string department;
    // The platform has one department, so further units are joined: "Firm;Sales;;North" gives the
    // organization "Firm" and the department "Sales, North".
    for (size_t i = 1; i < values.size(); ++i) {
        if (values[i].empty())
            continue;
        if (!department.empty())
            department += ", ";
        department += values[i];
    }
    // An ORG without content returns before the flag is set, so it does not take the place of a
    // real one that follows.
    if (organization.empty() && department.empty())
        return;
    // The flag covers organization and department as a pair. With the set bits alone, a second ORG
    // could add its department to the organization of the first.
    if (organizationRead_) {
        leaveOut(p.name);
        return;
    }
    organizationRead_ = true;
    setText(kABPersonOrganizationProperty, organization, p.name);
    setText(kABPersonDepartmentProperty, department, p.name);
}

void CardReader::readAddress(const CardProperty& p) {
    // post office box; extended address; street; locality; region; postal code; country
    const std::vector<std::string> v = valuesOf(p.attribute);
    // Cards often leave out trailing fields, so a missing part reads as empty.
    const auto part = [&](size_t i) { return i < v.size() ? v[i] : std::string(); };
    Value::Dictionary address;
    // With box "Box 5", extended address "Floor 2" and street "1 Main St" the text becomes three
    // lines: the street, the floor, the box.
    std::string street;
    // The platform keeps one street text; the extended address and the box are further lines.
    for (const std::string& line : {part(2), part(1), part(0)}) {
        if (line.empty())
            continue;
        if (!street.empty())
            street += '\n';
        street += line;
    }
    // Only keys with a text are stored, which lets the test further down recognise an address
    // without any content.
    const auto put = [&](std::string_view key, const std::string& text) {
        if (!text.empty())
            address.emplace(std::string(key), Value(text));
    };
    put(kABPersonAddressStreetKey, street);
    put(kABPersonAddressCityKey, part(3));
    put(kABPersonAddressStateKey, part(4));
    put(kABPersonAddressZIPKey, part(5));
    put(kABPersonAddressCountryKey, part(6));
    // The country code stands in a separate X-ABADR line that shares the group with this address.
    if (!p.group.empty()) {
        const auto code = groupCountryCodes_.find(p.group);
        if (code != groupCountryCodes_.end())
            put(kABPersonAddressCountryCodeKey, code->second);
    }
    if (address.empty())
        return;
    addEntry(kABPersonAddressProperty, Value(std::move(address)), labelOf(p, LabelKind::Generic));
}

void CardReader::readImpp(const CardProperty& p) {
    const std::string value = textOf(p.attribute);
    std::string service;
    const std::vector<std::string> declared = parameterValues(p.attribute, "X-SERVICE-TYPE");
    if (!declared.empty())
        service = declared.front();
    std::string username = value;
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
    size_t colon = value.find(':');
    const bool hasScheme =
        colon != std::string::npos && colon > 0 && g_ascii_isalpha(value[0]) &&
        std::all_of(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(colon),
                    [](char c) { return g_ascii_isalnum(c) || c == '+' || c == '-' || c == '.'; });
    if (hasScheme) {
        const std::string_view scheme(value.data(), colon);
        username = hexEscapesDecoded(std::string_view(value).substr(colon + 1), '%');
        if (service.empty() && !equalsNoCase(scheme, kUnknownImScheme)) {
            service = lower(scheme);
            for (const ImService& s : kImServices) {
                if (equalsNoCase(s.scheme, scheme)) {
                    service = std::string(s.service);
                    break;
                }
            }
        }
    }
    if (username.empty())
        return;
    Value::Dictionary im;
    if (!service.empty())
        im.emplace(std::string(kABPersonInstantMessageServiceKey), Value(service));
    im.emplace(std::string(kABPersonInstantMessageUsernameKey), Value(username));
    addEntry(kABPersonInstantMessageProperty, Value(std::move(im)), labelOf(p, LabelKind::Generic));
}

}  // namespace

std::optional<NSData> ABVCardReadLocalPicture(std::string_view uri, const ABVCardLimits& limits) {
    if (!startsNoCase(uri, "file:"))
        return std::nullopt;
    // file:///path, file://localhost/path or file:/path; nothing on another host.
    std::string_view rest = uri.substr(5);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !equalsNoCase(host, "localhost"))
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    const std::string path = hexEscapesDecoded(rest, '%');
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    // Only a regular file is read, never a FIFO or a device, and never more than a picture may
    // hold.
    std::vector<uint8_t> bytes;
    int ignored = 0;
    if (readRegularFile(path, limits.maxPhotoBytes, bytes, &ignored) != RegularFileRead::Read)
        return std::nullopt;
    NSData picture(std::move(bytes));
    if (ABCheckPicture(picture.stringView()) == ABPictureCheck::Truncated)
        return std::nullopt;
    return picture;
}

namespace {

void CardReader::readPhoto(const CardProperty& p) {
    if (photoRead_) {
        leaveOut(p.name);
        return;
    }
    // Base64 takes 4 characters for 3 bytes; a value longer than a picture may be is not decoded.
    const size_t maxEncoded = limits_.maxPhotoBytes / 3 * 4 + 8;
    std::optional<NSData> bytes;
    const std::vector<std::string> encoding = parameterValues(p.attribute, EVC_ENCODING);
    if (!encoding.empty() &&
        (equalsNoCase(encoding[0], "b") || equalsNoCase(encoding[0], "BASE64"))) {
        GList* values = e_vcard_attribute_get_values(p.attribute);
        if (values && std::strlen(static_cast<const char*>(values->data)) <= maxEncoded * 2) {
            GList* decoded = e_vcard_attribute_get_values_decoded(p.attribute);
            if (decoded) {
                const auto* data = static_cast<const GString*>(decoded->data);
                bytes = NSData(data->str, data->len);
            }
        }
    } else {
        const std::string value(trimmed(textOf(p.attribute)));
        if (startsNoCase(value, "data:")) {
            const size_t comma = value.find(',');
            if (comma != std::string::npos) {
                const std::string_view meta = std::string_view(value).substr(5, comma - 5);
                const std::string_view payload = std::string_view(value).substr(comma + 1);
                if (meta.size() >= 7 && equalsNoCase(meta.substr(meta.size() - 7), ";base64")) {
                    if (payload.size() <= maxEncoded) {
                        gsize length = 0;
                        const std::string text(payload);
                        std::unique_ptr<guchar, GFreeDeleter> data(
                            g_base64_decode(text.c_str(), &length));
                        bytes = NSData(data.get(), length);
                    }
                } else if (payload.size() <= limits_.maxPhotoBytes * 3) {
                    bytes = NSData::fromString(hexEscapesDecoded(payload, '%'));
                }
            }
        } else if (startsNoCase(value, "file:")) {
            if (limits_.readLocalPhotos)
                bytes = ABVCardReadLocalPicture(value, limits_);
            else if (value.size() <= kMaxLocalPictureUri)
                notes_.localPictures.push_back(value);
        }
    }
    if (!bytes || bytes->empty() || bytes->length() > limits_.maxPhotoBytes) {
        leaveOut(p.name);
        return;
    }
    // A picture cut short (a lost line of its Base64 text) would be kept broken for good.
    if (ABCheckPicture(bytes->stringView()) == ABPictureCheck::Truncated) {
        notes_.pictureCutShort = true;
        leaveOut(p.name);
        return;
    }
    CFErrorRef error;
    if (!ABPersonSetImageData(person_, *bytes, &error)) {
        leaveOut(p.name);  // not a PNG, JPEG or GIF picture
        return;
    }
    photoRead_ = true;
}

// Reads one property into the record; false when the property has no place in it.
bool CardReader::readProperty(const CardProperty& p) {
    const std::string& n = p.name;
    const auto textFor = [&](ABPropertyID property) { setText(property, textOf(p.attribute), n); };
    const auto entryFor = [&](ABPropertyID property, LabelKind kind) {
        std::string value = textOf(p.attribute);
        if (!value.empty())
            addEntry(property, Value(std::move(value)), labelOf(p, kind));
    };
    const auto dateFor = [&](std::optional<std::string> label, bool multi) {
        const std::string value = textOf(p.attribute);
        if (trimmed(value).empty())
            return;
        const std::optional<NSDate> day = parseDay(value);
        if (!day)
            leaveOut(n);
        else if (multi)
            addEntry(kABPersonDateProperty, Value(*day), std::move(label));
        else
            setSingle(kABPersonBirthdayProperty, Value(*day), n);
    };

    if (n == "N") {
        readName(p);
    } else if (n == "FN") {
        if (fullName_.empty())
            fullName_ = textOf(p.attribute);
    } else if (n == "NICKNAME") {
        textFor(kABPersonNicknameProperty);
    } else if (n == "X-PHONETIC-FIRST-NAME") {
        textFor(kABPersonFirstNamePhoneticProperty);
    } else if (n == "X-PHONETIC-MIDDLE-NAME") {
        textFor(kABPersonMiddleNamePhoneticProperty);
    } else if (n == "X-PHONETIC-LAST-NAME") {
        textFor(kABPersonLastNamePhoneticProperty);
    } else if (n == "ORG") {
        readOrganization(p);
    } else if (n == "TITLE") {
        textFor(kABPersonJobTitleProperty);
    } else if (n == "NOTE") {
        textFor(kABPersonNoteProperty);
    } else if (n == "BDAY") {
        dateFor(std::nullopt, false);
    } else if (n == "X-ABSHOWAS" || n == "KIND") {
        const std::string value(trimmed(textOf(p.attribute)));
        if (equalsNoCase(value, "COMPANY") || equalsNoCase(value, "ORG") ||
            equalsNoCase(value, "ORGANIZATION"))
            setSingle(kABPersonKindProperty, Value(kABPersonKindOrganization), n);
        else if (equalsNoCase(value, "PERSON") || equalsNoCase(value, "INDIVIDUAL"))
            setSingle(kABPersonKindProperty, Value(kABPersonKindPerson), n);
        else
            return false;
    } else if (n == "EMAIL") {
        entryFor(kABPersonEmailProperty, LabelKind::Generic);
    } else if (n == "TEL") {
        // vCard 4.0 gives numbers as tel: URIs.
        std::string value(trimmed(textOf(p.attribute)));
        while (startsNoCase(value, "tel:"))
            value = std::string(trimmed(std::string_view(value).substr(4)));
        if (!value.empty())
            addEntry(kABPersonPhoneProperty, Value(std::move(value)), labelOf(p, LabelKind::Phone));
    } else if (n == "ADR") {
        readAddress(p);
    } else if (n == "URL") {
        entryFor(kABPersonURLProperty, LabelKind::Generic);
    } else if (n == "IMPP") {
        readImpp(p);
    } else if (n == "X-ABRELATEDNAMES") {
        entryFor(kABPersonRelatedNamesProperty, LabelKind::Generic);
    } else if (n == "RELATED") {
        // A related person given as text, not as a link to another card.
        std::string value = textOf(p.attribute);
        const std::vector<std::string> kinds = parameterValues(p.attribute, EVC_VALUE);
        const bool isText = !kinds.empty() && equalsNoCase(kinds[0], "text");
        const bool looksLikeUri = value.find(':') != std::string::npos;
        if (!isText && looksLikeUri)
            return false;
        if (value.empty())
            return true;
        std::optional<std::string> label = labelOf(p, LabelKind::Generic);
        for (const std::string& type : typesOf(p.attribute))
            for (const auto& [word, platform] : kRelationLabels)
                if (type == word)
                    label = std::string(platform);
        addEntry(kABPersonRelatedNamesProperty, Value(std::move(value)), std::move(label));
    } else if (n == "X-EVOLUTION-SPOUSE" || n == "X-EVOLUTION-MANAGER" ||
               n == "X-EVOLUTION-ASSISTANT") {
        std::string value = textOf(p.attribute);
        const std::string_view label = n == "X-EVOLUTION-SPOUSE"    ? kABPersonSpouseLabel
                                       : n == "X-EVOLUTION-MANAGER" ? kABPersonManagerLabel
                                                                    : kABPersonAssistantLabel;
        if (!value.empty())
            addEntry(kABPersonRelatedNamesProperty, Value(std::move(value)), std::string(label));
    } else if (n == "X-ABDATE") {
        dateFor(labelOf(p, LabelKind::Generic), true);
    } else if (n == "ANNIVERSARY" || n == "X-ANNIVERSARY" || n == "X-EVOLUTION-ANNIVERSARY") {
        dateFor(std::string(kABPersonAnniversaryLabel), true);
    } else if (n == "PHOTO") {
        readPhoto(p);
    } else if (n == "UID") {
        // The first UID is the contact's identity; a second one has no place.
        const std::string uid(trimmed(textOf(p.attribute)));
        CFErrorRef error;
        if (uid.empty())
            return true;
        if (uidRead_ || !ABPersonSetUID(person_, uid, &error))
            return false;
        uidRead_ = true;
    } else if (n == "X-ABUID") {
        // Apple's older exports name the contact by this alone ("...:ABPerson"); read once all
        // properties are, where no UID came first.
        if (!appleUid_.empty())
            return false;
        appleUid_ = std::string(trimmed(textOf(p.attribute)));
    } else if (std::find(std::begin(kBookkeeping), std::end(kBookkeeping), n) !=
               std::end(kBookkeeping)) {
        // Read with the property they belong to, or not part of the person.
    } else {
        for (const ImService& s : kImServices) {
            if (!s.property.empty() && n == s.property) {
                const std::string username = textOf(p.attribute);
                if (!username.empty()) {
                    Value::Dictionary im{
                        {std::string(kABPersonInstantMessageServiceKey), Value(s.service)},
                        {std::string(kABPersonInstantMessageUsernameKey), Value(username)}};
                    addEntry(kABPersonInstantMessageProperty, Value(std::move(im)),
                             labelOf(p, LabelKind::Generic));
                }
                return true;
            }
        }
        return false;
    }
    return true;
}

ABRecordRef CardReader::read(const ABVCardText& card) {
    quietLibraryWarnings();
    person_ = ABPersonCreate();
    const PreparedCard prepared = prepareCard(card.text);
    if (prepared.unreadableLines > 0)
        leftOut_[kABVCardUnreadableLine] += prepared.unreadableLines;
    notes_.guessedCharset = prepared.guessedCharset;
    EVCardPtr vcard(e_vcard_new_from_string(prepared.text.c_str()));
    std::vector<CardProperty> properties;
    size_t index = 0;
    for (GList* a = e_vcard_get_attributes(vcard.get()); a; a = a->next, ++index) {
        auto* attribute = static_cast<EVCardAttribute*>(a->data);
        const char* group = e_vcard_attribute_get_group(attribute);
        CardProperty p{attribute, upper(e_vcard_attribute_get_name(attribute)),
                       group ? lower(group) : std::string()};
        if (index >= limits_.maxPropertiesPerCard) {
            leaveOut(p.name);  // beyond what one card may hold
            continue;
        }
        properties.push_back(std::move(p));
    }
    // A card inside this one (vCard 2.1 AGENT: followed by a whole card) is one field left out.
    for (size_t i = 0; i < card.nestedCards; ++i)
        leaveOut("AGENT");

    // Labels and country codes belong to the other property of their group (item1.TEL with
    // item1.X-ABLabel), wherever in the card they are.
    std::set<std::string> groupsWithProperty;
    for (const CardProperty& p : properties) {
        if (p.group.empty())
            continue;
        if (p.name == "X-ABLABEL")
            groupLabels_.emplace(p.group, textOf(p.attribute));
        else if (p.name == "X-ABADR")
            groupCountryCodes_.emplace(p.group, std::string(trimmed(textOf(p.attribute))));
        else
            groupsWithProperty.insert(p.group);
    }
    // A label or country code whose group holds no property has nothing to go with.
    for (const CardProperty& p : properties) {
        if ((p.name == "X-ABLABEL" || p.name == "X-ABADR") &&
            (p.group.empty() || !groupsWithProperty.count(p.group)) &&
            !trimmed(textOf(p.attribute)).empty())
            leaveOut(p.name);
    }
    for (const CardProperty& p : properties) {
        // An empty field of a kind that has no place holds nothing to lose.
        if (!readProperty(p) && !trimmed(textOf(p.attribute)).empty())
            leaveOut(p.name);
    }

    if (!appleUid_.empty()) {
        CFErrorRef error;
        if (uidRead_ ? ABPersonCopyUID(person_) != appleUid_
                     : !ABPersonSetUID(person_, appleUid_, &error))
            leaveOut("X-ABUID");
    }

    // A card that names its person only by the full name (vCard 4.0 allows it): that name is
    // the first name, unless it is the organisation's name, which the record shows by itself.
    const std::string fullName(trimmed(fullName_));
    bool hasNameParts = false;
    for (ABPropertyID part :
         {kABPersonFirstNameProperty, kABPersonLastNameProperty, kABPersonMiddleNameProperty,
          kABPersonPrefixProperty, kABPersonSuffixProperty})
        hasNameParts = hasNameParts || set_.test(static_cast<size_t>(part));
    if (!hasNameParts && !fullName.empty()) {
        const Value organization = ABRecordCopyValue(person_, kABPersonOrganizationProperty);
        if (!organization.asText() || trimmed(*organization.asText()) != fullName)
            setText(kABPersonFirstNameProperty, fullName, "FN");
    }

    for (auto& [property, list] : entries_) {
        const ABMutableMultiValueRef multi =
            ABMultiValueCreateMutable(ABPersonGetTypeOfProperty(property));
        for (auto& [label, value] : list) {
            std::optional<std::string_view> l;
            if (label)
                l = *label;
            ABMultiValueAddValueAndLabel(multi, value, l, nullptr);
        }
        CFErrorRef error;
        if (!ABRecordSetValue(person_, property, Value(ABMultiValueRef(multi)), &error))
            leftOut_[std::string(ABPersonPropertyName(property))] += list.size();
    }
    return person_;
}

// ---------------------------------------------------------------------------------------------
// Writing a card

// vCard text holds no NUL, and the library takes C strings; a NUL would cut the value short.
std::string writable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Each NUL is dropped before the check, because the validity test also refuses a NUL inside
    // the given length.
    for (const char c : text)
        if (c != '\0')
            out += c;
    return validText(out.data(), out.size());
}

class CardWriter {
  public:
    CardWriter() : card_(e_vcard_new()) {}

    EVCardAttribute* add(const std::string& group, const char* name,
                         const std::vector<std::string>& values) {
        // The library wants null, not an empty text, for an attribute without a group.
        EVCardAttribute* attribute =
            e_vcard_attribute_new(group.empty() ? nullptr : group.c_str(), name);
        for (const std::string& v : values)
            e_vcard_attribute_add_value(attribute, writable(v).c_str());
        // The card takes ownership here. The returned pointer is only for adding parameters while
        // the writer exists and must not be freed.
        e_vcard_append_attribute(card_.get(), attribute);
        return attribute;
    }
    static void addParameter(EVCardAttribute* attribute, const char* name,
                             const std::vector<std::string>& values) {
        // No values means no parameter at all, which avoids writing an empty "TYPE=".
        if (values.empty())
            return;
        EVCardAttributeParam* parameter = e_vcard_attribute_param_new(name);
        for (const std::string& v : values)
            e_vcard_attribute_param_add_value(parameter, writable(v).c_str());
        // The attribute owns the parameter from here on, so the values have to be added before.
        e_vcard_attribute_add_param(attribute, parameter);
    }
    // Counts up before use, so the first group is "item1".
    std::string nextGroup() { return "item" + std::to_string(++items_); }

    // One entry of a multi-value: its TYPE parameters when its label has them, otherwise (a label
    // of another kind or of the user's own) a group with the label in X-ABLabel.
    void addLabelled(const char* name, const std::vector<std::string>& values,
                     const std::optional<std::string>& label, std::span<const TypedLabel> typed,
                     const std::vector<std::string>& defaultTypes, std::string group = {},
                     const std::vector<std::pair<const char*, std::string>>& parameters = {}) {
        std::vector<std::string> types = defaultTypes;
        // An absent or empty label needs nothing written for it, so the entry gets the default
        // types and no group on that account.
        bool labelWritten = !label || label->empty();
        if (!labelWritten) {
            for (const TypedLabel& t : typed) {
                if (t.label == *label) {
                    // The types of the table replace the defaults and are not added to them, which
                    // is why the email rows repeat INTERNET.
                    types.clear();
                    for (const char* type : t.types)
                        if (type)
                            types.emplace_back(type);
                    labelWritten = true;
                    break;
                }
            }
        }
        // A group given by the caller is used again, so that an address has its country code and
        // its label in one group; reading looks both up by that single name.
        if (!labelWritten && group.empty())
            group = nextGroup();
        EVCardAttribute* attribute = add(group, name, values);
        // Parameters are put in front of those already there, so the last added shows first.
        addParameter(attribute, EVC_TYPE, types);
        for (const auto& [parameter, value] : parameters)
            addParameter(attribute, parameter, {value});
        // An email address labelled "Boat" comes out as item1.EMAIL with TYPE=INTERNET and a line
        // item1.X-ABLabel with "Boat".
        if (!labelWritten)
            add(group, "X-ABLabel", {*label});
    }

    // The library folds by characters; a line of 75 letters of two or three bytes each then
    // holds up to 225 octets, where vCard allows 75. Its folds are taken out again and every line
    // folded at 75 octets, never inside the bytes of one character.
    std::string text() const {
        GCharPtr text(e_vcard_to_string(card_.get(), EVC_FORMAT_VCARD_30));
        const std::string_view all(text.get());
        std::string out;
        out.reserve(all.size() + all.size() / 32 + 2);
        std::string line;
        const auto flush = [&] {
            constexpr size_t kOctets = 75;
            size_t start = 0;
            bool first = true;
            while (line.size() - start > (first ? kOctets : kOctets - 1)) {
                size_t cut = start + (first ? kOctets : kOctets - 1);
                while (cut > start && (static_cast<unsigned char>(line[cut]) & 0xc0) == 0x80)
                    --cut;
                if (!first)
                    out += ' ';
                out.append(line, start, cut - start).append("\r\n");
                start = cut;
                first = false;
            }
            if (!first)
                out += ' ';
            out.append(line, start, std::string::npos).append("\r\n");
            line.clear();
        };
        for (size_t start = 0; start <= all.size();) {
            size_t end = all.find("\r\n", start);
            if (end == std::string_view::npos)
                end = all.size();
            const std::string_view part = all.substr(start, end - start);
            if (!part.empty() && part[0] == ' ' && !line.empty()) {
                line.append(part.substr(1));
            } else {
                if (!line.empty())
                    flush();
                line.assign(part);
            }
            start = end + 2;
        }
        if (!line.empty())
            flush();
        return out;
    }

  private:
    EVCardPtr card_;
    int items_ = 0;
};

// An absent property and one that holds no text both read as "".
std::string textValue(const ABRecordRef& person, ABPropertyID property) {
    const Value value = ABRecordCopyValue(person, property);
    return value.asText() ? std::string(*value.asText()) : std::string();
}

const char* pictureType(const NSData& bytes) {
    const std::string_view b = bytes.stringView();
    // The length is given explicitly for the comparison, and substr shortens itself when the
    // picture has fewer bytes.
    if (b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8))
        return "PNG";
    if (b.substr(0, 3) == "GIF")
        return "GIF";
    // Whatever does not start like a PNG or a GIF is written as JPEG.
    return "JPEG";
}

}  // namespace

size_t ABVCardLeftOutTotal(const ABVCardLeftOut& leftOut) {
    // Adds up the counts, not the names: a TITLE left out twice counts as two fields.
    size_t total = 0;
    for (const auto& [name, count] : leftOut)
        total += count;
    return total;
}

std::string ABVCardLeftOutDescription(const ABVCardLeftOut& leftOut) {
    const size_t total = ABVCardLeftOutTotal(leftOut);
    if (total == 0)
        return {};
    // One AGENT and two TITLE fields give "3 fields left out: AGENT, TITLE (2)"; a count of one is
    // not shown behind the name.
    std::string text = std::to_string(total) + (total == 1 ? " field" : " fields") + " left out: ";
    bool first = true;
    for (const auto& [name, count] : leftOut) {
        if (!first)
            text += ", ";
        text += name;
        if (count > 1)
            text += " (" + std::to_string(count) + ")";
        first = false;
    }
    return text;
}

void ABVCardLeftOutAdd(ABVCardLeftOut& into, const ABVCardLeftOut& more) {
    // Adds to the counts already there, so the totals of many cards can be gathered in one map.
    for (const auto& [name, count] : more)
        into[name] += count;
}

ABRecordRef ABVCardMapper::personFromCard(const ABVCardText& card, ABVCardLeftOut& leftOut,
                                          ABVCardNotes* notes) const {
    ABVCardNotes ignored;
    CardReader reader(limits_, leftOut, notes ? *notes : ignored);
    return reader.read(card);
}

std::string ABVCardMapper::cardFromPerson(const ABRecordRef& person,
                                          std::string_view uidIfNone) const {
    quietLibraryWarnings();
    CardWriter w;
    const auto text = [&](ABPropertyID property) { return textValue(person, property); };
    const auto single = [&](const char* name, ABPropertyID property) {
        const Value value = ABRecordCopyValue(person, property);
        if (value.asText())
            w.add({}, name, {std::string(*value.asText())});
    };
    const auto multi = [&](ABPropertyID property) {
        return ABRecordCopyValue(person, property).asMultiValue();
    };

    w.add({}, "PRODID", {"-//Cardlet//Cardlet for Linux//EN"});
    w.add({}, "N",
          {text(kABPersonLastNameProperty), text(kABPersonFirstNameProperty),
           text(kABPersonMiddleNameProperty), text(kABPersonPrefixProperty),
           text(kABPersonSuffixProperty)});
    w.add({}, "FN", {ABRecordCopyCompositeName(person).value_or("")});
    if (const std::string uid = ABPersonCopyUID(person); !uid.empty())
        w.add({}, "UID", {uid});
    else if (!uidIfNone.empty())
        w.add({}, "UID", {std::string(uidIfNone)});
    single("NICKNAME", kABPersonNicknameProperty);
    single("X-PHONETIC-FIRST-NAME", kABPersonFirstNamePhoneticProperty);
    single("X-PHONETIC-MIDDLE-NAME", kABPersonMiddleNamePhoneticProperty);
    single("X-PHONETIC-LAST-NAME", kABPersonLastNamePhoneticProperty);
    const Value organization = ABRecordCopyValue(person, kABPersonOrganizationProperty);
    const Value department = ABRecordCopyValue(person, kABPersonDepartmentProperty);
    if (organization.hasValue() || department.hasValue())
        w.add({}, "ORG",
              department.hasValue() ? std::vector{text(kABPersonOrganizationProperty),
                                                  text(kABPersonDepartmentProperty)}
                                    : std::vector{text(kABPersonOrganizationProperty)});
    single("TITLE", kABPersonJobTitleProperty);
    if (const auto kind = ABRecordCopyValue(person, kABPersonKindProperty).asInteger())
        w.add({}, "X-ABShowAs", {*kind == kABPersonKindOrganization ? "COMPANY" : "PERSON"});

    const auto entries = [&](ABPropertyID property, auto&& write) {
        const std::shared_ptr<const MultiValue> list = multi(property);
        if (!list)
            return;
        for (const MultiValueEntry& entry : list->entries())
            write(entry);
    };
    entries(kABPersonEmailProperty, [&](const MultiValueEntry& e) {
        if (e.value.asText())
            w.addLabelled("EMAIL", {std::string(*e.value.asText())}, e.label, kEmailLabels,
                          {"INTERNET"});
    });
    entries(kABPersonPhoneProperty, [&](const MultiValueEntry& e) {
        if (e.value.asText())
            w.addLabelled("TEL", {std::string(*e.value.asText())}, e.label, kPhoneLabels, {});
    });
    entries(kABPersonAddressProperty, [&](const MultiValueEntry& e) {
        const auto key = [&](std::string_view k) {
            const Value v = e.value.objectForKey(k);
            return v.asText() ? std::string(*v.asText()) : std::string();
        };
        const std::string code = key(kABPersonAddressCountryCodeKey);
        const std::string group = code.empty() ? std::string() : w.nextGroup();
        w.addLabelled("ADR",
                      {"", "", key(kABPersonAddressStreetKey), key(kABPersonAddressCityKey),
                       key(kABPersonAddressStateKey), key(kABPersonAddressZIPKey),
                       key(kABPersonAddressCountryKey)},
                      e.label, kPlaceLabels, {}, group);
        if (!code.empty())
            w.add(group, "X-ABADR", {code});
    });
    entries(kABPersonURLProperty, [&](const MultiValueEntry& e) {
        if (e.value.asText())
            w.addLabelled("URL", {std::string(*e.value.asText())}, e.label, kPlaceLabels, {});
    });
    entries(kABPersonInstantMessageProperty, [&](const MultiValueEntry& e) {
        const Value service = e.value.objectForKey(kABPersonInstantMessageServiceKey);
        const Value username = e.value.objectForKey(kABPersonInstantMessageUsernameKey);
        std::string_view scheme = kUnknownImScheme;
        std::vector<std::pair<const char*, std::string>> parameters;
        if (service.asText()) {
            for (const ImService& s : kImServices) {
                if (equalsNoCase(s.service, *service.asText())) {
                    scheme = s.scheme;
                    break;
                }
            }
            parameters.emplace_back("X-SERVICE-TYPE", *service.asText());
        }
        // Everything but letters, digits and the few marks that user names of instant messaging
        // use is escaped, so that the value holds no character that vCard escaping would touch.
        const std::string uri =
            std::string(scheme) + ":" +
            stringByAddingPercentEncoding(username.asText().value_or(""), "@!$'()*+:=&");
        w.addLabelled("IMPP", {uri}, e.label, kPlaceLabels, {}, {}, parameters);
    });
    entries(kABPersonRelatedNamesProperty, [&](const MultiValueEntry& e) {
        if (e.value.asText())
            w.addLabelled("X-ABRELATEDNAMES", {std::string(*e.value.asText())}, e.label, {}, {});
    });
    entries(kABPersonDateProperty, [&](const MultiValueEntry& e) {
        if (const NSDate* date = e.value.asDate())
            if (const auto day = dayText(*date))
                w.addLabelled("X-ABDATE", {*day}, e.label, {}, {});
    });
    const Value birthdayValue = ABRecordCopyValue(person, kABPersonBirthdayProperty);
    if (const NSDate* birthday = birthdayValue.asDate()) {
        if (const auto day = dayText(*birthday)) {
            EVCardAttribute* attribute = w.add({}, "BDAY", {*day});
            CardWriter::addParameter(attribute, EVC_VALUE, {"date"});
        }
    }
    single("NOTE", kABPersonNoteProperty);
    if (const std::optional<NSData> picture = ABPersonCopyImageData(person)) {
        GCharPtr encoded(g_base64_encode(picture->bytes(), picture->length()));
        EVCardAttribute* attribute = w.add({}, "PHOTO", {encoded.get()});
        CardWriter::addParameter(attribute, EVC_TYPE, {pictureType(*picture)});
        CardWriter::addParameter(attribute, EVC_ENCODING, {"b"});
    }
    return w.text();
}

bool ABVCardPeopleFromFile(const std::filesystem::path& path, std::vector<ABVCardPerson>& people,
                           std::string* error, const ABVCardLimits& limits) {
    ABVCardFile file;
    if (!file.initWithContentsOfFile(path, error, limits))
        return false;
    const ABVCardMapper mapper(limits);
    people.clear();
    people.reserve(file.count());
    for (const ABVCardText& card : file.cards()) {
        ABVCardPerson person;
        person.line = card.line;
        person.person = mapper.personFromCard(card, person.leftOut, &person.notes);
        people.push_back(std::move(person));
    }
    return true;
}
