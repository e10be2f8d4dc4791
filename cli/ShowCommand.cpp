// cardlet show: prints a received contact the way the application reads it from an import link,
// as the plain-text summary or as a vCard 3.0 file.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/ABPersonSerializer.h"
#include "Classes/ImportLink.h"
#include "cli/Commands.h"

namespace {

constexpr char kUsage[] = "usage: cardlet show [--vcard] LINK|PAYLOAD|-\n";
constexpr char kUnreadable[] = "I'm sorry, I couldn't read the contact details from that URL.\n";

// Standard input, up to the bound; nothing when there is more.
bool readStandardInput(size_t bound, std::string& text) {
    text.clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        if (text.size() + n > bound)
            return false;
        text.append(buffer, n);
    }
    return !std::ferror(stdin);
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n\f\v";
    const auto begin = text.find_first_not_of(kBlanks);
    if (begin == std::string_view::npos)
        return {};
    const auto end = text.find_last_not_of(kBlanks);
    return text.substr(begin, end - begin + 1);
}

// A vCard file from the writer's lines: each "\n" becomes CRLF, as the format wants.
std::string vcardFile(std::string_view lines) {
    std::string file = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    for (char ch : lines) {
        if (ch == '\n') {
            file += "\r\n";
        } else {
            file += ch;
        }
    }
    file += "END:VCARD\r\n";
    return file;
}

}  // namespace

int runShowCommand(const std::vector<std::string>& args) {
    bool asVcard = false;
    const std::string* source = nullptr;
    for (const std::string& arg : args) {
        if (arg == "--vcard" && !source) {
            asVcard = true;
        } else if (!source && (arg == "-" || arg.empty() || arg[0] != '-')) {
            source = &arg;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (!source) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    std::string input;
    if (*source == "-") {
        // More than a link may hold is refused rather than cut short.
        if (!readStandardInput(kMaxImportLinkLength, input)) {
            std::fputs(kUnreadable, stderr);
            return 1;
        }
    } else {
        input = *source;
    }

    // A payload is Base64 text and never holds ":", a link always does.
    const std::string_view text = trimmed(input);
    ImportLinkReading reading;
    if (text.find(':') != std::string_view::npos) {
        reading = readImportLink(text);
        if (reading.status == ImportLinkStatus::NotImportLink) {
            std::fputs("cardlet show: not an import link (cardlet://add/...)\n", stderr);
            return 1;
        }
    } else {
        reading.reader = alloc<ABPersonDeserializer>();
        reading.status = reading.reader->initWithSerialized(input) ? ImportLinkStatus::Read
                                                                   : ImportLinkStatus::Unreadable;
    }
    if (reading.status != ImportLinkStatus::Read) {
        std::fputs(kUnreadable, stderr);
        return 1;
    }

    auto writer = alloc<ABPersonSerializer>();
    if (!writer->initWithPerson(reading.reader->person())) {
        std::fputs(kUnreadable, stderr);
        return 1;
    }
    const std::string out = asVcard ? vcardFile(writer->vcard()) : writer->description();
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
