// Reading single properties of a card: days, labels from TYPE parameters, pictures (inline, by
// data: URI and by local file), what is left out and counted, and the bounds of a card.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>

#include "Classes/ABVCardMapper.h"
#include "Classes/NSData-Base64.h"
#include "VCardTestSupport.h"

using namespace vcardtest;

namespace {

// One card made of the given content lines.
ABRecordRef readCard(const std::string& lines, ABVCardLeftOut& leftOut,
                     const ABVCardLimits& limits = {}) {
    ABVCardFile file;
    std::string error;
    // The lines are pasted straight in front of END:VCARD, so callers must end their last line
    // with CRLF, or END:VCARD would run on from it. This is EXPECT and not ASSERT because ASSERT
    // can only be used in a function returning void.
    EXPECT_TRUE(file.initWithData("BEGIN:VCARD\r\nVERSION:3.0\r\n" + lines + "END:VCARD\r\n",
                                  &error, limits))
        << error;
    // Taking cards()[0] needs a card to be there. With none, or with several, an empty record goes
    // back and leftOut stays as the caller passed it, so the test goes on to its own expectations
    // instead of reading past the end.
    if (file.count() != 1)
        return ABPersonCreate();
    // The same limits go to the parser and to the mapper, so a bound set by a test holds whichever
    // of the two applies it.
    return ABVCardMapper(limits).personFromCard(file.cards()[0], leftOut);
}

// For tests that look at the record alone: the tally of left out properties is dropped and the
// default limits apply, under which pictures in local files are not read.
ABRecordRef readCard(const std::string& lines) {
    ABVCardLeftOut ignored;
    return readCard(lines, ignored);
}

// Turns the label of a property's single entry into text to compare. A missing label and a wrong
// number of entries come back as two different bracketed texts, so a failure message shows which
// of them happened.
std::string labelOfOnly(const ABRecordRef& person, ABPropertyID property) {
    const auto multi = ABRecordCopyValue(person, property).asMultiValue();
    if (!multi || multi->count() != 1)
        return "(not one entry)";
    return multi->entry(0).label.value_or("(no label)");
}

// Noon is 12 hours from both ends of the UTC day, so an offset of up to 11 whole hours either way
// stays inside it: 12:00 less 11 hours is 01:00, and 12:00 plus 11 hours is 23:00. A date kept at
// midnight would show as the day before anywhere west of UTC.
TEST(ABVCardMapper, ADayIsKeptAtNoonUtcSoEveryNearTimeZoneShowsTheSameDay) {
    struct Case {
        const char* value;
        int year, month, day;
    };
    const Case cases[] = {
        {"1985-04-12", 1985, 4, 12},            // vCard 3.0 date
        {"19850412", 1985, 4, 12},              // vCard 2.1 and 4.0 basic form
        {"1985-04-12T23:30:00Z", 1985, 4, 12},  // a time (some exporters add midnight) is dropped
        {"20090808T1430-0500", 2009, 8, 8},     // vCard 4.0 date and time with an offset
        {"1600-02-29", 1600, 2, 29},            // a leap day of a year before 1970
        {" 2000-01-01 ", 2000, 1, 1},           // blanks around
    };
    for (const Case& c : cases) {
        const ABRecordRef person = readCard("N:Doe;Jane\r\nBDAY:" + std::string(c.value) + "\r\n");
        const Value birthday = ABRecordCopyValue(person, kABPersonBirthdayProperty);
        // ASSERT, because the lines below dereference the date and must not run when BDAY was not
        // read.
        ASSERT_TRUE(birthday.asDate()) << c.value;
        EXPECT_EQ(*birthday.asDate(), noonOf(c.year, c.month, c.day)) << c.value;
        for (int hours = -11; hours <= 11; ++hours) {
            // The offset is added to the instant and the sum is broken down as UTC, which gives
            // that zone's wall clock without touching the time zone of the process. For the 1600
            // row this is a large negative number, so the day must also come out right before
            // 1970.
            const auto local = static_cast<time_t>(birthday.asDate()->unixTime() + hours * 3600);
            struct tm t {};
            gmtime_r(&local, &t);
            EXPECT_EQ(t.tm_mday, c.day) << c.value << " at UTC" << std::showpos << hours;
        }
    }
}

TEST(ABVCardMapper, ADateThatIsNoDayIsLeftOutAndCounted) {
    const char* const values[] = {
        "--0412",      // vCard 4.0 birthday without a year: a record's date needs one
        "--04-12",     // the same, extended form
        "1985-13-01",  // no thirteenth month
        "1985-02-29",  // no leap day in 1985
        "0000-01-01",  // no year 0
        "April 12",    // free text
    };
    for (const char* value : values) {
        ABVCardLeftOut leftOut;
        // The value goes in twice because the two properties end in different places: BDAY in a
        // single date, X-ABDATE in a list of labelled dates. Both paths have to refuse it.
        const ABRecordRef person = readCard(
            "N:Doe;Jane\r\nBDAY:" + std::string(value) + "\r\nX-ABDATE:" + value + "\r\n", leftOut);
        EXPECT_FALSE(ABRecordCopyValue(person, kABPersonBirthdayProperty).hasValue()) << value;
        EXPECT_FALSE(ABRecordCopyValue(person, kABPersonDateProperty).hasValue()) << value;
        // Comparing the whole tally also shows that N was accepted and that neither date was
        // counted twice.
        EXPECT_EQ(leftOut, (ABVCardLeftOut{{"BDAY", 1}, {"X-ABDATE", 1}})) << value;
    }
}

// Types are matched without regard to case, and a more specific one wins over a general one:
// work,cell,voice gives mobile and not work. PREF counts only when no place is given: with VOICE
// it gives main, with WORK the label stays work.
TEST(ABVCardMapper, PhoneTypesMapToThePlatformsLabels) {
    struct Case {
        const char* line;
        std::string_view label;  // empty: no label
    };
    // A label line is tied to its number by the group in front of the dot and may come before or
    // after it, so a label is settled only once the whole card is known. Folds (CRLF and one blank
    // or tab) are undone before a line is split: HO, fold, ME reads as HOME, and X-AB, fold, Label
    // reads as X-ABLabel.
    const Case cases[] = {
        {"TEL;TYPE=CELL:1", kABPersonPhoneMobileLabel},
        {"TEL;type=CELL;type=VOICE;type=pref:1", kABPersonPhoneMobileLabel},  // Apple
        {"TEL;TYPE=\"work,cell,voice\":1", kABPersonPhoneMobileLabel},        // vCard 4.0
        {"TEL;CELL;VOICE:1", kABPersonPhoneMobileLabel},                      // vCard 2.1
        {"TEL;TYPE=WORK,FAX:1", kABPersonPhoneWorkFAXLabel},
        {"TEL;WORK;FAX:1", kABPersonPhoneWorkFAXLabel},
        {"TEL;TYPE=FAX:1", kABPersonPhoneWorkFAXLabel},  // a fax without a place: at work
        {"TEL;TYPE=HOME;TYPE=FAX:1", kABPersonPhoneHomeFAXLabel},
        {"TEL;TYPE=PAGER:1", kABPersonPhonePagerLabel},
        {"TEL;TYPE=MAIN:1", kABPersonPhoneMainLabel},
        {"TEL;TYPE=PREF:1", kABPersonPhoneMainLabel},
        {"TEL;TYPE=PREF,VOICE:1", kABPersonPhoneMainLabel},  // as written for main
        {"TEL;PREF=1:1", kABPersonPhoneMainLabel},           // vCard 4.0 preference
        {"TEL;TYPE=WORK;TYPE=PREF:1", kABWorkLabel},         // a preferred work phone
        {"TEL;TYPE=WORK,VOICE:1", kABWorkLabel},
        {"TEL;TYPE=HOME:1", kABHomeLabel},
        {"TEL;TYPE=OTHER:1", kABOtherLabel},
        {"TEL;TYPE=VOICE:1", ""},
        {"TEL;TYPE=CAR:1", ""},
        {"TEL:1", ""},
        {"item1.TEL;TYPE=CELL:1\r\nitem1.X-ABLabel:Boat", "Boat"},        // own label wins
        {"item1.X-ABLabel:_$!<Other>!$_\r\nitem1.TEL:1", kABOtherLabel},  // label first
        {"ITEM1.TEL:1\r\nitem1.X-ABLabel:Boat", "Boat"},             // groups compared without case
        {"TEL;TYPE=HO\r\n ME,FAX:1", kABPersonPhoneHomeFAXLabel},    // parameters folded
        {"item1.TEL:1\r\nitem1.X-AB\r\n Label:Bo\r\n\tat", "Boat"},  // a name folded
        {"item1.TEL:1\r\nitem2.X-ABLabel:Boat", ""},                 // another group's label
    };
    for (const Case& c : cases) {
        const ABRecordRef person = readCard("N:Doe;Jane\r\n" + std::string(c.line) + "\r\n");
        // An empty label in the table stands for the text labelOfOnly gives for no label. A phone
        // that was dropped or doubled gives its other text and fails here too.
        EXPECT_EQ(labelOfOnly(person, kABPersonPhoneProperty),
                  c.label.empty() ? "(no label)" : std::string(c.label))
            << c.line;
    }
}

TEST(ABVCardMapper, OtherPropertiesTakeWorkHomeAndOtherFromTheirTypes) {
    struct Case {
        const char* line;
        ABPropertyID property;
        std::string_view label;
    };
    // One TYPE value can matter to one property and not to another: PREF makes a phone main but
    // leaves an e-mail address without a label. A type with no matching label, such as co-worker,
    // keeps the entry and just leaves it unlabelled. X-ANNIVERSARY carries no type; its label
    // comes from the property name.
    const Case cases[] = {
        {"EMAIL;TYPE=INTERNET,WORK:a@b", kABPersonEmailProperty, kABWorkLabel},
        {"EMAIL;TYPE=INTERNET;TYPE=HOME:a@b", kABPersonEmailProperty, kABHomeLabel},
        {"EMAIL;TYPE=OTHER:a@b", kABPersonEmailProperty, kABOtherLabel},
        {"EMAIL;TYPE=PREF;TYPE=INTERNET:a@b", kABPersonEmailProperty, ""},  // PREF: phones only
        {"ADR;TYPE=WORK,POSTAL:;;1 Main;;;;", kABPersonAddressProperty, kABWorkLabel},
        {"URL;TYPE=home:http://a", kABPersonURLProperty, kABHomeLabel},
        {"X-JABBER;TYPE=WORK:a@b", kABPersonInstantMessageProperty, kABWorkLabel},
        {"IMPP;TYPE=home:xmpp:a@b", kABPersonInstantMessageProperty, kABHomeLabel},
        {"RELATED;TYPE=child;VALUE=text:Kim", kABPersonRelatedNamesProperty, kABPersonChildLabel},
        {"RELATED;TYPE=co-worker;VALUE=text:Kim", kABPersonRelatedNamesProperty, ""},
        {"X-ANNIVERSARY:2001-02-03", kABPersonDateProperty, kABPersonAnniversaryLabel},
    };
    for (const Case& c : cases) {
        const ABRecordRef person = readCard("N:Doe;Jane\r\n" + std::string(c.line) + "\r\n");
        EXPECT_EQ(labelOfOnly(person, c.property),
                  c.label.empty() ? "(no label)" : std::string(c.label))
            << c.line;
    }
}

TEST(ABVCardMapper, InstantMessagingInEitherStyle) {
    struct Case {
        const char* line;
        const char* expected;  // the entry's dictionary
    };
    // The service comes from X-SERVICE-TYPE if there is one, else from the URI scheme, else from
    // the name of the X- property. So xmpp:ada@chat marked Facebook is Facebook, and aim:ada is
    // AIM. An unknown scheme such as sip is kept as the service name, while x-apple yields no
    // service at all. The user name is percent-decoded: ada%20l becomes "ada l".
    const Case cases[] = {
        {"IMPP;X-SERVICE-TYPE=Jabber:xmpp:a@b.example",
         "{service=\"Jabber\" username=\"a@b.example\" }"},
        {"IMPP:aim:ada", "{service=\"AIM\" username=\"ada\" }"},
        {"IMPP:ymsgr:ada", "{service=\"Yahoo\" username=\"ada\" }"},
        {"IMPP:msnim:ada@x", "{service=\"MSN\" username=\"ada@x\" }"},
        {"IMPP:icq:123", "{service=\"ICQ\" username=\"123\" }"},
        {"IMPP:sip:ada@x", "{service=\"sip\" username=\"ada@x\" }"},  // a scheme of no service
        {"IMPP;X-SERVICE-TYPE=Facebook:xmpp:ada@chat",
         "{service=\"Facebook\" username=\"ada@chat\" }"},
        {"IMPP:x-apple:ada%20l", "{username=\"ada l\" }"},
        {"X-AIM:ada", "{service=\"AIM\" username=\"ada\" }"},
        {"X-SKYPE:ada.l", "{service=\"Skype\" username=\"ada.l\" }"},
        {"X-SKYPE-USERNAME:ada.l", "{service=\"Skype\" username=\"ada.l\" }"},
        {"X-GADUGADU:123", "{service=\"GaduGadu\" username=\"123\" }"},
        {"X-GOOGLE-TALK:ada@g", "{service=\"GoogleTalk\" username=\"ada@g\" }"},
        {"X-MSN:ada@m", "{service=\"MSN\" username=\"ada@m\" }"},
        {"X-YAHOO:ada", "{service=\"Yahoo\" username=\"ada\" }"},
        {"X-ICQ:1", "{service=\"ICQ\" username=\"1\" }"},
    };
    for (const Case& c : cases) {
        const ABRecordRef person = readCard("N:Doe;Jane\r\n" + std::string(c.line) + "\r\n");
        const auto multi =
            ABRecordCopyValue(person, kABPersonInstantMessageProperty).asMultiValue();
        // entry(0) below needs an entry, so the test stops here if the line was left out.
        ASSERT_TRUE(multi && multi->count() == 1) << c.line;
        EXPECT_EQ(describeValue(multi->entry(0).value), c.expected) << c.line;
    }
}

TEST(ABVCardMapper, NamesFromNOrFromTheFullName) {
    struct Case {
        const char* lines;
        const char* compositeName;  // "" for none
    };
    // N lists family, given, additional, prefix and suffix, so Doe;Jane;Q;Dr.;PhD reads as Dr.
    // Jane Q Doe PhD. FN steps in when N gives no name, unless it merely repeats the organisation.
    // That comparison ignores blanks around the name, but the stored organisation keeps them,
    // hence the expected " Acme ".
    const Case cases[] = {
        {"N:Doe;Jane;Q;Dr.;PhD\r\nFN:Someone Else\r\n", "Dr. Jane Q Doe PhD"},  // N wins
        {"FN:Jane Doe\r\n", "Jane Doe"},                  // vCard 4.0 allows FN alone
        {"N:;;;;\r\nFN:Jane Doe\r\n", "Jane Doe"},        // an empty N is no name
        {"FN:Acme\r\nORG:Acme\r\n", "Acme"},              // the company's own name
        {"FN:Acme\r\nORG: Acme \r\n", " Acme "},          // the same, blanks aside
        {"FN:\r\nNOTE:x\r\n", ""},                        // nothing to name it by
        {"N:Doe;Jane\r\nN:Roe;Richard\r\n", "Jane Doe"},  // the first N
        {"N:Doe;Jane;;;;extra\r\n", "Jane Doe"},          // parts beyond five
        {"N;CHARSET=ISO-8859-1:M\xfcller;J\xfcrgen\r\n", "Jürgen Müller"},  // 8-bit Latin-1
        {"N:M\xfcller;J\r\n", "J M\xc3\xbcller"},  // not UTF-8, no set declared: Windows-1252
    };
    // The last two rows hold the byte FC, which is ü in both Latin-1 and Windows-1252 and cannot
    // occur in valid UTF-8. That is why the row without a declared set cannot be taken as UTF-8.
    for (const Case& c : cases) {
        const ABRecordRef person = readCard(c.lines);
        // A record without a composite name and one with an empty name are treated alike here.
        EXPECT_EQ(ABRecordCopyCompositeName(person).value_or(""), c.compositeName) << c.lines;
    }
}

TEST(ABVCardMapper, WhatHasNoPlaceIsCountedByProperty) {
    // Three reasons to be left out meet in this card: no field for the property (ROLE, GEO), a
    // second value where the record holds one (N, BDAY, TITLE, where the first wins), and a value
    // that cannot be used (X-ABShowAs:SOMETHING, or a label whose group item9 has no other line).
    ABVCardLeftOut leftOut;
    const ABRecordRef person = readCard(
        "N:Doe;Jane\r\nN:Roe;Richard\r\nCATEGORIES:a,b\r\nCATEGORIES:c\r\nROLE:Boss\r\n"
        "GEO:1;2\r\nBDAY:1980-01-01\r\nBDAY:1981-01-01\r\nTITLE:First\r\nTITLE:Second\r\n"
        "KIND:group\r\nX-ABShowAs:SOMETHING\r\nX-CUSTOM:\r\nLOGO:http://x\r\n"
        "item9.X-ABLabel:orphan\r\nUID:123\r\nREV:2020\r\nPRODID:x\r\n",
        leftOut);
    EXPECT_EQ(ABRecordCopyCompositeName(person).value_or(""), "Jane Doe");
    EXPECT_EQ(textOf(person, kABPersonJobTitleProperty), "First");
    // The empty X-CUSTOM, UID and PRODID are not counted, while REV is. Names are tallied in upper
    // case, so X-ABLabel appears as X-ABLABEL.
    EXPECT_EQ(leftOut, (ABVCardLeftOut{{"BDAY", 1},
                                       {"CATEGORIES", 2},
                                       {"GEO", 1},
                                       {"KIND", 1},
                                       {"LOGO", 1},
                                       {"N", 1},
                                       {"REV", 1},
                                       {"ROLE", 1},
                                       {"TITLE", 1},
                                       {"X-ABLABEL", 1},
                                       {"X-ABSHOWAS", 1}}))
        << ABVCardLeftOutDescription(leftOut);
    // The total counts fields, not names: ten names once and CATEGORIES twice make 12. The number
    // in brackets is shown for the repeated name alone.
    EXPECT_EQ(ABVCardLeftOutDescription(leftOut),
              "12 fields left out: BDAY, CATEGORIES (2), GEO, KIND, LOGO, N, REV, ROLE, TITLE, "
              "X-ABLABEL, X-ABSHOWAS");
}

// A photo given by a local file: URI is read only from a regular file within the picture limit.
TEST(ABVCardMapper, APictureByFileUriIsReadOnlyFromARegularFileWithinTheLimit) {
    TemporaryDirectory directory;
    const NSData picture = jpegPicture(500);
    writeFile(directory / "photo one.jpg", picture.stringView());
    writeFile(directory / "large.jpg", jpegPicture(2000).stringView());
    writeFile(directory / "text.jpg", "not a picture");
    // Checked, because without the FIFO its row below would pass merely as a missing file.
    ASSERT_EQ(mkfifo((directory / "fifo.jpg").c_str(), 0600), 0);
    const std::string dir = directory.path().string();
    ABVCardLimits limits;
    // Lies between the two pictures, 500 and 2000, so that size alone separates photo one.jpg from
    // large.jpg.
    limits.maxPhotoBytes = 1000;
    limits.readLocalPhotos = true;  // as the user allowed it
    struct Case {
        const char* why;
        std::string uri;
        bool read;
    };
    // The file on disk has a real space in its name, so the %20 rows work only if the path is
    // percent-decoded. The other-host row names the same good picture, which leaves the host as
    // the one reason to refuse it. /dev/zero never ends, so it has to be refused before it is read
    // to the end.
    const Case cases[] = {
        {"a regular file, space escaped", "file://" + dir + "/photo%20one.jpg", true},
        {"the local host named", "file://localhost" + dir + "/photo%20one.jpg", true},
        {"the short form", "file:" + dir + "/photo%20one.jpg", true},
        {"a file over the picture limit", "file://" + dir + "/large.jpg", false},
        {"a file that is no picture", "file://" + dir + "/text.jpg", false},
        {"a FIFO (would block a plain read)", "file://" + dir + "/fifo.jpg", false},
        {"a directory", "file://" + dir, false},
        {"a device", "file:///dev/zero", false},
        {"a missing file", "file://" + dir + "/missing.jpg", false},
        {"another host", "file://example.org" + dir + "/photo%20one.jpg", false},
        {"a relative path", "file:photo%20one.jpg", false},
        {"a web address (never fetched)", "http://example.org/photo.jpg", false},
    };
    for (const Case& c : cases) {
        ABVCardLeftOut leftOut;
        const ABRecordRef person =
            readCard("N:Doe;Jane\r\nPHOTO;VALUE=uri:" + c.uri + "\r\n", leftOut, limits);
        const auto image = ABPersonCopyImageData(person);
        if (c.read) {
            // The optional is dereferenced next, so a picture that was not read must stop the test
            // here.
            ASSERT_TRUE(image) << c.why;
            EXPECT_EQ(*image, picture) << c.why;
            EXPECT_TRUE(leftOut.empty()) << c.why;
        } else {
            EXPECT_FALSE(image) << c.why;
            EXPECT_EQ(leftOut, (ABVCardLeftOut{{"PHOTO", 1}})) << c.why;
        }
    }
    // The first 300 bytes keep the start of the JPEG but lose its end, so a check of the opening
    // bytes alone would let this file through.
    writeFile(directory / "cut.jpg", picture.stringView().substr(0, 300));
    ABVCardLeftOut cutLeftOut;
    EXPECT_FALSE(ABPersonHasImageData(readCard(
        "N:Doe;Jane\r\nPHOTO;VALUE=uri:file://" + dir + "/cut.jpg\r\n", cutLeftOut, limits)))
        << "a file cut short is no picture";
}

// A card is outside input: unless the user allowed it, a picture it names on this machine is not
// read (it would go out with the next send), and the reader says which pictures were not read,
// so that the user can choose to read them.
TEST(ABVCardMapper, APictureByFileUriIsNotReadUnlessAllowed) {
    TemporaryDirectory directory;
    writeFile(directory / "photo.jpg", jpegPicture(500).stringView());
    const std::string uri = "file://" + directory.path().string() + "/photo.jpg";
    ABVCardLimits limits;  // the default: not allowed
    // The card is parsed here directly because readCard has no way to pass an ABVCardNotes on to
    // the mapper.
    ABVCardFile file;
    std::string error;
    ASSERT_TRUE(file.initWithData(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane\r\nPHOTO;VALUE=uri:" + uri + "\r\nEND:VCARD\r\n",
        &error, limits));
    ABVCardLeftOut leftOut;
    ABVCardNotes notes;
    const ABRecordRef person =
        ABVCardMapper(limits).personFromCard(file.cards()[0], leftOut, &notes);
    EXPECT_FALSE(ABPersonHasImageData(person));
    EXPECT_EQ(leftOut, (ABVCardLeftOut{{"PHOTO", 1}}));
    // The URI is noted exactly as the card wrote it, so it can be handed on unchanged to
    // ABVCardReadLocalPicture, as is done below.
    EXPECT_EQ(notes.localPictures, std::vector<std::string>{uri});
    // What the user then chooses to read goes through the same checks.
    limits.readLocalPhotos = true;
    EXPECT_EQ(ABVCardReadLocalPicture(uri, limits), jpegPicture(500));
    // The permission lifts one bar only: a device is still not a regular file, and a web address
    // is still not a local one.
    EXPECT_FALSE(ABVCardReadLocalPicture("file:///dev/zero", limits));
    EXPECT_FALSE(ABVCardReadLocalPicture("http://example.org/a.jpg", limits));
}

TEST(ABVCardMapper, InlinePicturesAreDecodedWithinTheLimit) {
    const NSData small = jpegPicture(300), large = jpegPicture(3000);
    ABVCardLimits limits;
    limits.maxPhotoBytes = 1000;
    struct Case {
        const char* why;
        std::string line;
        bool read;
    };
    // The first four rows spell the encoding in four ways, and the same small picture must come
    // out of each. The text hello is valid Base64 once encoded, so that row is refused for what it
    // decodes to. An empty PHOTO is counted as left out, unlike the empty X-CUSTOM in the test
    // above.
    const Case cases[] = {
        {"vCard 3.0 Base64", "PHOTO;ENCODING=b;TYPE=JPEG:" + base64Encoding(small), true},
        {"vCard 2.1 Base64", "PHOTO;ENCODING=BASE64;TYPE=JPEG:" + base64Encoding(small), true},
        {"Apple's bare BASE64", "PHOTO;BASE64:" + base64Encoding(small), true},
        {"vCard 4.0 data: URI", "PHOTO:data:image/jpeg;base64," + base64Encoding(small), true},
        {"over the limit", "PHOTO;ENCODING=b;TYPE=JPEG:" + base64Encoding(large), false},
        {"a data: URI over the limit", "PHOTO:data:image/jpeg;base64," + base64Encoding(large),
         false},
        {"not a picture", "PHOTO;ENCODING=b:" + base64Encoding(NSData::fromString("hello")), false},
        {"empty", "PHOTO;ENCODING=b:", false},
    };
    for (const Case& c : cases) {
        ABVCardLeftOut leftOut;
        const ABRecordRef person = readCard("N:Doe;Jane\r\n" + c.line + "\r\n", leftOut, limits);
        const auto image = ABPersonCopyImageData(person);
        EXPECT_EQ(image.has_value(), c.read) << c.why;
        // The expectation above does not stop the test, so image is checked again before it is
        // dereferenced.
        if (c.read && image) {
            EXPECT_EQ(*image, small) << c.why;
        }
        // size() is the number of different names in the tally; a refused PHOTO is the one name
        // expected.
        EXPECT_EQ(leftOut.size(), c.read ? 0u : 1u) << c.why;
    }
}

TEST(ABVCardMapper, ACardHoldsAtMostSoManyProperties) {
    ABVCardLimits limits;
    limits.maxPropertiesPerCard = 6;  // VERSION and N count too
    std::string lines = "N:Doe;Jane\r\n";
    for (int i = 0; i < 10; ++i)
        lines += "TEL:" + std::to_string(i) + "\r\n";
    ABVCardLeftOut leftOut;
    const ABRecordRef person = readCard(lines, leftOut, limits);
    // Six allowed, less VERSION and N, leaves room for 4 of the 10 numbers. The other 6 do not
    // vanish silently: they are tallied under TEL like any property without a place.
    EXPECT_EQ(
        ABMultiValueGetCount(ABRecordCopyValue(person, kABPersonPhoneProperty).asMultiValue()), 4);
    EXPECT_EQ(leftOut, (ABVCardLeftOut{{"TEL", 6}}));
}

TEST(ABVCardMapper, TextsKeepTheirMarksAndLineBreaks) {
    const ABRecordRef person = readCard(
        "N:Doe;Jane\r\nNOTE:a\\, b\\; c\\\\ d\\nnext;unescaped\\Nline\r\n"
        "TITLE:tab\there\r\nURL:https\\://example.org/a\\\\:b\r\n"
        "NICKNAME:Line\\r\\nbreaks\r\n");
    EXPECT_EQ(textOf(person, kABPersonNoteProperty), "a, b; c\\ d\nnext;unescaped\nline");
    EXPECT_EQ(textOf(person, kABPersonJobTitleProperty), "tab\there");
    EXPECT_EQ(describeValue(ABRecordCopyValue(person, kABPersonURLProperty)),
              "[\n    (no label) \"https://example.org/a\\:b\" ]");
    // An escaped \r\n pair is one line break, so it comes back as a single line feed.
    EXPECT_EQ(textOf(person, kABPersonNicknameProperty), "Line\nbreaks");
}

TEST(ABVCardMapper, WritingDropsWhatVCardTextCannotHold) {
    using namespace std::string_literals;
    // The s suffix keeps the text after the NUL; as a plain C string it would end at Nul. The
    // dates are seconds: -1.0e12 lies some 31,700 years back, and 1.0e300 fits no integer type, so
    // its range has to be checked before any conversion.
    const ABRecordRef person = PersonBuilder()
                                   .set(kABPersonFirstNameProperty, "Nul\0byte"s)
                                   .set(kABPersonBirthdayProperty, NSDate{-1.0e12})
                                   .multi(kABPersonDateProperty, {{kNoLabel, NSDate{1.0e300}}})
                                   .build();
    const std::string card = ABVCardMapper().cardFromPerson(person);
    // The name loses just the NUL, and the text after it survives. The empty first part is the
    // missing family name, and the semicolons for all five parts are still written.
    EXPECT_NE(card.find("\r\nN:;Nulbyte;;;\r\n"), std::string::npos) << card;
    // A date that cannot be written as a four-digit year drops its whole line, so no reader meets
    // a malformed day.
    EXPECT_EQ(card.find("BDAY"), std::string::npos) << "no day of year 1 to 9999: " << card;
    EXPECT_EQ(card.find("X-ABDATE"), std::string::npos) << card;
}

}  // namespace
