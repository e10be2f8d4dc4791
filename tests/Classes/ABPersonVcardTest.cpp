/*
 * Checks the vCard lines that vcard() gives for a contact: FN and N, then TEL, EMAIL and ADR lines
 * for the entries present. The text has bare line feeds and no BEGIN or END, so the last test adds
 * the envelope and CRLF endings before it hands the card to a separate parser. Before that, a
 * stored text pins the rich contact, and two tables pin the exact lines and the escaping. The
 * expected output of the parser test is built with json and must match Python's JSON writing
 * character for character.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Classes/ABPersonSerializer.h"
#include "Foundation/Subprocess.h"
#include "tests/Classes/ContactFixtures.h"

namespace {

using fixtures::dict;
using fixtures::multi;

// No locale or zone is set here, unlike for the summary, because none of the written lines holds a
// date.
std::string vcardOf(const ABRecordRef& person) {
    auto writer = alloc<ABPersonSerializer>();
    EXPECT_TRUE(writer->initWithPerson(person));
    return writer->vcard();
}

// Starts from a fresh record, so a case holds nothing but what it lists and its expected text can
// be complete.
ABRecordRef personWith(std::initializer_list<std::pair<ABPropertyID, Value>> values) {
    ABRecordRef p = ABPersonCreate();
    for (const auto& [property, value] : values)
        fixtures::set(p, property, value);
    return p;
}

std::string label(std::string_view l) {
    return std::string(l);
}

// A JSON string literal, as Python's json.dumps(..., ensure_ascii=False) writes it.
std::string json(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        switch (ch) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += ch;
        }
    }
    return out + "\"";
}

}  // namespace

TEST(Vcard, GoldenRichContact) {
    // Binary mode keeps the stored line endings, as the comparison is exact.
    std::ifstream in(CARDLET_TEST_DATA "/rich-contact.vcard.txt", std::ios::binary);
    std::stringstream golden;
    golden << in.rdbuf();
    ASSERT_FALSE(golden.str().empty()) << "tests/data/rich-contact.vcard.txt";
    EXPECT_EQ(vcardOf(fixtures::richContact()), golden.str());
}

TEST(Vcard, Lines) {
    const Value first = Value("Ada");
    // Position carries the meaning in N and ADR, so empty parts keep their semicolons. N has five
    // parts with the given name second, hence ";Ada;;;"; ADR has seven with the city fourth, hence
    // ";;;Leeds;;;". The TYPE value depends on both the label and the kind of line: a mobile label
    // gives "cell,voice" on TEL but nothing on EMAIL or ADR. An entry whose label has no mapping
    // is still written, just without a TYPE.
    struct Case {
        ABRecordRef person;
        std::string vcard;
        const char* why;
    } cases[] = {
        {personWith({{kABPersonFirstNameProperty, first}}), "FN:Ada\nN:;Ada;;;\n",
         "a first name alone: N keeps its four separators"},
        {personWith({{kABPersonOrganizationProperty, "Acme"}, {kABPersonNoteProperty, "n"}}),
         "FN:Acme\nN:;;;;\n", "only the name parts and three kinds of entry are written"},
        {personWith({{kABPersonNoteProperty, "n"}}), "FN:\nN:;;;;\n",
         "no composite name gives an empty FN"},
        {personWith({{kABPersonFirstNameProperty, first},
                     {kABPersonPhoneProperty, multi({{label(kABPersonPhoneMainLabel), "1"},
                                                     {std::nullopt, "2"},
                                                     {label(kABOtherLabel), "3"},
                                                     {label(kABPersonPhoneMobileLabel), "4"},
                                                     {label("Boat"), "5"}})}}),
         "FN:Ada\nN:;Ada;;;\nTEL;TYPE=pref,voice:1\nTEL:2\nTEL:3\nTEL;TYPE=cell,voice:4\nTEL:5\n",
         "phone parameters; no label, other and own labels give none"},
        {personWith({{kABPersonFirstNameProperty, first},
                     {kABPersonEmailProperty, multi({{label(kABWorkLabel), "w@x"},
                                                     {label(kABPersonPhoneMobileLabel), "m@x"},
                                                     {label(kABHomeLabel), "h@x"}})}}),
         "FN:Ada\nN:;Ada;;;\nEMAIL;TYPE=internet,work:w@x\nEMAIL:m@x\nEMAIL;TYPE=internet,home:h@"
         "x\n",
         "email parameters; a phone label on an email gives none"},
        {personWith({{kABPersonFirstNameProperty, first},
                     {kABPersonAddressProperty,
                      multi({{label(kABHomeLabel), dict({{kABPersonAddressCityKey, "Leeds"}})},
                             {label(kABPersonPhoneMobileLabel), dict({})}})}}),
         "FN:Ada\nN:;Ada;;;\nADR;TYPE=home,postal:;;;Leeds;;;\nADR:;;;;;;\n",
         "an address with only a city; an empty address still gives a line"},
        {personWith({{kABPersonFirstNameProperty, first}, {kABPersonPhoneProperty, multi({})}}),
         "FN:Ada\nN:;Ada;;;\n", "an empty array gives no line"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vcardOf(c.person), c.vcard) << c.why;
    }
}

TEST(Vcard, Escapes) {
    // The literals are themselves escaped for C++. In the third case the input is two characters,
    // a backslash and a semicolon; the backslash is doubled and the semicolon gains one, which
    // gives three backslashes and a semicolon. Escaping the semicolon first and then doubling
    // every backslash would give four.
    struct Case {
        const char* text;
        const char* escaped;
        const char* why;
    } cases[] = {
        {"a;b,c", "a\\;b\\,c", "separators get a backslash"},
        {"a\\b", "a\\\\b", "a backslash is doubled"},
        {"\\;", "\\\\\\;", "added backslashes are not doubled again"},
        {"1 Main St\nFlat 2", "1 Main St\\nFlat 2", "a line break becomes backslash n"},
        {"a\r\nb", "a\\nb", "a CRLF is one line break"},
        {"a\rb", "a\\nb", "so is a lone carriage return, which would end the line"},
        {"\n\n", "\\n\\n", "two breaks"},
        {"Zoë 🚀:", "Zoë 🚀:", "other characters stay, colon included"},
        {"", "", "empty"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ABPersonSerializer::escapeForVcard(c.text), c.escaped) << c.why;
    }
    // Each element is escaped by itself and empty ones are kept, so the parts do not shift when
    // they are joined into N or ADR.
    EXPECT_EQ(ABPersonSerializer::escapeArrayForVcard({"a,b", "", "c"}),
              (std::vector<std::string>{"a\\,b", "", "c"}));
    // The label is one that does have parameters for TEL and EMAIL, so it is the property name
    // "URL" that decides here.
    EXPECT_EQ(ABPersonSerializer::vcardTypeParamsFromLabel(kABWorkLabel, "URL"), std::nullopt)
        << "other types get no parameter";
    EXPECT_EQ(ABPersonSerializer::vcardTypeParamsFromLabel("", "TEL"), std::nullopt);
}

TEST(Vcard, VobjectReadsTheFile) {
    // Python's vobject, an independent vCard reader, must get every name part, telephone with its
    // types, email and address part back, escapes undone.
    const ABRecordRef person = fixtures::richContact();
    // A note is set so that its absence from the card, checked at the end, means something.
    fixtures::set(person, kABPersonNoteProperty, "not written");
    // This takes the place of the fixture's emails, so only these two are expected below. The
    // second address holds a comma and a semicolon to test the escaping.
    fixtures::set(person, kABPersonEmailProperty,
                  multi({{label(kABWorkLabel), "zoe@acme.example"}, {std::nullopt, "a,b;c@x"}}));
    fixtures::set(person, kABPersonAddressProperty,
                  multi({{label(kABHomeLabel),
                          dict({{kABPersonAddressStreetKey, "1 Main St\r\nFlat 2; rear, left\\"},
                                {kABPersonAddressCityKey, "Leeds"},
                                {kABPersonAddressStateKey, "W. Yorks"},
                                {kABPersonAddressZIPKey, "LS1 1AA"},
                                {kABPersonAddressCountryKey, "UK"}})}}));
    std::string file = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    // Each line feed becomes CRLF, the line ending of the vCard format. This works only because
    // vcard() writes breaks inside values as a backslash and n, so every real line feed left in
    // the text ends a line.
    for (char ch : vcardOf(person))
        file += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    file += "END:VCARD\r\n";

    // The script reads raw bytes and decodes them as UTF-8 itself, so input does not depend on
    // Python's locale. Each value is printed as JSON on one line, which keeps breaks and
    // backslashes inside values visible; ensure_ascii=False leaves letters such as "Ł" as they
    // are, to match json.
    const std::string script = R"(
import json, sys, vobject
card = vobject.readOne(sys.stdin.buffer.read().decode("utf-8"))
out = lambda k, v: print(k + "=" + json.dumps(v, ensure_ascii=False))
out("fn", card.fn.value)
n = card.n.value
for part in ("family", "given", "additional", "prefix", "suffix"):
    out("n." + part, getattr(n, part))
for tel in card.contents.get("tel", []):
    out("tel", tel.value + " " + ",".join(tel.params.get("TYPE", [])))
for email in card.contents.get("email", []):
    out("email", email.value + " " + ",".join(email.params.get("TYPE", [])))
for adr in card.contents.get("adr", []):
    a = adr.value
    for part in ("box", "extended", "street", "city", "region", "code", "country"):
        out("adr." + part, getattr(a, part))
    out("adr.type", ",".join(adr.params.get("TYPE", [])))
out("note", "note" in card.contents)
)";
    std::string output;
    ASSERT_EQ(testsupport::runProcess({"/usr/bin/python3", "-c", script}, file, &output), 0)
        << "/usr/bin/python3 with python3-vobject is needed\n"
        << output;

    std::string expected;
    // Mirrors the script's out function, so the calls below have to follow the order in which the
    // script prints.
    auto line = [&](const std::string& key, const std::string& value) {
        expected += key + "=" + json(value) + "\n";
    };
    line("fn", "Dr. Zoë Ann Lee-Łukasiewicz Jr., PhD");
    line("n.family", "Lee-Łukasiewicz");
    line("n.given", "Zoë");
    line("n.additional", "Ann");
    line("n.prefix", "Dr.");
    // The comma is escaped in the card, so it comes back as part of one value and does not split
    // the suffix in two.
    line("n.suffix", "Jr., PhD");
    // The script joins the number and its types with a space, so numbers without a TYPE end in a
    // bare space, as in "555-0100 ".
    for (const char* tel : {"+44 7700 900123 cell,voice", "+44 20 7946 0000 pref,voice",
                            "+44 113 496 0001 work,voice", "+44 113 496 0002 work,fax",
                            "0113 496 0003 home,voice", "0113 496 0004 home,fax", "07654 321 pager",
                            "555-0100 ", "555-0101 ", "+44 7700 900999 "}) {
        line("tel", tel);
    }
    line("email", "zoe@acme.example internet,work");
    line("email", "a,b;c@x ");
    line("adr.box", "");
    line("adr.extended", "");
    // The street was set with a CRLF; the writer makes that one escaped break, so it comes back as
    // a single line feed. The backslash at the end comes back single as well.
    line("adr.street", "1 Main St\nFlat 2; rear, left\\");
    line("adr.city", "Leeds");
    line("adr.region", "W. Yorks");
    line("adr.code", "LS1 1AA");
    line("adr.country", "UK");
    line("adr.type", "home,postal");
    // Written without the line helper because json.dumps prints a Python False as a bare false,
    // and json would put quotes around it.
    expected += "note=false\n";
    EXPECT_EQ(output, expected);
}
