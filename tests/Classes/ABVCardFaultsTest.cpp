// Files from other address books that used to lose or mangle data without a word
// (tests/data/vcard/faults, one small file per fault): each reads into the record it describes,
// with what had no place counted and what was guessed said.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Classes/ABVCardFile.h"
#include "Classes/ABVCardMapper.h"
#include "Classes/ABVCardPicture.h"
#include "VCardTestSupport.h"

using namespace vcardtest;

namespace {

std::string faultFile(const char* name) {
    return std::string(CARDLET_TEST_DATA "/vcard/faults/") + name;
}

std::string checked(std::string_view bytes) {
    switch (ABCheckPicture(bytes)) {
        case ABPictureCheck::Whole:
            return "whole";
        case ABPictureCheck::Truncated:
            return "cut short";
        case ABPictureCheck::Unknown:
            break;
    }
    return "unknown";
}

struct FaultCase {
    const char* file;
    std::function<ABRecordRef()> record;
    ABVCardLeftOut leftOut;
    std::string guessedCharset;  // "" for none
    bool pictureCutShort = false;
};

const std::vector<FaultCase>& faultCases() {
    static const std::vector<FaultCase> cases = {
        // A phone's CR CR LF line ends: the folded picture stays whole, and so does what follows.
        {"crcrlf-photo.vcf",
         [] {
             return PersonBuilder()
                 .set(kABPersonLastNameProperty, "Okafor")
                 .set(kABPersonFirstNameProperty, "Chidi")
                 .set(kABPersonNoteProperty, "after the picture")
                 .multi(kABPersonPhoneProperty,
                        {{label(kABPersonPhoneMobileLabel), "+234 803 555 0101"}})
                 .image(jpegPicture(900))
                 .build();
         },
         {},
         ""},
        // A picture whose Base64 text stops early is left out and said so, never kept broken.
        {"cut-photo.vcf",
         [] {
             return PersonBuilder()
                 .set(kABPersonLastNameProperty, "Okafor")
                 .set(kABPersonFirstNameProperty, "Chidi")
                 .build();
         },
         {{"PHOTO", 1}},
         "",
         true},
        // 8-bit text that declares no character set and is not UTF-8.
        {"undeclared-windows-1252.vcf",
         [] {
             return PersonBuilder()
                 .set(kABPersonLastNameProperty, "Müller")
                 .set(kABPersonFirstNameProperty, "Jürgen")
                 .set(kABPersonNoteProperty, "Grüße aus Köln, Straße über Äcker")
                 .build();
         },
         {},
         "WINDOWS-1252"},
        {"undeclared-greek.vcf",
         [] {
             return PersonBuilder()
                 .set(kABPersonLastNameProperty, "Παπαδόπουλος")
                 .set(kABPersonFirstNameProperty, "Γιώργος")
                 .set(kABPersonNoteProperty,
                      "Καλημέρα από την Αθήνα, η διεύθυνση είναι στην οδό Ερμού και το τηλέφωνο "
                      "στο γραφείο")
                 .build();
         },
         {},
         "ISO-8859-7"},
        {"undeclared-cyrillic.vcf",
         [] {
             return PersonBuilder()
                 .set(kABPersonLastNameProperty, "Иванов")
                 .set(kABPersonFirstNameProperty, "Сергей")
                 .set(kABPersonNoteProperty,
                      "Привет из Москвы, адрес на улице Тверской, звоните в рабочее время")
                 .build();
         },
         {},
         "WINDOWS-1251"},
        {"undeclared-quoted-printable.vcf",
         [] {
             return PersonBuilder()
                 .set(kABPersonLastNameProperty, "Müller")
                 .set(kABPersonFirstNameProperty, "Jürgen")
                 .set(kABPersonNoteProperty, "Grüße aus Köln")
                 .build();
         },
         {},
         "WINDOWS-1252"},
        // UTF-8 without a declaration is UTF-8, and nothing is guessed.
        {"undeclared-utf-8.vcf",
         [] {
             return PersonBuilder()
                 .set(kABPersonLastNameProperty, "Müller")
                 .set(kABPersonFirstNameProperty, "Jürgen")
                 .set(kABPersonNoteProperty, "Grüße, Καλημέρα, Привет")
                 .build();
         },
         {},
         ""},
        // \" \' \: are their marks; vCard's own escapes keep their meaning, and a backslash
        // before a letter is one of the text.
        {"unknown-escapes.vcf",
         [] {
             return PersonBuilder()
                 .set(kABPersonLastNameProperty, "O'Brien")
                 .set(kABPersonFirstNameProperty, "Siobhan")
                 .set(kABPersonNoteProperty,
                      "She said \"hi\" at 10:30, then left; C:\\temp and C:\\Users")
                 .multi(kABPersonURLProperty, {{kNoLabel, "https://example.org/a"}})
                 .build();
         },
         {},
         ""},
        // vCard 2.1 lines without a colon go on with the value before them (a second street
        // line, a quoted-printable line written without its soft break, Base64 text without
        // blanks); a line that is no property at all is counted.
        {"continuation-2.1.vcf",
         [] {
             return PersonBuilder()
                 .set(kABPersonLastNameProperty, "Nakamura")
                 .set(kABPersonFirstNameProperty, "Yuki")
                 .set(kABPersonNoteProperty, "First line\nSecond line")
                 .multi(kABPersonAddressProperty,
                        {{label(kABHomeLabel),
                          dict({{kABPersonAddressStreetKey, "12 Harbour Road\nFlat 4"},
                                {kABPersonAddressCityKey, "Wellington"},
                                {kABPersonAddressZIPKey, "6011"},
                                {kABPersonAddressCountryKey, "New Zealand"}})}})
                 .multi(kABPersonPhoneProperty,
                        {{label(kABPersonPhoneMobileLabel), "+64 21 555 0199"}})
                 .image(jpegPicture(300))
                 .build();
         },
         {{kABVCardUnreadableLine, 1}},
         ""},
        // The UID is the contact's; REV, the time another program changed its copy, is counted.
        {"uid-rev.vcf",
         [] {
             return PersonBuilder()
                 .set(kABPersonLastNameProperty, "Svensson")
                 .set(kABPersonFirstNameProperty, "Astrid")
                 .uid("urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1")
                 .build();
         },
         {{"REV", 1}},
         ""},
    };
    return cases;
}

TEST(ABVCardFaults, EachFileReadsIntoTheRecordItDescribesAndSaysWhatItLeftOut) {
    for (const FaultCase& c : faultCases()) {
        SCOPED_TRACE(c.file);
        std::vector<ABVCardPerson> people;
        std::string error;
        ASSERT_TRUE(ABVCardPeopleFromFile(faultFile(c.file), people, &error)) << error;
        ASSERT_EQ(people.size(), 1u);
        EXPECT_EQ(describeWithUid(people[0].person), describeWithUid(c.record()));
        EXPECT_EQ(people[0].leftOut, c.leftOut) << ABVCardLeftOutDescription(people[0].leftOut);
        EXPECT_EQ(people[0].notes.guessedCharset, c.guessedCharset);
        EXPECT_EQ(people[0].notes.pictureCutShort, c.pictureCutShort);
    }
}

// The same card with each of the common line ends reads the same, folded picture and all.
TEST(ABVCardFaults, EveryCommonLineEndReadsTheSame) {
    const std::string crcrlf = readFile(faultFile("crcrlf-photo.vcf"));
    std::string lf;
    for (size_t i = 0; i < crcrlf.size(); ++i) {
        if (crcrlf.compare(i, 3, "\r\r\n") == 0) {
            lf += '\n';
            i += 2;
        } else {
            lf += crcrlf[i];
        }
    }
    const auto withEnds = [&](const std::string& end) {
        std::string text;
        for (const char c : lf)
            text += c == '\n' ? end : std::string(1, c);
        return text;
    };
    const std::string expected = describeWithUid(faultCases()[0].record());
    for (const std::string& end :
         {std::string("\n"), std::string("\r\n"), std::string("\r"), std::string("\r\r\n")}) {
        SCOPED_TRACE(testing::PrintToString(end));
        ABVCardFile file;
        std::string error;
        ASSERT_TRUE(file.initWithData(withEnds(end), &error)) << error;
        ASSERT_EQ(file.count(), 1u);
        ABVCardLeftOut leftOut;
        EXPECT_EQ(describeWithUid(ABVCardMapper().personFromCard(file.cards()[0], leftOut)),
                  expected);
        EXPECT_TRUE(leftOut.empty()) << ABVCardLeftOutDescription(leftOut);
    }
}

// Pictures of each kind, whole and cut at several places.
TEST(ABVCardFaults, OnlyWholePicturesAreTaken) {
    const NSData jpeg = jpegPicture(500), png = pngPicture();
    // A GIF of one pixel: header, screen, a colour table of two, an image with its data, trailer.
    const std::string gif(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
        "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
        35);
    for (const std::string& whole :
         {std::string(jpeg.stringView()), std::string(png.stringView()), gif}) {
        EXPECT_EQ(checked(whole), "whole");
        for (size_t cut : {whole.size() - 1, whole.size() / 2, size_t{12}})
            EXPECT_EQ(checked(whole.substr(0, cut)), "cut short") << cut;
    }
    EXPECT_EQ(checked(std::string(jpeg.stringView()) + "trailing bytes"), "whole");
    EXPECT_EQ(checked("hello"), "unknown");
}

}  // namespace
