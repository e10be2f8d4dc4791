// cardlet-vcard-service as a process: started here on a free loopback port, asked with curl,
// its files read back by Python's vobject.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <sstream>
#include <thread>

#include "ServiceProcess.h"

using namespace servicetest;

namespace {

// 64 * 1024 is 65536 bytes. The tests measure the query as it stands in the URL, escapes included
// and without the "?", and try exactly this length and one byte more.
constexpr size_t kQueryLimit = 64 * 1024;

// Escapes a URL query as a sending mail client's platform would, and then some: letters, digits,
// "-._~" and the card's own punctuation stay, everything else (space, line break, "%", "#", "+",
// "&", "?", quotes, every non-ASCII byte) becomes %XX.
std::string escapeQuery(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (char c : text) {
        // char may be signed, and a byte such as 0xC3 would then be negative and index outside
        // kHex after the shift. As unsigned it is 195: 195 >> 4 is 12, "C", and the low four bits
        // are 3, so it becomes %C3.
        auto byte = static_cast<unsigned char>(c);
        // Spelled-out ASCII ranges do not depend on the locale. A bare "%" would be read as the
        // start of an escape, and a bare "#" would make curl treat the rest as a fragment and not
        // send it.
        bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                    (byte >= '0' && byte <= '9') ||
                    std::string_view("-._~;,:=/@'").find(c) != std::string_view::npos;
        if (keep) {
            escaped.push_back(c);
        } else {
            escaped.push_back('%');
            escaped.push_back(kHex[byte >> 4]);
            escaped.push_back(kHex[byte & 0x0F]);
        }
    }
    return escaped;
}

// The card's value escaping: backslash first, then ";", ",", and line breaks as "\n".
std::string escapeValue(std::string_view value) {
    // A single pass looks at each input character once, so a backslash added here is not escaped
    // again. "Unit 4; Dock Road\Back" becomes "Unit 4\; Dock Road\\Back".
    std::string escaped;
    for (char c : value) {
        if (c == '\\' || c == ';' || c == ',') {
            escaped.push_back('\\');
            escaped.push_back(c);
        } else if (c == '\n') {
            // The break becomes two characters, a backslash and an "n", so the value stays on one
            // property line.
            escaped.append("\\n");
        } else {
            escaped.push_back(c);
        }
    }
    return escaped;
}

struct Typed {
    std::string type;  // the TYPE parameter, or empty for none
    std::string value;
};

struct PostalAddress {
    std::string type, street, city, state, zip, country;
};

// A contact with what makes escaping hard: marks, apostrophes, "#", "+", "&", "%", "=", "?",
// a two-line street, ";" "," and a backslash in values.
struct RichContact {
    // The accented letter is written as its UTF-8 bytes. A \x escape takes every hex digit that
    // follows it, so a letter from a to f or a digit placed straight after one would change the
    // byte.
    std::string prefix = "Dr.", first = "Zo\xC3\xAB", middle = "Ann", last = "O'Brien-Smith",
                suffix = "Jr.";
    // A comma inside type separates two TYPE values. The last phone has an empty type and covers
    // the property without any TYPE parameter.
    std::vector<Typed> phones = {{"cell,voice", "+44 7700 900123"},
                                 {"work,fax", "+44 20 7946 0018 #2"},
                                 {"", "0800 100% free & fast"}};
    // In the link "+", "&" and "?" travel as %XX while "=" stays bare, and all of them must come
    // back unchanged in the card.
    std::vector<Typed> emails = {{"internet,work", "zoe+cards@example.org"},
                                 {"internet,home", "zo&e=x?y@example.net"}};
    // The second address has no state. Its empty field must keep its place, or the postcode would
    // be read as the state.
    std::vector<PostalAddress> addresses = {
        {"home,postal", "12 Rue de l'\xC3\x89glise\nB\xC3\xA2timent B, 3e \xC3\xA9tage", "Paris",
         "\xC3\x8Ele-de-France", "75001", "France"},
        {"work,postal", "Unit 4; Dock Road\\Back", "Leeds", "", "LS1 4AP", "UK"}};

    // Joins all five parts with single spaces and does not skip empty ones, so an emptied part
    // would leave a stray space in FN.
    std::string name() const {
        return prefix + " " + first + " " + middle + " " + last + " " + suffix;
    }

    // The card's lines as the application writes them: "\n" line ends, no BEGIN, VERSION or END.
    std::string vcardLines() const {
        // Gives "TEL;TYPE=cell,voice:" or, for an empty type, just "TEL:". The type is not passed
        // through escapeValue because its comma is a separator, not text.
        auto typed = [](const char* property, const std::string& type) {
            return std::string(property) + (type.empty() ? "" : ";TYPE=" + type) + ":";
        };
        std::string lines = "FN:" + escapeValue(name()) + "\n";
        // The order is family, given, additional, prefix, suffix. Each part is escaped on its own
        // before the joining, so that a ";" inside a value cannot be mistaken for a separator.
        lines += "N:" + escapeValue(last) + ";" + escapeValue(first) + ";" + escapeValue(middle) +
                 ";" + escapeValue(prefix) + ";" + escapeValue(suffix) + "\n";
        for (const auto& phone : phones)
            lines += typed("TEL", phone.type) + escapeValue(phone.value) + "\n";
        for (const auto& email : emails)
            lines += typed("EMAIL", email.type) + escapeValue(email.value) + "\n";
        for (const auto& a : addresses) {
            // ADR has seven fields, and the leading ";;" leaves the first two, box and extended,
            // empty. The second address gives "ADR;TYPE=work,postal:;;Unit 4\; Dock
            // Road\\Back;Leeds;;LS1 4AP;UK".
            lines += typed("ADR", a.type) + ";;" + escapeValue(a.street) + ";" +
                     escapeValue(a.city) + ";" + escapeValue(a.state) + ";" + escapeValue(a.zip) +
                     ";" + escapeValue(a.country) + "\n";
        }
        return lines;
    }
};

// What vobject reads from a .vcf, one property a line; line breaks and backslashes in values
// are shown as \n and \\ so that each stays on its line.
constexpr const char* kVobjectReader = R"(
import sys, vobject
def show(v): return v.replace('\\', '\\\\').replace('\n', '\\n')
def types(p): return ','.join(p.params['TYPE']) if 'TYPE' in p.params else '-'
card = vobject.readOne(open(sys.argv[1], encoding='utf-8').read())
out = ['FN=' + show(card.fn.value)]
n = card.n.value
out.append('N=' + '|'.join(show(x) for x in (n.family, n.given, n.additional, n.prefix, n.suffix)))
for t in card.contents.get('tel', []): out.append('TEL=' + show(t.value) + '|' + types(t))
for e in card.contents.get('email', []): out.append('EMAIL=' + show(e.value) + '|' + types(e))
for a in card.contents.get('adr', []):
    v = a.value
    parts = (v.box, v.extended, v.street, v.city, v.region, v.code, v.country)
    out.append('ADR=' + '|'.join(show(x) for x in parts) + '|' + types(a))
sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))
)";

// Must give the same text as show() in kVobjectReader. A real line break appears as \n and a
// backslash followed by "n" as \\n, so the two cannot be confused.
std::string show(std::string_view value) {
    std::string shown;
    for (char c : value) {
        if (c == '\\')
            shown += "\\\\";
        else if (c == '\n')
            shown += "\\n";
        else
            shown.push_back(c);
    }
    return shown;
}

// Built from the raw fields, without escapeValue, so it states what a reader must get back once
// the card's escaping is undone. Line order and separators have to follow the script in
// kVobjectReader.
std::string expectedVobjectReading(const RichContact& contact) {
    std::string out = "FN=" + show(contact.name()) + "\n";
    out += "N=" + show(contact.last) + "|" + show(contact.first) + "|" + show(contact.middle) +
           "|" + show(contact.prefix) + "|" + show(contact.suffix) + "\n";
    // "-" is what the script prints for a property that has no TYPE.
    auto types = [](const std::string& type) { return type.empty() ? std::string("-") : type; };
    for (const auto& p : contact.phones)
        out += "TEL=" + show(p.value) + "|" + types(p.type) + "\n";
    for (const auto& e : contact.emails)
        out += "EMAIL=" + show(e.value) + "|" + types(e.type) + "\n";
    for (const auto& a : contact.addresses) {
        // The two bars after "ADR=" close the empty box and extended fields. The second address
        // reads "ADR=||Unit 4; Dock Road\\Back|Leeds||LS1 4AP|UK|work,postal".
        out += "ADR=||" + show(a.street) + "|" + show(a.city) + "|" + show(a.state) + "|" +
               show(a.zip) + "|" + show(a.country) + "|" + types(a.type) + "\n";
    }
    return out;
}

// Expects plain LF line ends, as vcardLines() writes them. Text that already had CRLF would come
// out with a doubled CR.
std::string withCrlf(std::string_view lines) {
    std::string converted;
    for (char c : lines) {
        if (c == '\n')
            converted += "\r\n";
        else
            converted.push_back(c);
    }
    return converted;
}

// getline yields no extra empty line after the final line break, so the size of the result is the
// number of log entries.
std::vector<std::string> logLines(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void expectNoneOf(const std::string& text, const std::vector<std::string>& secrets) {
    for (const auto& secret : secrets) {
        // EXPECT rather than ASSERT, so one run names every string that leaked.
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in:\n" << text;
    }
}

// Nothing of a contact or of any query reaches the log: only time, method, path, status, size.
void expectLogWithoutQueries(const std::string& log, const std::vector<std::string>& secrets) {
    // Compiled once and kept for later calls. The path part admits neither "?" nor "%", so a
    // logged query fails the match even when escaped, and "-" is accepted in place of a status or
    // size.
    static const std::regex kLine(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ [A-Z]+ /[A-Za-z0-9./]* (\d{3}|-) (\d+|-))");
    // An empty log passes, as there is nothing to match. Tests that need entries count them with
    // logLines.
    for (const auto& line : logLines(log)) {
        EXPECT_TRUE(std::regex_match(line, kLine)) << line;
    }
    EXPECT_EQ(log.find('?'), std::string::npos) << log;
    expectNoneOf(log, secrets);
}

class VcardServiceProcess : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no file is written relative to
    // an empty path.
    void SetUp() override { ASSERT_FALSE(dir.path().empty()); }

    // A failed ASSERT leaves only this helper, not the test that called it.
    void start(const std::vector<std::string>& arguments = {}) {
        ASSERT_TRUE(service.start(arguments, dir.path())) << service.errors();
    }

    // Members are destroyed in reverse order, so service goes before dir, the directory its log
    // files are written to.
    TemporaryDirectory dir;
    ServiceProcess service;
};

}  // namespace

TEST_F(VcardServiceProcess, ARichContactsLinkGivesAFileThatVobjectReads) {
    start();
    RichContact contact;
    // The same text makes both the link and the expected body, so the comparison below covers the
    // whole way through escaping and decoding.
    std::string lines = contact.vcardLines();
    std::string link = service.url() + "?" + escapeQuery(lines);

    HttpResult answer = fetch(link, dir.path());
    ASSERT_EQ(answer.status, 200) << answer.body;
    // header() answers an optional, and an empty one equals no string, so a missing header fails
    // here without being dereferenced.
    EXPECT_EQ(answer.header("Content-Type"), "text/vcard; charset=utf-8");
    // In the file name the accented letter becomes a plain "e" and the apostrophe is dropped. The
    // name already ends in "Jr.", and only one dot stands before "vcf".
    EXPECT_EQ(answer.header("Content-Disposition"),
              "attachment; filename=\"Dr. Zoe Ann OBrien-Smith Jr.vcf\"");
    EXPECT_EQ(answer.header("Cache-Control"), "no-store");
    EXPECT_EQ(answer.header("X-Content-Type-Options"), "nosniff");
    // Apart from the line ends, the lines must come back byte for byte. The long home address thus
    // also has to arrive unfolded, on a single line.
    EXPECT_EQ(answer.body, "BEGIN:VCARD\r\nVERSION:3.0\r\n" + withCrlf(lines) + "END:VCARD\r\n");

    writeFile(dir.path() / "contact.vcf", answer.body);
    // With -c, Python puts the arguments after the code into sys.argv from index 1, which is where
    // the script looks for the file.
    ProgramResult read = runProgram(
        {"/usr/bin/python3", "-c", kVobjectReader, (dir.path() / "contact.vcf").string()},
        dir.path());
    ASSERT_EQ(read.exitStatus, 0) << "python3 with python3-vobject is needed: " << read.err;
    EXPECT_EQ(read.out, expectedVobjectReading(contact));

    // The log is read after the exit, when the process can no longer add to it.
    ASSERT_EQ(service.stop(SIGTERM), 0) << service.errors();
    std::string log = service.accessLog();
    EXPECT_EQ(logLines(log).size(), 1u) << log;
    // The logged size is that of the body alone, without headers, and the path is a bare "/" in
    // spite of the long query.
    EXPECT_NE(log.find(" GET / 200 " + std::to_string(answer.body.size())), std::string::npos)
        << log;
    // The words are runs of plain ASCII that look the same escaped and decoded, so a leak in
    // either form is found. "Zo" stops before the accented letter for that reason.
    expectLogWithoutQueries(log, {"Zo", "Brien", "7700", "example", "Paris", "FN", "%"});
    expectNoneOf(service.errors(), {"Zo", "Brien", "7700", "example", "Paris", "FN"});
}

TEST_F(VcardServiceProcess, RefusesBadQueriesOtherPathsAndOtherMethods) {
    start();
    std::string overLimit = "FN:";
    // Three bytes of "FN:" and 65534 of padding make 65537, one over the limit. The line is
    // otherwise a well-formed property, so only its length can get it refused.
    overLimit.append(kQueryLimit + 1 - overLimit.size(), 'a');
    struct Case {
        // url() already ends in "/", so an empty suffix asks for "/" and "favicon.ico" for
        // "/favicon.ico".
        std::string suffix;  // after the service address
        std::vector<std::string> curlArguments;
        int status;
        const char* why;
    } cases[] = {
        {"", {}, 400, "no query"},
        {"?", {}, 400, "an empty query"},
        {"?FN:Eve%0AEND:VCARD%0ABEGIN:VCARD%0AFN:Mallory%0A", {}, 400, "a second card"},
        {"?BEGIN:VCARD%0AFN:Eve", {}, 400, "a BEGIN line"},
        {"?FN:Eve%0Aversion:2.1", {}, 400, "a VERSION line"},
        {"?FN:Eve%00", {}, 400, "NUL"},
        {"?FN:Eve%1B", {}, 400, "a control character"},
        {"?FN:Eve%C3%28", {}, 400, "not UTF-8"},
        {"?FN:Eve%G1", {}, 400, "a malformed escape"},
        {"?Eve%20without%20a%20colon", {}, 400, "not a property line"},
        {"?" + overLimit, {}, 400, "one byte over 64 KiB"},
        {"favicon.ico", {}, 404, "another path"},
        {"vcard?FN:Eve", {}, 404, "another path with a good query"},
        {"?FN:Eve", {"--request", "POST"}, 405, "POST"},
        {"?FN:Eve", {"--data", "FN:Eve"}, 405, "POST with a body, never read"},
        {"?FN:Eve", {"--request", "PUT"}, 405, "PUT"},
        {"?FN:Eve", {"--request", "DELETE"}, 405, "DELETE"},
    };
    for (const auto& c : cases) {
        // One process serves all the rows, so a refused request must also leave it able to answer
        // the next one.
        HttpResult answer = fetch(service.url() + c.suffix, dir.path(), c.curlArguments);
        EXPECT_EQ(answer.status, c.status) << c.why;
        EXPECT_FALSE(answer.header("Content-Disposition")) << c.why;
        EXPECT_EQ(answer.body.find("BEGIN:VCARD"), std::string::npos) << c.why;
        EXPECT_EQ(answer.header("Content-Type"), "text/plain; charset=utf-8") << c.why;
        EXPECT_EQ(answer.header("Cache-Control"), "no-store") << c.why;
        if (c.status == 405) {
            EXPECT_EQ(answer.header("Allow"), "GET, HEAD") << c.why;
        }
    }

    // The limit itself: a query of exactly 64 KiB still gets its file.
    std::string atLimit = "FN:Eve%0AX-PAD:";
    // The start is 15 bytes long, counting %0A as three, so 65521 bytes of padding bring it to
    // exactly 65536. They go into X-PAD and not into FN, from which the file name is made.
    atLimit.append(kQueryLimit - atLimit.size(), 'a');
    EXPECT_EQ(fetch(service.url() + "?" + atLimit, dir.path()).status, 200);

    // HEAD: the file's headers, no body.
    HttpResult head = fetch(service.url() + "?FN:Eve", dir.path(), {"--head"});
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Disposition"), "attachment; filename=\"Eve.vcf\"");
    EXPECT_EQ(head.body.find("BEGIN:VCARD"), std::string::npos);

    ASSERT_EQ(service.stop(SIGTERM), 0) << service.errors();
    std::string log = service.accessLog();
    // One entry for each row, plus the request at the limit and the HEAD request: 17 + 2 = 19.
    // Refused requests are logged too.
    EXPECT_EQ(logLines(log).size(), std::size(cases) + 2) << log;
    // The line break in the searched text makes sure that the logged size is exactly 0 and ends
    // the line.
    EXPECT_NE(log.find(" HEAD / 200 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" POST / 405 "), std::string::npos) << log;
    EXPECT_NE(log.find(" GET /favicon.ico 404 "), std::string::npos) << log;
    expectLogWithoutQueries(log, {"Eve", "Mallory", "FN", "PAD", "aaaa"});
}

TEST_F(VcardServiceProcess, ServesHttpsWithTheCertificateGiven) {
    auto key = (dir.path() / "key.pem").string(), certificate = (dir.path() / "cert.pem").string();
    ProgramResult made = runProgram(
        {"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
         "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", certificate, "-days",
         "1", "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"},
        dir.path());
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    start({"--cert", certificate, "--key", key});
    EXPECT_NE(service.errors().find("listening on https://127.0.0.1:"), std::string::npos);

    RichContact contact;
    // --cacert makes curl trust this one certificate while still verifying it, so an answer also
    // shows that the service presented the certificate it was given.
    HttpResult answer = fetch(service.url("https") + "?" + escapeQuery(contact.vcardLines()),
                              dir.path(), {"--cacert", certificate});
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body,
              "BEGIN:VCARD\r\nVERSION:3.0\r\n" + withCrlf(contact.vcardLines()) + "END:VCARD\r\n");
    EXPECT_EQ(
        fetch(service.url("https") + "?FN:x%0AEND:VCARD", dir.path(), {"--cacert", certificate})
            .status,
        400);
    // Plain HTTP on the HTTPS port gets no HTTP answer at all, and certainly no card.
    HttpResult plain = fetch(service.url("http") + "?FN:x", dir.path());
    EXPECT_NE(plain.status, 200);
    EXPECT_EQ(plain.body.find("BEGIN:VCARD"), std::string::npos);

    EXPECT_EQ(service.stop(SIGTERM), 0) << service.errors();
    expectLogWithoutQueries(service.accessLog(), {"Zo", "Brien", "FN"});
}

TEST_F(VcardServiceProcess, AStopSignalFinishesTheRequestUnderWayThenExitsZero) {
    start();
    RawConnection connection;
    ASSERT_TRUE(connection.connectTo(service.port()));
    // One whole request first, so that the connection is known to be served, then half of the
    // next: its request line is in, its headers are not finished.
    ASSERT_TRUE(connection.send("GET /?FN:First HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    // Reading the first answer to its end matters: leftover bytes would otherwise stand in front
    // of the second answer and upset the check of its first line.
    ASSERT_NE(connection.receive(std::chrono::seconds(10)).find("FN:First"), std::string::npos);
    // Only the empty line that would end the headers is held back. It is sent after the service
    // has begun to stop.
    ASSERT_TRUE(connection.send("GET /?FN:Under%20Way HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    // Gives the service time to read the half request, so that the signal finds a request under
    // way and not an idle connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    service.sendSignal(SIGTERM);
    // New connections are refused from the moment it stops...
    bool refused = false;
    // The signal takes effect at some later moment, so this polls: 500 tries with 10 ms between
    // them allow about 5 seconds.
    for (int attempt = 0; attempt < 500 && !refused; ++attempt) {
        RawConnection probe;
        refused = !probe.connectTo(service.port());
        if (!refused)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(refused) << "still accepting connections after SIGTERM";
    // ...while the request under way still gets its whole answer.
    ASSERT_TRUE(connection.send("\r\n"));
    std::string answer = connection.receive(std::chrono::seconds(10));
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    // "Under Way" shows that this is the answer to the second request, and the blank line before
    // BEGIN that the card starts the body.
    EXPECT_NE(answer.find("\r\n\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:Under Way\r\nEND:VCARD\r\n"),
              std::string::npos)
        << answer;
    // No second signal is sent, so the exit has to follow from the SIGTERM above once the answer
    // is out.
    EXPECT_EQ(service.waitForExit(), 0) << service.errors();
    // The probes sent no request and so leave no entry; only the two requests on the first
    // connection count.
    EXPECT_EQ(logLines(service.accessLog()).size(), 2u) << service.accessLog();
}

TEST_F(VcardServiceProcess, BothStopSignalsExitZero) {
    for (int stopSignal : {SIGTERM, SIGINT}) {
        // The same ServiceProcess is started again in the second round, so stop() has to leave it
        // ready for another start().
        start();
        EXPECT_EQ(fetch(service.url() + "?FN:x", dir.path()).status, 200);
        EXPECT_EQ(service.stop(stopSignal), 0) << stopSignal << ": " << service.errors();
    }
}

TEST_F(VcardServiceProcess, BoundsConnectionsAndClosesIdleOnes) {
    // With a single thread and two connections open at once, both can be answered only if an idle
    // connection does not hold the thread.
    start({"--threads", "1", "--max-connections", "2", "--timeout", "2"});
    const std::string request = "GET /?FN:x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // Held by pointer so that it can be closed in the middle of the test, while the other two live
    // to the end.
    auto first = std::make_unique<RawConnection>();
    RawConnection second, third;
    for (RawConnection* connection : {first.get(), &second}) {
        ASSERT_TRUE(connection->connectTo(service.port()));
        ASSERT_TRUE(connection->send(request));
        // The whole answer is read here, so the connection is known to be served and nothing is
        // left unread. closedByPeer below would not answer true if data still came.
        ASSERT_NE(connection->receive(std::chrono::seconds(60)).find("200 OK"), std::string::npos);
    }
    // Both kept alive: a third connection gets no answer while they are open...
    ASSERT_TRUE(third.connectTo(service.port()));
    // Connecting and sending can succeed before the service takes the connection, because the
    // kernel queues it. Only an answer would show that the limit was passed.
    ASSERT_TRUE(third.send(request));
    // This wait has to stay shorter than the idle timeout, or an expired connection would make
    // room for the third one.
    EXPECT_EQ(third.receive(std::chrono::milliseconds(500)).find("HTTP/"), std::string::npos);
    // ...and is served once one of them goes.
    first.reset();
    // The request is not sent again: the bytes sent earlier are still waiting and must be answered
    // now.
    EXPECT_NE(third.receive(std::chrono::seconds(60)).find("200 OK"), std::string::npos);
    // An idle connection is closed after the timeout (a deadline far beyond it, for a loaded
    // machine).
    EXPECT_TRUE(second.closedByPeer(std::chrono::seconds(60)));
    EXPECT_EQ(service.stop(SIGTERM), 0) << service.errors();
}

TEST(VcardServiceCommandLine, HelpAndMistakes) {
    TemporaryDirectory dir;
    // The macro has to be a string literal, as it is joined to the path by the compiler. It must
    // be an absolute path, which runProgram needs.
    const std::string binary = CARDLET_BINARY_DIR "/vcard-service/cardlet-vcard-service";
    ProgramResult help = runProgram({binary, "--help"}, dir.path());
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("--listen HOST[:PORT]"), std::string::npos) << help.out;
    ProgramResult version = runProgram({binary, "--version"}, dir.path());
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_TRUE(version.out.starts_with("cardlet-vcard-service 0.")) << version.out;
    EXPECT_NE(help.out.find("--cert FILE --key FILE"), std::string::npos) << help.out;

    // A host name is listened on at its address.
    ServiceProcess running;
    // Port 0 lets the system choose a free port. The process is kept running through the table
    // below, where its port serves as the one already in use.
    ASSERT_TRUE(running.start({"--listen", "localhost:0"}, dir.path())) << running.errors();
    // Exit status 2 goes with a command line that cannot be understood, 1 with one that is well
    // formed but cannot be carried out, such as an unreadable certificate or a taken port.
    struct Case {
        std::vector<std::string> arguments;
        int exitStatus;
        std::string error;
        const char* why;
    } cases[] = {
        {{"--bogus"}, 2, "cardlet-vcard-service: unknown option --bogus", "an unknown option"},
        {{"--listen", "[::1"}, 2, "cardlet-vcard-service: --listen needs", "a bad address"},
        {{"--cert", "/nonexistent/cert.pem", "--key", "/nonexistent/key.pem"},
         1,
         "cardlet-vcard-service: cannot read /nonexistent/cert.pem",
         "a missing certificate"},
        {{"--cert", "/dev/null", "--key", "/dev/null"},
         1,
         "cardlet-vcard-service: /dev/null is not a PEM file",
         "not a file"},
        {{"--listen", "127.0.0.1:" + std::to_string(running.port())},
         1,
         "cardlet-vcard-service: cannot listen on 127.0.0.1:",
         "a port in use"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {binary};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ProgramResult result = runProgram(argv, dir.path());
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.why;
        // Only the start of the message is compared, so the port number and whatever follows it
        // may vary.
        EXPECT_EQ(result.err.rfind(c.error, 0), 0u) << c.why << ": " << result.err;
    }
    // The first instance must still stop normally after another one has tried to take its port.
    EXPECT_EQ(running.stop(SIGTERM), 0);
}
