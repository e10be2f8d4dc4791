#include <gtest/gtest.h>

#include "Classes/ABPersonSerializer.h"
#include "Classes/ImportLink.h"
#include "tests/Classes/ContactFixtures.h"
#include "tests/Classes/VCardTestSupport.h"
#include "tests/cli/CardletWithInput.h"

namespace {

using clitest::Outcome;

// Runs the cardlet binary with the arguments and standard input, in an English locale.
Outcome cardlet(const std::vector<std::string>& args, const std::string& input = "") {
    return clitest::runCardletWithInput(args, input, "en_GB.UTF-8");
}

std::string crlf(const std::string& lines) {
    std::string out;
    for (char ch : lines)
        out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    return out;
}

std::string richLink() {
    auto writer = alloc<ABPersonSerializer>();
    EXPECT_TRUE(writer->initWithPerson(fixtures::richContact()));
    return importLinkWithPayload(writer->serialized().value_or(""));
}

const char kSorry[] = "I'm sorry, I couldn't read the contact details from that URL.\n";
const char kUsage[] = "usage: cardlet show [--vcard|--json] LINK|PAYLOAD|-\n";

}  // namespace

TEST(ShowCommand, PrintsTheSummaryAndTheVcard) {
    const std::string link = richLink();
    const std::string payload = link.substr(kImportLinkPrefix.size());
    const std::string summary = vcardtest::readFile(CARDLET_TEST_DATA "/rich-contact.summary.txt");
    const std::string vcard =
        "BEGIN:VCARD\r\nVERSION:3.0\r\n" +
        crlf(vcardtest::readFile(CARDLET_TEST_DATA "/rich-contact.vcard.txt")) + "END:VCARD\r\n";
    ASSERT_FALSE(summary.empty());
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string out;
        const char* why;
    } cases[] = {
        {{"show", link}, "", summary, "a link on the command line"},
        {{"show", payload}, "", summary, "a bare payload"},
        {{"show", "-"}, link + "\n", summary, "a link on standard input"},
        {{"show", "-"}, payload + "\n", summary, "a payload on standard input"},
        {{"show", "--vcard", link}, "", vcard, "a vCard file with CRLF line ends"},
        {{"show", "--vcard", "-"}, payload, vcard, "a vCard from standard input"},
    };
    for (const auto& c : cases) {
        const Outcome run = cardlet(c.args, c.input);
        EXPECT_EQ(run.status, 0) << c.why << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.why;
        EXPECT_EQ(run.err, "") << c.why;
    }
}

TEST(ShowCommand, FailuresAndUsage) {
    const std::string link = richLink();
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string err;
        const char* why;
    } cases[] = {
        {{"show", "cardlet://add/QUJD"}, "", 1, kSorry, "a payload that is no property list"},
        {{"show", "cardlet://add"}, "", 1, kSorry, "an empty payload"},
        {{"show", "QUJD"}, "", 1, kSorry, "a bare payload that is no property list"},
        {{"show", "-"},
         std::string(kMaxImportLinkLength + 1, 'A'),
         1,
         kSorry,
         "standard input over 1 MiB"},
        {{"show", "cardlet://ADD/" + link.substr(14)},
         "",
         1,
         "cardlet show: not an import link (cardlet://add/...)\n",
         "a host other than add"},
        {{"show"}, "", 2, kUsage, "no link"},
        {{"show", link, link}, "", 2, kUsage, "two links"},
        {{"show", "--vcard", "--json", link}, "", 2, kUsage, "two forms at once"},
        {{"show", "--xml", link},
         "",
         2,
         "cardlet show: unknown option --xml (see cardlet help show)\n",
         "an unknown option"},
    };
    for (const auto& c : cases) {
        const Outcome run = cardlet(c.args, c.input);
        EXPECT_EQ(run.status, c.status) << c.why;
        EXPECT_EQ(run.err, c.err) << c.why;
        EXPECT_EQ(run.out, "") << c.why;
    }
}
