/*
 * Pins down how the query of a link becomes a vCard file, or a reason for refusing it. Tables of
 * queries run through vcardFileFromQuery, once for input that must give a file and once for input
 * that must not. The size limit has its own test because it counts the bytes before decoding. The
 * remaining tests call the building blocks directly: fileNameStem, percentDecode and isValidUtf8.
 */
#include "vcard-service/VcardQuery.h"

#include <gtest/gtest.h>

#include <string>

using namespace vcardservice;

namespace {

// Wraps the given lines as the service does. The lines must bring their own CRLF, the last one
// too, or END:VCARD would run on from it.
std::string card(std::string_view lines) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + std::string(lines) + "END:VCARD\r\n";
}

}  // namespace

TEST(VcardQuery, GoodQueriesGiveTheCardAndItsFileName) {
    // Queries are written as they stand in a link, bodies as they stand in the file.
    // "FN:Jane%0AN:;Jane;;;" has one line end but gives two complete lines, since the missing last
    // one is supplied. Apart from escapes and line ends the text must come through unchanged, even
    // a lower-case property name or an empty value; only the file name is simplified.
    struct Case {
        std::string query;
        std::string body;
        std::string fileName;
        const char* why;
    } cases[] = {
        {"FN:Jane%20Doe%0AN:Doe;Jane;;;%0A", card("FN:Jane Doe\r\nN:Doe;Jane;;;\r\n"),
         "Jane Doe.vcf", "the writer's two first lines, each ended by an escaped line break"},
        {"FN:Jane%0AN:;Jane;;;", card("FN:Jane\r\nN:;Jane;;;\r\n"), "Jane.vcf",
         "the line end after the last line is optional"},
        {"FN:A%0D%0AN:;A;;;%0D%0A", card("FN:A\r\nN:;A;;;\r\n"), "A.vcf",
         "CRLF line ends stay CRLF and are not doubled"},
        {"FN:A%0D%0AN:;A;;;%0A", card("FN:A\r\nN:;A;;;\r\n"), "A.vcf",
         "CRLF and LF line ends mixed"},
        {"FN:Zo%C3%AB%20M%C3%BCller%0A", card("FN:Zo\xC3\xAB M\xC3\xBCller\r\n"), "Zoe Muller.vcf",
         "UTF-8 passes through; the file name keeps the base letters"},
        {"FN:x%0ATEL;TYPE=cell,voice:+49%2030%201234%0A",
         card("FN:x\r\nTEL;TYPE=cell,voice:+49 30 1234\r\n"), "x.vcf",
         "a literal plus is a plus (the sender leaves it), not a space"},
        {"FN:x%0AEMAIL;TYPE=internet,work:a&b=c?d@example.org%0A",
         card("FN:x\r\nEMAIL;TYPE=internet,work:a&b=c?d@example.org\r\n"), "x.vcf",
         "literal &, = and ? belong to the text: the query is not split into parameters"},
        {"FN:x%0AEMAIL;TYPE=internet,work:a%26b%3Dc%3Fd%23e@example.org%0A",
         card("FN:x\r\nEMAIL;TYPE=internet,work:a&b=c?d#e@example.org\r\n"), "x.vcf",
         "the same characters escaped, and an escaped #"},
        {"FN:x%0AADR;TYPE=home,postal:;;1%20Main%20St%5CnFlat%202;Leeds;;LS1;UK%0A",
         card("FN:x\r\nADR;TYPE=home,postal:;;1 Main St\\nFlat 2;Leeds;;LS1;UK\r\n"), "x.vcf",
         "a backslash escape in a value is kept as it is"},
        {"FN:100%25%20Smith%0A", card("FN:100% Smith\r\n"), "100 Smith.vcf",
         "an escaped percent sign"},
        {"fn:lower%0An:;x;;;%0A", card("fn:lower\r\nn:;x;;;\r\n"), "lower.vcf",
         "property names in any case; FN found case-insensitively"},
        {"N:Doe;Jane;;;%0A", card("N:Doe;Jane;;;\r\n"), "contact.vcf",
         "no FN line: the fallback file name"},
        {"FN:%0AN:;;;;%0A", card("FN:\r\nN:;;;;\r\n"), "contact.vcf",
         "an empty FN: the fallback file name"},
        {"FN;CHARSET=UTF-8:Jo%0AFN:Second%0A", card("FN;CHARSET=UTF-8:Jo\r\nFN:Second\r\n"),
         "Jo.vcf", "the first FN names the file, whatever its parameters"},
        {"FN:x%0AX-LABEL;X-Q=%22a;b:c,d%22,plain:v:w%0A",
         card("FN:x\r\nX-LABEL;X-Q=\"a;b:c,d\",plain:v:w\r\n"), "x.vcf",
         "quoted parameter values may hold ; : and , and the value may hold colons"},
        {"FN:x%0AX-EMPTY;TYPE=:%0A", card("FN:x\r\nX-EMPTY;TYPE=:\r\n"), "x.vcf",
         "an empty parameter value and an empty property value"},
        {"FN:x%0AX-BEGIN:y%0AX-END:z%0A", card("FN:x\r\nX-BEGIN:y\r\nX-END:z\r\n"), "x.vcf",
         "names that only contain BEGIN or END are other properties"},
        {"FN:x%0ANOTE:BEGIN:VCARD%0A", card("FN:x\r\nNOTE:BEGIN:VCARD\r\n"), "x.vcf",
         "BEGIN:VCARD inside a value stays inside that value"},
    };
    for (const auto& c : cases) {
        VcardQueryResult result = vcardFileFromQuery(c.query);
        // Stops the test before the file is dereferenced, and shows the reason that was given
        // instead.
        ASSERT_TRUE(result.file) << c.why << ": " << result.reason;
        EXPECT_EQ(result.file->body, c.body) << c.why;
        EXPECT_EQ(result.file->fileName, c.fileName) << c.why;
        // Together with the next test this keeps the result to one of two forms: a file and no
        // reason, or a reason and no file.
        EXPECT_TRUE(result.reason.empty()) << c.why;
    }
}

TEST(VcardQuery, BadQueriesGiveAReasonAndNoFile) {
    struct Case {
        std::string query;
        std::string reason;
        const char* why;
    } cases[] = {
        {"", "The link holds no vCard text.", "a missing or empty query"},
        {"FN:x%2", "The link holds a malformed percent escape.", "an escape cut short"},
        {"FN:x%G1", "The link holds a malformed percent escape.", "a non-hex escape"},
        {"FN:x%", "The link holds a malformed percent escape.", "a lone percent sign"},
        {"FN:%C3%28", "The vCard text is not valid UTF-8.", "a broken two-byte sequence"},
        {"FN:%C0%AF", "The vCard text is not valid UTF-8.", "an overlong form of /"},
        {"FN:%ED%A0%80", "The vCard text is not valid UTF-8.", "a UTF-16 surrogate"},
        {"FN:%F4%90%80%80", "The vCard text is not valid UTF-8.", "beyond U+10FFFF"},
        {"FN:%E2%82", "The vCard text is not valid UTF-8.", "a sequence cut off at the end"},
        {"FN:a%00b", "Line 1 holds a control character.", "NUL"},
        {"FN:a%09b", "Line 1 holds a control character.", "a tab"},
        {"FN:a%0Db%0A", "Line 1 holds a control character.", "a carriage return mid-line"},
        {"FN:a%0D", "Line 1 holds a control character.", "a carriage return with no line feed"},
        {"FN:a%7F", "Line 1 holds a control character.", "DEL"},
        {"FN:a%C2%85", "Line 1 holds a control character.", "a C1 control (NEL)"},
        {"FN:a%0AN:%1B[31m", "Line 2 holds a control character.", "an escape sequence"},
        {"FN:a%0A%0AN:;a;;;", "Line 2 is empty.", "an empty line between lines"},
        {"%0A", "Line 1 is empty.", "nothing but a line end"},
        {"just%20text", "Line 1 is not a vCard property line.", "no colon"},
        {":value", "Line 1 is not a vCard property line.", "no name"},
        {"F%20N:x", "Line 1 is not a vCard property line.", "a space in the name"},
        {"%20FN:x", "Line 1 is not a vCard property line.",
         "a folded continuation line (the writer never folds)"},
        {"item1.TEL:1", "Line 1 is not a vCard property line.", "a group prefix"},
        {"TEL;TYPE:1", "Line 1 is not a vCard property line.", "a parameter without ="},
        {"TEL;=cell:1", "Line 1 is not a vCard property line.", "a parameter without a name"},
        {"TEL;TYPE=%22cell:1", "Line 1 is not a vCard property line.", "an unclosed quote"},
        {"TEL;TYPE=a%22b:1", "Line 1 is not a vCard property line.", "a quote inside a value"},
        {"TEL;TYPE=cell", "Line 1 is not a vCard property line.", "parameters and no value"},
        {"FN:Jane%0AEND:VCARD%0ABEGIN:VCARD%0AFN:Mallory%0A",
         "Line 2 would begin, end or version a card.", "a second card smuggled in"},
        {"BEGIN:VCARD%0AFN:x", "Line 1 would begin, end or version a card.", "a BEGIN line"},
        {"FN:x%0Aend:vcard", "Line 2 would begin, end or version a card.", "END in lower case"},
        {"FN:x%0AVersion:4.0", "Line 2 would begin, end or version a card.", "a VERSION line"},
        {"FN:x%0ABEGIN;X=y:VCARD", "Line 2 would begin, end or version a card.",
         "BEGIN with a parameter"},
        {std::string("FN:") + std::string(kMaxQueryBytes - 2, 'a'),
         "The vCard text is longer than 65536 bytes.", "one byte over the limit"},
    };
    for (const auto& c : cases) {
        VcardQueryResult result = vcardFileFromQuery(c.query);
        EXPECT_FALSE(result.file) << c.why;
        EXPECT_EQ(result.reason, c.reason) << c.why;
    }
}

TEST(VcardQuery, TheLimitIsOnTheQueryAsReceived) {
    // Exactly at the limit is fine, however short the decoded text becomes.
    std::string atLimit = "FN:x%0AX-PAD:";
    // The start is 13 bytes long, with %0A counted as three. At the 65536 bytes named in the
    // refusal text, 65523 letters fill it up exactly.
    atLimit.append(kMaxQueryBytes - atLimit.size(), 'a');
    ASSERT_EQ(atLimit.size(), kMaxQueryBytes);
    EXPECT_TRUE(vcardFileFromQuery(atLimit).file);
    std::string escaped = "FN:";
    // Adds whole escapes while they fit. Starting from 3 bytes, 21844 escapes make 65535, and the
    // next one would make 65538. The text decodes to just 21847 bytes, so the refusal below shows
    // that the count is taken before decoding.
    while (escaped.size() + 3 <= kMaxQueryBytes)
        escaped += "%41";
    EXPECT_TRUE(vcardFileFromQuery(escaped).file);
    EXPECT_FALSE(vcardFileFromQuery(escaped + "%41").file);
}

TEST(VcardQuery, FileNameStemKeepsSafeCharactersOnly) {
    // The input still has its vCard escapes, so "\\," must first become a comma, which is then
    // dropped, and "\\n" a line break, which becomes a space. Some literals are split in two
    // because \x takes every hex digit that follows: written in one piece, the "d" after \xB3
    // would be read as part of the escape.
    struct Case {
        std::string formattedName;  // as it stands in the card, vCard escapes included
        std::string stem;
        const char* why;
    } cases[] = {
        {"Jane Doe", "Jane Doe", "plain letters and a space"},
        {"Dr. Zo\xC3\xAB Ann O'Brien-Smith Jr.", "Dr. Zoe Ann OBrien-Smith Jr",
         "marks dropped from letters, the apostrophe dropped, the trailing dot trimmed"},
        {"Smith\\, John", "Smith John", "an escaped comma is a comma, which is dropped"},
        {"A\\;B", "AB", "an escaped semicolon"},
        {"Back\\\\slash", "Backslash", "an escaped backslash is a backslash, dropped"},
        {"Two\\nLines", "Two Lines", "an escaped line break separates words"},
        {"\"quoted\" /path/../x", "quoted path..x",
         "quotes and slashes never reach the header or a path"},
        {"  lots   of    space  ", "lots of space", "spaces collapsed and trimmed"},
        {"...hidden", "hidden", "leading dots would hide the file"},
        {"\xE5\xBC\xA0\xE4\xBC\x9F", "contact", "nothing safe left: the fallback"},
        {"\xC3\x86sir \xC3\x9F \xC5\x92uvre \xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "AEsir ss OEuvre Lodz", "ligatures and sharp s spelled out"},
        {"a\xC2\xA0"
         "b",
         "a b", "a non-breaking space is a space"},
        {"x\xC3\x97y\xC3\xB7z", "xyz", "the multiplication and division signs are dropped"},
        {"", "contact", "empty"},
        {"\\", "contact", "a lone backslash at the end"},
        {std::string(100, 'a'), std::string(kMaxFileNameStem, 'a'), "bounded length"},
        {std::string(kMaxFileNameStem - 1, 'a') + " b", std::string(kMaxFileNameStem - 1, 'a'),
         "no trailing space after the cut"},
        {"under_score-dash.dot", "under_score-dash.dot", "the safe punctuation stays"},
    };
    // The limit and the trimming work together: with limit - 1 letters and " b", the cut at the
    // limit leaves a space at the end, and that must go too. Where no usable character is left the
    // stem is "contact", so a stem is not empty.
    for (const auto& c : cases) {
        EXPECT_EQ(fileNameStem(c.formattedName), c.stem) << c.why;
    }
}

TEST(VcardQuery, PercentDecodingAndUtf8) {
    // Hex digits count in either case, and "+" stays a plus, unlike in form data where it stands
    // for a space.
    EXPECT_EQ(percentDecode("a%20b%2fc%2F+"), "a b/c/+");
    EXPECT_EQ(percentDecode("%e2%82%ac"), "\xE2\x82\xAC");
    // Empty input is a success with an empty result, which differs from the failures below.
    EXPECT_EQ(percentDecode(""), "");
    EXPECT_FALSE(percentDecode("%4"));
    // The first percent sign is followed by "%4", which is not a hex pair. The whole text fails;
    // the sign is not passed through as a literal with "%41" decoded after it.
    EXPECT_FALSE(percentDecode("%%41"));

    EXPECT_TRUE(isValidUtf8("ascii"));
    // The first and last code points of the two-, three- and four-byte forms: U+0080 and U+07FF,
    // U+0800 and U+FFFF, U+10000 and U+10FFFF. A bound that is off by one in the validator fails
    // here or in the lines below.
    EXPECT_TRUE(
        isValidUtf8("\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"));
    // A continuation byte with no lead byte before it.
    EXPECT_FALSE(isValidUtf8("\x80"));
    // Overlong forms, one for each length: U+007F in two bytes, then U+07FF in three and U+FFFF in
    // four. Each lies just below the smallest value that its length may carry.
    EXPECT_FALSE(isValidUtf8("\xC1\xBF"));
    EXPECT_FALSE(isValidUtf8("\xE0\x9F\xBF"));
    EXPECT_FALSE(isValidUtf8("\xF0\x8F\xBF\xBF"));
    // A lead byte of F5 would start beyond U+10FFFF, and FF does not occur in UTF-8 at all.
    EXPECT_FALSE(isValidUtf8("\xF5\x80\x80\x80"));
    EXPECT_FALSE(isValidUtf8("\xFF"));
}
