// Writing person records as vCards and reading them back: equal records, field by field, and
// text in the form vCard 3.0 asks for (CRLF, folded lines), which Python's vobject reads too.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Classes/ABVCardFile.h"
#include "Classes/ABVCardMapper.h"
#include "Classes/ABVCardUID.h"
#include "Foundation/Subprocess.h"
#include "VCardTestSupport.h"

using namespace vcardtest;

namespace {

// The name only labels failures. make is a plain function pointer, so the table's lambdas can
// capture nothing, and a record comes into being only when a test calls it.
struct RoundTripCase {
    const char* name;
    ABRecordRef (*make)();
};

// The order of the rows matters: VobjectReadsEveryExportedCard compares its output with text that
// follows this order card by card. A row added, removed or moved needs the same change there.
const RoundTripCase kRoundTripCases[] = {
    // every property, labels of every kind, a JPEG picture
    {"rich person", [] { return richPerson(); }},
    // kind organisation, no name parts, a PNG picture
    {"organization", [] { return organizationRecord(); }},
    // the smallest card: one name part, nothing else
    {"first name only", [] { return firstNameOnly(); }},
    // no name and no organisation: the card has an empty FN and must not gain a name
    {"nameless", [] { return PersonBuilder().set(kABPersonNoteProperty, "only a note").build(); }},
    // a person whose composite name is its organisation's name
    {"person named by organization",
     [] {
         return PersonBuilder()
             .set(kABPersonKindProperty, kABPersonKindPerson)
             .set(kABPersonOrganizationProperty, "Royal Society")
             .build();
     }},
    // a department without an organisation
    {"department only",
     [] {
         return PersonBuilder()
             .set(kABPersonFirstNameProperty, "Mary")
             .set(kABPersonDepartmentProperty, "Mathematics")
             .build();
     }},
};

// Parses the text into cards, then maps them to records in the order the file holds them. The same
// leftOut goes to every card's mapping, so a caller looks at one object for the whole text.
std::vector<ABRecordRef> readBack(const std::string& text, ABVCardLeftOut& leftOut) {
    ABVCardFile file;
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    // After a failed parse the loop still runs over whatever cards there are, so callers must
    // check the number of records themselves.
    EXPECT_TRUE(file.initWithData(text, &error)) << error;
    std::vector<ABRecordRef> people;
    const ABVCardMapper mapper;
    for (const ABVCardText& card : file.cards())
        people.push_back(mapper.personFromCard(card, leftOut));
    return people;
}

TEST(ABVCardRoundTrip, EveryRecordReadsBackEqualFieldByField) {
    const ABVCardMapper mapper;
    for (const RoundTripCase& c : kRoundTripCases) {
        SCOPED_TRACE(c.name);
        const ABRecordRef original = c.make();
        const std::string card = mapper.cardFromPerson(original);
        ABVCardLeftOut leftOut;
        const std::vector<ABRecordRef> back = readBack(card, leftOut);
        // Fatal, because back[0] below does not exist when nothing was read.
        ASSERT_EQ(back.size(), 1u) << card;
        // The two records are compared through their descriptions, so a difference shows up as
        // readable text with the card beside it.
        EXPECT_EQ(describePerson(back[0]), describePerson(original)) << card;
        // An equal record is not enough: the reader must also report that it skipped nothing of
        // what the writer put in the card.
        EXPECT_EQ(ABVCardLeftOutDescription(leftOut), "") << card;
    }
}

TEST(ABVCardRoundTrip, SeveralCardsInOneFileKeepTheirOrder) {
    const ABVCardMapper mapper;
    std::string file;
    std::vector<ABRecordRef> originals;
    for (const RoundTripCase& c : kRoundTripCases) {
        originals.push_back(c.make());
        file += mapper.cardFromPerson(originals.back());
    }
    ABVCardLeftOut leftOut;
    const std::vector<ABRecordRef> back = readBack(file, leftOut);
    // Fatal, because the loop uses one index for the records read, the originals and the case
    // table.
    ASSERT_EQ(back.size(), originals.size());
    for (size_t i = 0; i < back.size(); ++i)
        EXPECT_EQ(describePerson(back[i]), describePerson(originals[i])) << kRoundTripCases[i].name;
}

TEST(ABVCardRoundTrip, TextIsVCard30WithCrlfAndFoldedLines) {
    const std::string card = ABVCardMapper().cardFromPerson(richPerson());
    ASSERT_GE(card.size(), 2u);
    EXPECT_EQ(card.rfind("BEGIN:VCARD\r\nVERSION:3.0\r\n", 0), 0u) << card;
    EXPECT_EQ(card.substr(card.size() - 11), "END:VCARD\r\n");
    size_t folded = 0;
    for (size_t start = 0; start < card.size();) {
        const size_t end = card.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "text after the last CRLF";
        const std::string line = card.substr(start, end - start);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a bare CR or LF: " << line;
        // The writer folds lines at 75 octets, never inside the bytes of one character: a line
        // goes on after a fold with a lead byte or a byte of ASCII.
        EXPECT_LE(line.size(), 75u) << line;
        if (line[0] == ' ') {
            EXPECT_NE(static_cast<unsigned char>(line[1]) & 0xc0, 0x80) << line;
        }
        if (line[0] == ' ')
            ++folded;
        start = end + 2;
    }
    EXPECT_GT(folded, 40u) << "the picture's Base64 text is folded over many lines";
    EXPECT_NE(card.find("\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/"), std::string::npos) << card;
    EXPECT_NE(card.find("\r\nTEL;TYPE=CELL,VOICE:+44 7700 900001\r\n"), std::string::npos) << card;
    EXPECT_NE(card.find("\r\nTEL;TYPE=WORK,FAX:+44 20 7946 0005\r\n"), std::string::npos) << card;
    EXPECT_NE(card.find(".X-ABLabel:Ferienhaus\\, Süd\r\n"), std::string::npos) << card;
    EXPECT_NE(card.find("\r\nBDAY;VALUE=date:1815-12-10\r\n"), std::string::npos) << card;
    EXPECT_NE(card.find("\r\nX-ABShowAs:PERSON\r\n"), std::string::npos) << card;
}

// Text of two- and three-byte letters only: folded by octets, each part a whole run of letters,
// read back the same.
TEST(ABVCardRoundTrip, LongLinesOfWideLettersFoldByOctets) {
    std::string note;
    for (int i = 0; i < 40; ++i)
        note += "Grüße日本";
    const ABRecordRef person = PersonBuilder()
                                   .set(kABPersonFirstNameProperty, "Ümit")
                                   .set(kABPersonNoteProperty, note)
                                   .build();
    const std::string card = ABVCardMapper().cardFromPerson(person);
    size_t noteLines = 0;
    for (size_t start = 0; start < card.size();) {
        const size_t end = card.find("\r\n", start);
        const std::string line = card.substr(start, end - start);
        EXPECT_LE(line.size(), 75u) << line;
        // A character split over two lines would leave the next line starting inside it.
        if (line[0] == ' ') {
            EXPECT_NE(static_cast<unsigned char>(line[1]) & 0xc0, 0x80) << line;
        }
        if (line.rfind("NOTE:", 0) == 0 || (noteLines > 0 && line[0] == ' '))
            ++noteLines;
        start = end + 2;
    }
    EXPECT_GE(noteLines, 7u) << card;  // 560 octets of note: more than 7 lines of 75
    ABVCardLeftOut leftOut;
    const std::vector<ABRecordRef> back = readBack(card, leftOut);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(describePerson(back[0]), describePerson(person));
}

// The contact's UID goes out and comes back; a contact without one goes out with the one the
// caller made for it, and an export of an export is the same text.
TEST(ABVCardRoundTrip, TheUidTravelsAndAnExportReadsBackToTheSameText) {
    const ABVCardMapper mapper;
    const ABRecordRef withUid = PersonBuilder()
                                    .set(kABPersonFirstNameProperty, "Ada")
                                    .uid("urn:uuid:0e7d3c1a-5b8f-4c2e-9a61-2f4b8d9e7c10")
                                    .build();
    const std::string card = mapper.cardFromPerson(withUid, "not-this-one");
    EXPECT_NE(card.find("\r\nUID:urn:uuid:0e7d3c1a-5b8f-4c2e-9a61-2f4b8d9e7c10\r\n"),
              std::string::npos)
        << card;
    ABVCardLeftOut leftOut;
    std::vector<ABRecordRef> back = readBack(card, leftOut);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(ABPersonCopyUID(back[0]), ABPersonCopyUID(withUid));
    EXPECT_EQ(mapper.cardFromPerson(back[0]), card);

    const std::string made = mapper.cardFromPerson(firstNameOnly(), "made-for-it");
    EXPECT_NE(made.find("\r\nUID:made-for-it\r\n"), std::string::npos) << made;
    EXPECT_EQ(mapper.cardFromPerson(firstNameOnly()).find("UID"), std::string::npos);

    // Every kind of record, through a file twice: the same bytes.
    for (const RoundTripCase& c : kRoundTripCases) {
        const std::string once = mapper.cardFromPerson(c.make(), "uid-of-the-export");
        back = readBack(once, leftOut);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(mapper.cardFromPerson(back[0]), once) << c.name;
    }
}

// The UID an export gives a contact that has none (one of a store that keeps no UIDs): the same
// for the same book and contact, another for another of either, in the urn:uuid: form of a
// name-based UUID.
TEST(ABVCardRoundTrip, AStableUidNamesOneContactOfOneBook) {
    const std::string uid = ABVCardStableUID("/home/ada/book.sqlite", 7);
    EXPECT_EQ(ABVCardStableUID("/home/ada/book.sqlite", 7), uid);
    EXPECT_NE(ABVCardStableUID("/home/ada/book.sqlite", 8), uid);
    EXPECT_NE(ABVCardStableUID("/home/bob/book.sqlite", 7), uid);
    ASSERT_EQ(uid.size(), 45u) << uid;
    EXPECT_EQ(uid.rfind("urn:uuid:", 0), 0u) << uid;
    EXPECT_EQ(uid[9 + 14], '5') << "version 5: " << uid;
    EXPECT_NE(std::string("89ab").find(uid[9 + 19]), std::string::npos) << "variant: " << uid;
    EXPECT_NE(ABVCardNewUID(), ABVCardNewUID());
}

// Python's vobject, an independent vCard reader, reads every exported card and finds in it what
// was written.
TEST(ABVCardRoundTrip, VobjectReadsEveryExportedCard) {
    const ABVCardMapper mapper;
    std::string file;
    for (const RoundTripCase& c : kRoundTripCases)
        file += mapper.cardFromPerson(c.make());
    TemporaryDirectory directory;
    const auto path = directory / "export.vcf";
    writeFile(path, file);
    const char* script = R"(
import sys, vobject
text = open(sys.argv[1], encoding='utf-8', newline='').read()
for card in vobject.readComponents(text, validate=True):
    c = card.contents
    n = card.n.value
    print('N', n.family, n.given, sep='|')
    print('FN', card.fn.value, sep='|')
    print('EMAIL', len(c.get('email', [])), sep='|')
    print('TEL', len(c.get('tel', [])), sep='|')
    print('ADR', len(c.get('adr', [])), sep='|')
    if 'photo' in c:
        print('PHOTO', len(card.photo.value), sep='|')
    if 'note' in c:
        lines = card.note.value.split('\n')
        print('NOTE', lines[min(1, len(lines) - 1)][:12], sep='|')
    labels = sorted(v.value for v in c.get('x-ablabel', []))
    print('LABELS', len(labels), sep='|')
)";
    std::string output;
    const int status =
        testsupport::runProcess({"/usr/bin/python3", "-c", script, path.string()}, "", &output);
    ASSERT_EQ(status, 0) << "python3 with python3-vobject is needed (Debian package "
                            "python3-vobject); output: "
                         << output;
    EXPECT_EQ(output,
              "N|Lovelace|Ada\n"
              "FN|Lady Ada King Lovelace Countess, of Lovelace\n"
              "EMAIL|5\nTEL|11\nADR|5\nPHOTO|3000\nNOTE|Zweite Zeile\nLABELS|21\n"
              "N||\nFN|Babbage & Co\nEMAIL|0\nTEL|1\nADR|0\nPHOTO|45\nLABELS|0\n"
              "N||Charles\nFN|Charles\nEMAIL|0\nTEL|0\nADR|0\nLABELS|0\n"
              "N||\nFN|\nEMAIL|0\nTEL|0\nADR|0\nNOTE|only a note\nLABELS|0\n"
              "N||\nFN|Royal Society\nEMAIL|0\nTEL|0\nADR|0\nLABELS|0\n"
              "N||Mary\nFN|Mary\nEMAIL|0\nTEL|0\nADR|0\nLABELS|0\n");
}

}  // namespace
