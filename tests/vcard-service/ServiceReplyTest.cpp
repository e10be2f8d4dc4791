/*
 * Calls replyTo, targetPath and replyToHostHeaders directly, with no socket or process, and checks
 * the status, headers and body of the ServiceReply they give. The table-driven tests stream each
 * row's why text into the failure message, because a loop alone would not show which row failed.
 * expectCommonHeaders is shared by the tests of accepted and refused requests, so both kinds must
 * carry the same caching and content-type protection.
 */
#include "vcard-service/ServiceReply.h"

#include <gtest/gtest.h>

using namespace vcardservice;

namespace {

// A missing header ends the helper at its ASSERT_TRUE, before the empty result would be
// dereferenced.
void expectCommonHeaders(const ServiceReply& reply, const char* why) {
    ASSERT_TRUE(reply.header("Cache-Control")) << why;
    EXPECT_EQ(*reply.header("Cache-Control"), "no-store") << why;
    ASSERT_TRUE(reply.header("X-Content-Type-Options")) << why;
    EXPECT_EQ(*reply.header("X-Content-Type-Options"), "nosniff") << why;
}

}  // namespace

TEST(ServiceReply, ACardLinkAnswersTheFile) {
    for (const char* method : {"GET", "HEAD"}) {
        // %0A ends each of the two property lines and %20 is the space in the name. The bare LF
        // ends must come back as CRLF inside the added BEGIN, VERSION and END lines, and FN
        // supplies the file name.
        ServiceReply reply = replyTo(method, "/?FN:Jane%20Doe%0AN:Doe;Jane;;;%0A");
        EXPECT_EQ(reply.status, 200u) << method;
        ASSERT_TRUE(reply.header("Content-Type"));
        EXPECT_EQ(*reply.header("Content-Type"), "text/vcard; charset=utf-8");
        ASSERT_TRUE(reply.header("Content-Disposition"));
        EXPECT_EQ(*reply.header("Content-Disposition"), "attachment; filename=\"Jane Doe.vcf\"");
        expectCommonHeaders(reply, method);
        // HEAD gets the same headers; the HTTP server leaves the body out.
        EXPECT_EQ(reply.body,
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jane Doe\r\nN:Doe;Jane;;;\r\nEND:VCARD\r\n");
    }
}

TEST(ServiceReply, EverythingElseIsRefusedWithAPageAndNoFile) {
    struct Case {
        std::string method;
        std::string target;
        unsigned status;
        std::string bodyStart;
        const char* why;
    } cases[] = {
        {"GET", "/", 400, "This link does not hold a valid vCard. The link holds no vCard text.",
         "no query"},
        {"GET", "/?", 400, "This link does not hold a valid vCard. The link holds no vCard text.",
         "an empty query"},
        {"GET", "/?FN:x%0AEND:VCARD%0ABEGIN:VCARD", 400,
         "This link does not hold a valid vCard. Line 2 would begin", "a second card"},
        {"HEAD", "/?%00", 400, "This link does not hold a valid vCard.", "bad input on HEAD"},
        {"GET", "/favicon.ico", 404, "Not found.", "another path"},
        {"GET", "/vcard?FN:x", 404, "Not found.", "another path with a good query"},
        {"GET", "//?FN:x", 404, "Not found.", "a doubled slash is another path"},
        {"GET", "http://host/?FN:x", 404, "Not found.", "the absolute form is not asked for"},
        {"POST", "/x", 404, "Not found.", "an unknown path comes before the method"},
        {"POST", "/?FN:x", 405, "Only GET and HEAD", "POST"},
        {"PUT", "/", 405, "Only GET and HEAD", "PUT"},
        {"DELETE", "/?FN:x", 405, "Only GET and HEAD", "DELETE"},
        {"OPTIONS", "/", 405, "Only GET and HEAD", "OPTIONS"},
        {"get", "/?FN:x", 405, "Only GET and HEAD", "methods are case-sensitive"},
    };
    for (const auto& c : cases) {
        ServiceReply reply = replyTo(c.method, c.target);
        EXPECT_EQ(reply.status, c.status) << c.why;
        // rfind with position 0 can match only at the very start, so 0 means that the body begins
        // with bodyStart. The rest of the message is free to change.
        EXPECT_EQ(reply.body.rfind(c.bodyStart, 0), 0u) << c.why << ": " << reply.body;
        ASSERT_TRUE(reply.header("Content-Type")) << c.why;
        EXPECT_EQ(*reply.header("Content-Type"), "text/plain; charset=utf-8") << c.why;
        EXPECT_FALSE(reply.header("Content-Disposition")) << c.why;
        EXPECT_EQ(reply.body.find("BEGIN:VCARD"), std::string::npos) << c.why;
        expectCommonHeaders(reply, c.why);
        // Allow is required only with 405, where it tells the client which methods would work.
        if (c.status == 405) {
            ASSERT_TRUE(reply.header("Allow")) << c.why;
            EXPECT_EQ(*reply.header("Allow"), "GET, HEAD") << c.why;
        }
    }
}

TEST(ServiceReply, ARefusalNeverEchoesTheQuery) {
    // The second line, BEGIN:VCARD, is what gets this query refused. The escaped script text
    // before it must not turn up in the message, neither as sent nor decoded.
    ServiceReply reply = replyTo("GET", "/?FN:%3Cscript%3Ealert(1)%3C/script%3E%0ABEGIN:VCARD");
    EXPECT_EQ(reply.status, 400u);
    EXPECT_EQ(reply.body.find("script"), std::string::npos);
}

TEST(ServiceReply, TargetPathEndsAtTheFirstQuestionMark) {
    // The cut is at the first mark: "/?a?b" is cut at index 1 and gives "/", while "?q" is cut at
    // index 0 and leaves an empty path.
    EXPECT_EQ(targetPath("/?a?b"), "/");
    EXPECT_EQ(targetPath("/x"), "/x");
    EXPECT_EQ(targetPath("?q"), "");
}

TEST(ServiceReply, AnHttp11RequestNeedsExactlyOneHostHeader) {
    struct Case {
        const char* version;
        size_t hosts;
        unsigned status;  // 0: the request goes on
        const char* why;
    } cases[] = {
        {"HTTP/1.1", 1, 0, "the usual request"},
        {"HTTP/1.1", 0, 400, "HTTP/1.1 requires Host"},
        {"HTTP/1.1", 2, 400, "two Host headers name two hosts"},
        {"HTTP/1.2", 0, 400, "a later 1.x is answered as 1.1"},
        {"HTTP/1.0", 0, 0, "HTTP/1.0 had no Host"},
        {"HTTP/1.0", 1, 0, "but may send one"},
        {"HTTP/1.0", 2, 400, "never two"},
    };
    for (const auto& c : cases) {
        std::optional<ServiceReply> reply = replyToHostHeaders(c.version, c.hosts);
        // An empty optional lets the request go on. It is mapped to 0 here so that one comparison
        // serves both outcomes.
        EXPECT_EQ(reply ? reply->status : 0u, c.status) << c.why;
        if (reply)
            expectCommonHeaders(*reply, c.why);
    }
}
