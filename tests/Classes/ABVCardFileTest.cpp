// Reading vCard files from outside: what is refused as a whole (with why), the encodings and line
// ends taken, and the bounds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "Classes/ABVCardFile.h"
#include "Classes/ABVCardMapper.h"
#include "VCardTestSupport.h"

using namespace vcardtest;
using namespace std::string_literals;

namespace {

// Reads vCards from byte strings and from paths and checks the outcome: the exact refusal message
// with no card kept, or the cards with their line numbers and text. Tables of cases run in loops,
// each with a label that tells which one failed. Two tests also pass an accepted card to the
// mapper to check the name in it. Reading from memory is the yardstick in the last test, which
// compares reading from disk with it.
const std::string kCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nEND:VCARD\r\n";

// Low enough for short literals to pass one limit at a time: four copies of the 52-byte kCard are
// 208 bytes, over 3 cards but far under 4096 bytes, and the 600-byte note breaks the 512 bytes of
// one card alone.
ABVCardLimits smallLimits() {
    ABVCardLimits limits;
    limits.maxFileBytes = 4096;
    limits.maxCards = 3;
    limits.maxCardBytes = 512;
    return limits;
}

TEST(ABVCardFile, RefusesWhatIsNotAWholeVCardFile) {
    struct Case {
        const char* why;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"an empty file", "", "not a vCard file: it holds no card"},
        {"only blank lines", "\r\n  \r\n\t\n", "not a vCard file: it holds no card"},
        {"plain text", "Dear Jane,\nhere is my address.\n",
         "not a vCard file: line 1 is not BEGIN:VCARD"},
        {"a calendar", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n",
         "not a vCard file: line 1 is not BEGIN:VCARD"},
        {"binary data", "BEGIN:VCARD\r\n\x01\x02\0\x03"s, "not a vCard file: it holds binary data"},
        {"a card that never ends", "BEGIN:VCARD\r\nN:Doe;Jane\r\n",
         "the card on line 1 has no END:VCARD"},
        {"a nested card that never ends",
         "\r\nBEGIN:VCARD\r\nAGENT:\r\nBEGIN:VCARD\r\nEND:VCARD\r\n",
         "the card on line 2 has no END:VCARD"},
        {"text between cards", kCard + "N:stray\r\n" + kCard, "line 5 is outside any card"},
        {"more cards than allowed", kCard + kCard + kCard + kCard,
         "the file holds more than 3 cards"},
        {"a card larger than allowed",
         "BEGIN:VCARD\r\nNOTE:" + std::string(600, 'x') + "\r\nEND:VCARD\r\n",
         "the card on line 1 is larger than 512 bytes"},
        {"a file larger than allowed", std::string(5000, '\n'),
         "the file is larger than 4096 bytes"},
        {"UTF-16 that is not", "\xff\xfe\x41"s, "not a vCard file: the text is not valid UTF-16LE"},
    };
    for (const Case& c : cases) {
        ABVCardFile file;
        std::string error;
        EXPECT_FALSE(file.initWithData(c.bytes, &error, smallLimits())) << c.why;
        EXPECT_EQ(error, c.message) << c.why;
        // No card survives a refusal, even when complete ones came first, such as the one before
        // the stray line or the three before the fourth.
        EXPECT_EQ(file.count(), 0u) << c.why;
    }
}

// Right for ASCII alone: each byte becomes the low half of a code unit with a zero high half, so B
// (0x42) is written as 42 00 after the mark FF FE.
std::string utf16le(const std::string& ascii) {
    std::string out = "\xff\xfe";
    for (char c : ascii)
        out += std::string{c, '\0'};
    return out;
}

TEST(ABVCardFile, TakesTheEncodingsAndLineEndsExportersWrite) {
    struct Case {
        const char* why;
        std::string bytes;
        size_t cards;
    };
    const Case cases[] = {
        {"CR LF", kCard + kCard, 2},
        {"LF alone (Unix tools, vCard 4.0 writers)",
         "BEGIN:VCARD\nVERSION:4.0\nN:Doe;Jane;;;\nEND:VCARD\n", 1},
        {"CR alone (old Mac exports)", "BEGIN:VCARD\rVERSION:3.0\rN:Doe;Jane;;;\rEND:VCARD\r", 1},
        {"a UTF-8 byte-order mark", "\xef\xbb\xbf" + kCard, 1},
        {"UTF-16 with its mark (Windows exports)", utf16le(kCard), 1},
        {"lower-case frame, blank lines around",
         "\r\n\r\nbegin:vcard\r\nN:Doe;Jane\r\nend:vcard  \r\n\r\n", 1},
        {"no line end after the last END", "BEGIN:VCARD\r\nN:Doe;Jane\r\nEND:VCARD", 1},
    };
    for (const Case& c : cases) {
        ABVCardFile file;
        std::string error;
        ASSERT_TRUE(file.initWithData(c.bytes, &error)) << c.why << ": " << error;
        ASSERT_EQ(file.count(), c.cards) << c.why;
        ABVCardLeftOut leftOut;
        const ABRecordRef person = ABVCardMapper().personFromCard(file.cards()[0], leftOut);
        EXPECT_EQ(ABRecordCopyCompositeName(person).value_or(""), "Jane Doe") << c.why;
        EXPECT_EQ(file.cards()[0].line, c.bytes.rfind("\r\n\r\nbegin", 0) == 0 ? 3u : 1u) << c.why;
    }
}

// vCard 2.1 may carry another person's card inside one (AGENT); it has no place in a record,
// and the properties after it still belong to the outer card.
TEST(ABVCardFile, ACardNestedInAnotherIsLeftOutAndCounted) {
    // The inner card has its own name and number, so mixing the two levels would show a wrong name
    // or a second phone. The mobile number follows the inner END, which must close the inner card
    // alone.
    const std::string text =
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Doe;Jane\r\nAGENT:\r\nBEGIN:VCARD\r\nN:Agent;Secret\r\n"
        "TEL:007\r\nEND:VCARD\r\nTEL;CELL:+1 555 0100\r\nEND:VCARD\r\n";
    ABVCardFile file;
    std::string error;
    ASSERT_TRUE(file.initWithData(text, &error)) << error;
    ASSERT_EQ(file.count(), 1u);
    ABVCardLeftOut leftOut;
    const ABRecordRef person = ABVCardMapper().personFromCard(file.cards()[0], leftOut);
    EXPECT_EQ(ABRecordCopyCompositeName(person).value_or(""), "Jane Doe");
    EXPECT_EQ(describeValue(ABRecordCopyValue(person, kABPersonPhoneProperty)),
              "[\n    <_$!<Mobile>!$_> \"+1 555 0100\" ]");
    // The nested card counts once under AGENT; its N and TEL are not counted on their own.
    EXPECT_EQ(leftOut, (ABVCardLeftOut{{"AGENT", 1}})) << ABVCardLeftOutDescription(leftOut);
}

TEST(ABVCardFile, ReadsOnlyRegularFilesWithinTheLimit) {
    TemporaryDirectory directory;
    writeFile(directory / "contacts.vcf", kCard);
    // One small card and 5000 line ends make 5052 bytes, so it is the file limit that refuses
    // this, not the card limits.
    writeFile(directory / "large.vcf", kCard + std::string(5000, '\n'));
    ASSERT_EQ(mkfifo((directory / "fifo.vcf").c_str(), 0600), 0);
    struct Case {
        const char* why;
        std::filesystem::path path;
        const char* message;  // nullptr: read
    };
    const Case cases[] = {
        {"a regular file", directory / "contacts.vcf", nullptr},
        {"a missing file", directory / "missing.vcf", "No such file or directory"},
        {"a directory", directory.path(), "it is a directory"},
        // Opened without blocking: the test would hang here otherwise.
        {"a FIFO", directory / "fifo.vcf", "not a regular file"},
        {"a device", "/dev/zero", "not a regular file"},
        {"a file over the limit", directory / "large.vcf", "the file is larger than 4096 bytes"},
    };
    for (const Case& c : cases) {
        ABVCardFile file;
        std::string error;
        const bool read = file.initWithContentsOfFile(c.path, &error, smallLimits());
        if (!c.message) {
            EXPECT_TRUE(read) << c.why << ": " << error;
            EXPECT_EQ(file.count(), 1u) << c.why;
        } else {
            EXPECT_FALSE(read) << c.why;
            EXPECT_EQ(error, c.message) << c.why;
        }
    }
}

// A file is read and cut a piece (1 MiB) at a time; a line end split between two pieces (CR, then
// LF or CR LF in the next) must read as it does in one piece, and so must every file above.
TEST(ABVCardFile, AFileReadInPiecesIsCutAsTheSameTextWhole) {
    TemporaryDirectory directory;
    // An ASSERT in a lambda leaves just the lambda: a differing count skips the indexing below for
    // this input, and the next input still runs.
    const auto sameAsWhole = [&](const std::string& bytes, const std::string& why,
                                 const ABVCardLimits& limits) {
        ABVCardFile whole, read;
        std::string wholeError, readError;
        const bool wholeOK = whole.initWithData(bytes, &wholeError, limits);
        writeFile(directory / "file.vcf", bytes);
        const bool readOK = read.initWithContentsOfFile(directory / "file.vcf", &readError, limits);
        EXPECT_EQ(readOK, wholeOK) << why;
        EXPECT_EQ(readError, wholeError) << why;
        ASSERT_EQ(read.count(), whole.count()) << why;
        for (size_t i = 0; i < whole.count(); ++i) {
            EXPECT_EQ(read.cards()[i].line, whole.cards()[i].line) << why << ", card " << i;
            EXPECT_EQ(read.cards()[i].text, whole.cards()[i].text) << why << ", card " << i;
            EXPECT_EQ(read.cards()[i].nestedCards, whole.cards()[i].nestedCards) << why;
        }
    };
    // Has to equal the reader's piece size: with another value the line ends below would no longer
    // meet the border, and the test would pass without trying it.
    constexpr size_t kPiece = size_t{1} << 20;
    for (const std::string end : {"\r\n", "\r", "\n", "\r\r\n"}) {
        const std::string card = "BEGIN:VCARD" + end + "N:Doe;Jane;;;" + end + "END:VCARD" + end;
        std::string filler;
        // Leaves more than 200 bytes before the border, enough for the opening of the last card,
        // so the unsigned subtraction for noteLength cannot wrap.
        while (filler.size() + card.size() < kPiece - 200)
            filler += card;
        for (size_t shift = 0; shift < 8; ++shift) {
            // The last card's note line ends at the piece's end, give or take a few bytes.
            const size_t noteStart = filler.size() + 11 + end.size() + 5;
            // The line end after the note starts at kPiece - 4 + shift, from 4 bytes before the
            // border to 3 after it. With CR LF, shift 3 puts CR last in one piece and LF first in
            // the next; with CR CR LF, shift 2 splits before the LF and shift 3 after the first
            // CR.
            const size_t noteLength = kPiece - 4 + shift - noteStart;
            const std::string bytes = filler + "BEGIN:VCARD" + end +
                                      "NOTE:" + std::string(noteLength, 'x') + end + "END:VCARD" +
                                      end + card;
            sameAsWhole(
                bytes,
                "line end " + std::to_string(end.size()) + " bytes, shift " + std::to_string(shift),
                ABVCardLimits());
        }
    }
    const std::string small[] = {
        "",
        "Dear Jane,\nhere is my address.\n",
        "BEGIN:VCARD\r\n\x01\x02\0\x03"s,
        // Binary data is told before a line outside any card, wherever it is.
        kCard + "N:stray\r\n" + kCard + "\0"s,
        "BEGIN:VCARD\r\nN:Doe;Jane\r\n",
        kCard + kCard + kCard + kCard,
        "\xef\xbb\xbf" + kCard,
        utf16le(kCard),
        "\xff\xfe\x41"s,
        "BEGIN:VCARD\r\nN:Doe;Jane\r\nEND:VCARD",
        "BEGIN:VCARD\r\nVERSION:2.1\r\nAGENT:\r\nBEGIN:VCARD\r\nN:A;B\r\nEND:VCARD\r\nN:Doe;"
        "Jane\r\n"
        "END:VCARD\r\n",
    };
    // The small limits make the four-card input a refusal both ways, so that message is compared
    // as well.
    for (const std::string& bytes : small)
        sameAsWhole(bytes, "\"" + bytes.substr(0, 30) + "\"", smallLimits());
}

}  // namespace
