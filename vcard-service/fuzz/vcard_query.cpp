// libFuzzer target: any bytes as the query of a vCard link. Besides the sanitizers' findings it
// checks what the service promises: a file is always exactly one card with CRLF line ends and a
// header-safe file name; anything else is a 400 without a file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vcard-service/ServiceReply.h"

namespace {

void check(bool holds) {
    if (!holds)
        std::abort();
}

// Whether the line's property name (before its parameters or value) is BEGIN, END or VERSION.
bool framesACard(std::string_view line) {
    std::string name(line.substr(0, line.find_first_of(";:")));
    for (char& c : name) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return name == "BEGIN" || name == "END" || name == "VERSION";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string target = "/?";
    target.append(reinterpret_cast<const char*>(data), size);
    vcardservice::ServiceReply reply = vcardservice::replyTo("GET", target);
    if (reply.status != 200) {
        check(reply.status == 400);
        check(!reply.header("Content-Disposition"));
        return 0;
    }
    const std::string& body = reply.body;
    check(body.starts_with("BEGIN:VCARD\r\nVERSION:3.0\r\n"));
    check(body.ends_with("\r\nEND:VCARD\r\n"));
    size_t lines = 0;
    for (size_t start = 0; start < body.size();) {
        size_t end = body.find("\r\n", start);
        check(end != std::string::npos);
        std::string_view line(body.data() + start, end - start);
        check(line.find('\r') == std::string_view::npos &&
              line.find('\n') == std::string_view::npos);
        for (char c : line)
            check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        bool frame = framesACard(line);
        bool first = lines == 0, second = lines == 1, last = end + 2 == body.size();
        check(frame == (first || second || last));
        ++lines;
        start = end + 2;
    }
    const std::string* disposition = reply.header("Content-Disposition");
    check(disposition && disposition->starts_with("attachment; filename=\"") &&
          disposition->ends_with(".vcf\""));
    std::string_view name(disposition->data() + 22, disposition->size() - 22 - 5);
    check(!name.empty() && name.size() <= 64);
    for (char c : name) {
        check((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == ' ' || c == '.' || c == '_' || c == '-');
    }
    return 0;
}
