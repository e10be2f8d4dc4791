#include "vcard-service/ServiceReply.h"

#include "vcard-service/VcardQuery.h"

namespace vcardservice {
namespace {

// Every answer, file or page: nobody keeps a copy of a contact, and browsers take the type as
// given instead of guessing one from the content.
ServiceReply replyWithPage(unsigned status, std::string text) {
    ServiceReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "text/plain; charset=utf-8"},
                     {"Cache-Control", "no-store"},
                     {"X-Content-Type-Options", "nosniff"}};
    reply.body = std::move(text);
    return reply;
}

}  // namespace

// The pointer leads into headers, so it holds only while the reply lives and its headers are
// unchanged.
const std::string* ServiceReply::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

std::string_view targetPath(std::string_view target) {
    return target.substr(0, target.find('?'));
}

std::optional<ServiceReply> replyToHostHeaders(std::string_view version, size_t hostHeaders) {
    // "HTTP/1.0" and the request lines without a version that the library takes as 0.9 need no
    // Host; every later version does.
    const bool needsHost = version.starts_with("HTTP/1.") && version != "HTTP/1.0";
    if (hostHeaders > 1)
        return replyWithPage(400, "A request names one host, in one Host header.\n");
    if (needsHost && hostHeaders == 0)
        return replyWithPage(400, "An HTTP/1.1 request needs a Host header.\n");
    return std::nullopt;
}

ServiceReply replyTo(std::string_view method, std::string_view target) {
    // Tested before the method, so a POST to "/x" gets 404, not 405.
    if (targetPath(target) != "/")
        return replyWithPage(404, "Not found.\n");
    if (method != "GET" && method != "HEAD") {
        ServiceReply reply = replyWithPage(405, "Only GET and HEAD are answered here.\n");
        // HTTP requires a 405 to list the allowed methods.
        reply.headers.emplace_back("Allow", "GET, HEAD");
        return reply;
    }
    size_t mark = target.find('?');
    // "/" and "/?" both give an empty query.
    std::string_view query =
        mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    VcardQueryResult result = vcardFileFromQuery(query);
    if (!result.file) {
        return replyWithPage(400, "This link does not hold a valid vCard. " + result.reason + "\n");
    }
    // The file reply builds its own header list, so a change to the common headers in
    // replyWithPage must be repeated here.
    ServiceReply reply;
    reply.status = 200;
    reply.headers = {
        {"Content-Type", "text/vcard; charset=utf-8"},
        {"Content-Disposition", "attachment; filename=\"" + result.file->fileName + "\""},
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"}};
    reply.body = std::move(result.file->body);
    return reply;
}

}  // namespace vcardservice
