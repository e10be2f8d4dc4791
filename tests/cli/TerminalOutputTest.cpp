// No text from a link or a card reaches the terminal as something the terminal would act on:
// the escaping itself, a terminal that gets a file's bytes, and every command that prints
// contact text, run as processes on a contact made of escape sequences.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "AddressBook/ABAddressBook.h"
#include "Classes/ABPersonSerializer.h"
#include "Classes/ImportLink.h"
#include "Foundation/TemporaryDirectory.h"
#include "cli/PrintableText.h"
#include "tests/cli/CardletWithInput.h"

namespace {

TEST(PrintableText, EscapesWhatATerminalWouldActOn) {
    struct Case {
        std::string text;
        std::string line;   // printableText
        std::string lines;  // printableLines
        const char* why;
    } cases[] = {
        {"Jane Doe", "Jane Doe", "Jane Doe", "plain text is left alone"},
        {"Zo\xC3\xAB \xE6\x9D\x8E", "Zo\xC3\xAB \xE6\x9D\x8E", "Zo\xC3\xAB \xE6\x9D\x8E",
         "letters of any script stay"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07", "\\x1b]0;owned\\x07", "OSC title with BEL"},
        {"a\x1b[2Jb", "a\\x1b[2Jb", "a\\x1b[2Jb", "CSI through ESC"},
        {"a\xC2\x9B"
         "2Jb",
         "a\\u009b2Jb", "a\\u009b2Jb", "CSI as the C1 control U+009B"},
        {"\xC2\x80\xC2\x9F", "\\u0080\\u009f", "\\u0080\\u009f", "both ends of C1"},
        {"a\x7f", "a\\x7f", "a\\x7f", "DEL"},
        {"a\x9b"
         "b",
         "a\\x9bb", "a\\x9bb", "a lone byte that is not UTF-8"},
        {"\xC0\x9B", "\\xc0\\x9b", "\\xc0\\x9b", "an overlong form is no character"},
        {"\xE2\x80\xAEtxt.exe", "\\u202etxt.exe", "\\u202etxt.exe", "right-to-left override"},
        {"\xE2\x81\xA6x\xE2\x81\xA9", "\\u2066x\\u2069", "\\u2066x\\u2069", "bidi isolates"},
        {"one\ntwo\tthree", "one\\ntwo\\tthree", "one\ntwo\tthree", "breaks: one line or kept"},
        {"a\r\nb\rc", "a\\r\\nb\\rc", "a\r\nb\\rc", "a CR is kept only as part of CRLF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printableText(c.text, SIZE_MAX), c.line) << c.why;
        EXPECT_EQ(printableLines(c.text), c.lines) << c.why;
    }
    // A cut never splits a character into bytes that would show as escapes.
    EXPECT_EQ(printableText("ab\xC3\xAB", 3), "ab...");
    EXPECT_EQ(printableText("abc", 3), "abc");
}

TEST(PrintableText, AFileGoesToAPipeAsItIsAndToATerminalEscaped) {
    const std::string card = "BEGIN:VCARD\r\nFN:Eve\x1b[2J\r\nEND:VCARD\r\n";
    const std::string escaped = "BEGIN:VCARD\r\nFN:Eve\\x1b[2J\r\nEND:VCARD\r\n";
    struct Sink {
        int readFd = -1;
        FILE* write = nullptr;
    };
    const auto drain = [](int fd) {
        std::string got;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            got.append(buffer, static_cast<size_t>(n));
        return got;
    };

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    FILE* pipeOut = ::fdopen(pipeFds[1], "w");
    ASSERT_TRUE(pipeOut);
    ASSERT_TRUE(writeData(pipeOut, card));
    ASSERT_EQ(std::fclose(pipeOut), 0);
    EXPECT_EQ(drain(pipeFds[0]), card);
    ::close(pipeFds[0]);

    // A real terminal: the subsidiary side of a pseudo-terminal, raw so that it passes bytes on.
    const int primary = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(primary, 0);
    ASSERT_EQ(::grantpt(primary), 0);
    ASSERT_EQ(::unlockpt(primary), 0);
    const int subsidiary = ::open(::ptsname(primary), O_RDWR | O_NOCTTY);
    ASSERT_GE(subsidiary, 0);
    termios mode{};
    ASSERT_EQ(::tcgetattr(subsidiary, &mode), 0);
    ::cfmakeraw(&mode);
    ASSERT_EQ(::tcsetattr(subsidiary, TCSANOW, &mode), 0);
    FILE* terminal = ::fdopen(subsidiary, "w");
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(writeData(terminal, card));
    ASSERT_EQ(std::fclose(terminal), 0);
    std::string got;
    char buffer[4096];
    ssize_t n;
    while (got.size() < escaped.size() && (n = ::read(primary, buffer, sizeof buffer)) > 0)
        got.append(buffer, static_cast<size_t>(n));
    ::close(primary);
    EXPECT_EQ(got, escaped);
}

// What no command's output may hold: C0 controls but line feed and tab (and CR before LF), DEL,
// C1 controls, bidi controls, bytes that are not UTF-8.
std::string firstControl(const std::string& text) {
    const std::string shown = printableLines(text);
    if (shown == text)
        return "";
    size_t at = 0;
    while (at < text.size() && at < shown.size() && text[at] == shown[at])
        ++at;
    return "at byte " + std::to_string(at) + ": " + shown.substr(at, 20);
}

ABRecordRef hostile() {
    ABRecordRef person = ABPersonCreate();
    const std::pair<ABPropertyID, const char*> values[] = {
        {kABPersonFirstNameProperty, "Eve\x1b]0;owned\x07"},
        {kABPersonLastNameProperty,
         "Mallory\xC2\x9B"
         "31m"},
        {kABPersonOrganizationProperty,
         "\xE2\x80\xAE"
         "Corp"},
        {kABPersonNoteProperty, "line one\n\x1b[2Jline two\x7f"},
    };
    for (const auto& [property, text] : values)
        EXPECT_TRUE(ABRecordSetValue(person, property, Value(text), nullptr));
    auto phones = ABMultiValueCreateMutable(kABMultiStringPropertyType);
    EXPECT_TRUE(ABMultiValueAddValueAndLabel(phones, Value("+1 555\x1b[8m 0100"),
                                             std::string_view("\x1b[5mBlink"), nullptr));
    EXPECT_TRUE(
        ABRecordSetValue(person, kABPersonPhoneProperty, Value(ABMultiValueRef(phones)), nullptr));
    return person;
}

TEST(TerminalOutput, NoCommandPrintsAContactsControlCharacters) {
    auto writer = alloc<ABPersonSerializer>();
    ASSERT_TRUE(writer->initWithPerson(hostile()));
    const std::string link = importLinkWithPayload(writer->serialized().value_or(""));
    TemporaryDirectory dir;
    const std::string vcf = (dir.path() / "eve.vcf").string();
    std::ofstream(vcf, std::ios::binary)
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ivy\x1b[2J\xC2\x9B\r\nN:Ivy\x1b[2J\xC2\x9B;;;;\r\n"
           "NOTE:\xE2\x80\xAEgnp.exe\r\nEND:VCARD\r\n";
    const std::string data = (dir.path() / "data").string();
    struct Case {
        std::vector<std::string> args;
        const char* why;
    } cases[] = {
        {{"show", link}, "the summary of a link"},
        {{"receive", link, "--preview"}, "the preview of an import"},
        {{"receive", link}, "the confirmation names the contact"},
        {{"receive", link, "--preview"}, "the preview of a merge with the stored contact"},
        {{"import", vcf, "--dry-run"}, "what an import would do, by name"},
        {{"import", vcf}, "what an import did"},
        {{"contacts"}, "the list of stored names"},
        {{"send", "1", "--print"}, "the email of a stored contact"},
        {{"show", "--json", link}, "the link's contact as JSON"},
        {{"receive", link, "--preview", "--json"}, "the preview as JSON"},
        {{"contacts", "--json"}, "the stored names as JSON"},
        {{"search", "--json", "Eve"}, "a search's matches as JSON"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--data-dir", data};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const clitest::Outcome run = clitest::runCardletWithInput(args, "", "C.UTF-8");
        EXPECT_EQ(run.status, 0) << c.why << ": " << run.err;
        EXPECT_EQ(firstControl(run.out), "") << c.why << ":\n" << run.out;
        EXPECT_EQ(firstControl(run.err), "") << c.why << ":\n" << run.err;
    }
    // Shown, visibly, not dropped.
    const clitest::Outcome show = clitest::runCardletWithInput({"show", link}, "", "C.UTF-8");
    EXPECT_NE(show.out.find("Eve\\x1b]0;owned\\x07"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("\\u009b31m"), std::string::npos) << show.out;
}

}  // namespace
