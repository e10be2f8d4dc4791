// cardlet show: prints a received contact the way the application reads it from an import link,
// as the plain-text summary or as a vCard 3.0 file.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/ABPersonSerializer.h"
#include "cli/Commands.h"
#include "cli/JsonPerson.h"
#include "cli/JsonText.h"
#include "cli/LinkArgument.h"
#include "cli/PrintableText.h"

namespace {

constexpr char kUsage[] = "usage: cardlet show [--vcard|--json] LINK|PAYLOAD|-\n";
constexpr char kUnreadable[] = "I'm sorry, I couldn't read the contact details from that URL.\n";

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
    bool asJson = false;
    const std::string* source = nullptr;
    for (const std::string& arg : args) {
        if (arg == "--vcard" && !source && !asJson) {
            asVcard = true;
        } else if (arg == "--json" && !asVcard && !asJson) {
            asJson = true;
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

    const ImportLinkReading reading = readLinkArgument(*source);
    if (reading.status == ImportLinkStatus::NotImportLink) {
        std::fputs("cardlet show: not an import link (cardlet://add/...)\n", stderr);
        return 1;
    }
    if (reading.status != ImportLinkStatus::Read) {
        std::fputs(kUnreadable, stderr);
        return 1;
    }

    if (asJson)
        return printJson(jsonPerson(reading.reader->person())) ? 0 : 1;
    auto writer = alloc<ABPersonSerializer>();
    if (!writer->initWithPerson(reading.reader->person())) {
        std::fputs(kUnreadable, stderr);
        return 1;
    }
    // Everything in it came from the link.
    const bool written = asVcard ? writeData(stdout, vcardFile(writer->vcard()))
                                 : writePrintable(stdout, writer->description());
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}
