// Sending from the choose-details screen: the one-time warning, the counter, the email handed to
// the mail application as a "mailto:" URL, and what the user sees when no mail application takes
// it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Classes/ABPersonDeserializer.h"
#include "Classes/CardletSettings.h"
#include "Classes/ContactFixtures.h"
#include "Classes/ImportLink.h"
#include "Classes/LargeJPEG.h"
#include "Classes/SendScreenFixture.h"
#include "Classes/VCardTestSupport.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageScaling.h"

namespace {

// The body as the mail application shows it, typed out from the template: plain text, each link
// bare on a line of its own.
std::string expectedBody(const std::string& importLink, const std::string& storePage,
                         const std::string& vcardLink, const std::string& summary) {
    return "Cardlet users:\nImport the contact details with Cardlet:\n" + importLink +
           "\nIf you don't have Cardlet, you can get it here:\n" + storePage +
           "\n\nOther users:\nDownload the contact details as a vCard (.vcf):\n" + vcardLink +
           "\nThe vCard can be imported into your address book. This link  is to the Cardlet "
           "vCard web service, and uses SSL encryption for your security. No personal details "
           "are stored.\n\n\nCONTACT DETAILS\n" +
           summary;
}

// The body's links, in order: the import link, the store page, the vCard link, each the whole
// of its line.
std::vector<std::string> linksIn(const std::string& body) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Each round takes the text up to the next line break and starts again one character after it.
    // Text behind the last break is dropped, which does no harm because the links stand far above
    // the end.
    for (size_t end; (end = body.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(body.substr(start, end - start));
    // Too short a body gives an empty list instead of reading past the end, so callers check the
    // size or use at().
    if (lines.size() < 9)
        return {};
    return {lines[2], lines[4], lines[8]};
}

const std::string& model() {
    return UIDevice::currentDevice()->model();
}

// A missing name part is left unset, which is not the same as an empty text. The telephone number
// is there so that even a nameless contact has a detail to send.
ABRecordRef personWithPhone(std::optional<std::string> first, std::optional<std::string> last) {
    ABRecordRef person = ABPersonCreate();
    if (first)
        fixtures::set(person, kABPersonFirstNameProperty, *first);
    if (last)
        fixtures::set(person, kABPersonLastNameProperty, *last);
    fixtures::set(person, kABPersonPhoneProperty,
                  fixtures::multi({{std::string(kABPersonPhoneMobileLabel), "+44 7700 900123"}}));
    return person;
}

}  // namespace

TEST_F(SendScreenTest, FirstSendWarnsOnceAndOKComposesTheSecondGoesStraightOn) {
    auto screen = screenFor(fixtures::richContact());
    auto app = UIApplication::sharedApplication();

    // What send does before the warning reaches the screen: the flag and the counter are stored.
    screen->send();
    // Both are stored before the user has answered, so the warning counts as given and the tap as
    // sent even if OK is never tapped.
    EXPECT_TRUE(defaults()->boolForKey(kWarnedSendKey));
    EXPECT_EQ(defaults()->integerForKey(kSentCountKey), 1);
    EXPECT_TRUE(app->alerts().empty()) << "the warning is handed to the main thread";
    // Runs what was handed to the main thread; only after this can the alert be looked up.
    settle();

    auto warning = app->visibleAlert();
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->title(), "About to send contact");
    EXPECT_EQ(warning->message(),
              "Cardlet will now open your Mail application to send the contact details email. "
              "You'll only see this warning once.\n\nThe vCard link in the email will not work "
              "until a vCard service address is set in Settings.")
        << "the service address is still the placeholder";
    ASSERT_EQ(warning->numberOfButtons(), 1);
    EXPECT_EQ(warning->buttonTitleAtIndex(0), "OK");
    // The screen is the delegate of several alerts and tells them apart by tag, so this number
    // must stay unlike the tags of the others.
    EXPECT_EQ(warning->tag(), 233);
    EXPECT_EQ(warning->delegate(), std::static_pointer_cast<UIAlertViewDelegate>(screen));
    EXPECT_TRUE(opener->urls.empty()) << "no email before OK";

    ASSERT_TRUE(warning->tapButtonAtIndex(0));
    EXPECT_FALSE(warning->isQueued()) << "dismissed";
    settle();
    ASSERT_EQ(opener->urls.size(), 1u) << "OK composes and opens the email";
    EXPECT_TRUE(opener->urls[0].starts_with("mailto:?subject="));

    screen->doRightNavButton();
    settle();
    EXPECT_TRUE(app->alerts().empty()) << "no second warning";
    // The opener keeps every URL, so two means one from the OK and one from this second tap.
    EXPECT_EQ(opener->urls.size(), 2u);
    EXPECT_EQ(defaults()->integerForKey(kSentCountKey), 2);
}

TEST_F(SendScreenTest, OnlyTheWarningsAnswerSends) {
    auto screen = screenFor(fixtures::richContact());
    // This alert has the same delegate and the same kind of button as the warning and differs in
    // its tag, 1 instead of 233. A screen that took any OK for the answer would send here.
    auto other = alloc<UIAlertView>();
    ASSERT_TRUE(
        other->initWithTitle(std::string("Other"), std::nullopt, screen, std::string("OK")));
    other->setTag(1);
    other->show();
    ASSERT_TRUE(other->tapButtonAtIndex(0));
    settle();
    EXPECT_TRUE(opener->urls.empty());
}

TEST_F(SendScreenTest, EveryTapOnSendCountsAlsoWhenTheCopyFails) {
    defaults()->setBool(true, kWarnedSendKey);
    auto screen = screenFor<RefusingScreen>(fixtures::richContact());
    screen->refused = kABPersonFirstNameProperty;
    // Two taps with no settle between them: the counter must reach 2 although no email comes of
    // either, and the second failure must queue its own alert rather than replace the first.
    screen->doRightNavButton();
    screen->doRightNavButton();
    settle();
    EXPECT_EQ(defaults()->integerForKey(kSentCountKey), 2);
    EXPECT_TRUE(opener->urls.empty()) << "no copy, no email";
    EXPECT_EQ(UIApplication::sharedApplication()->alerts().size(), 2u) << "one alert per copy";
}

TEST_F(SendScreenTest, SpecialCharactersReachTheMailApplicationIntact) {
    defaults()->setBool(true, kWarnedSendKey);
    // Each sign in the first name has a meaning in a URL. Unescaped, "&" would end the subject
    // after "A", "#" would cut off the rest of the URL, and "+" may be read as a space.
    auto person = personWithPhone("A&B=C?D#E+F", "O'Hara");
    fixtures::set(person, kABPersonNoteProperty, "x=1&y=2?z #3 +4 100% \"q\" <b>");
    auto screen = screenFor(person);
    // Notes are off by default; without this the note would reach neither the links nor the
    // summary.
    ASSERT_TRUE(screen->setFlagForTag(ChoosePropertiesViewController::kNotesTag, true));
    NSLogCapture log;
    screen->doRightNavButton();
    settle();
    ASSERT_EQ(opener->urls.size(), 1u);
    const std::string& url = opener->urls[0];

    // The query's own separators stand only where they separate.
    const std::string subjectText = url.substr(0, url.find("&body="));
    // Written out rather than escaped here, so that a fault in the escaper cannot hide itself;
    // the device model is one plain word and needs no escaping.
    EXPECT_EQ(subjectText,
              "mailto:?subject=Contact%20details%20for%20A%26B%3dC%3fD%23E%2BF%20"
              "O'Hara%20from%20my%20" +
                  model());
    // The case of the hex digits is mixed, "%3d" and "%3f" but "%2B", and the comparison minds it.
    // Readers of URLs take either case, yet a change in the escaper shows up here.
    EXPECT_NE(subjectText.find("A%26B%3dC%3fD%23E%2BF"), std::string::npos) << subjectText;

    auto message = readMailURL(url);
    ASSERT_TRUE(message) << url;
    EXPECT_EQ(message->subject, "Contact details for A&B=C?D#E+F O'Hara from my " + model());

    // The expected body from the writer of the same filtered copy and the default addresses.
    auto writer = alloc<ABPersonSerializer>();
    ASSERT_TRUE(writer->initWithPerson(screen->createFilteredPerson()));
    // value() throws when the payload could not be written, so a broken fixture ends the test here
    // instead of comparing with a half-made link.
    const std::string importLink = "cardlet://add/" + writer->serialized().value();
    // The vCard text is escaped once for its own link and, with the whole body, a second time for
    // the mail URL. readMailURL takes off only the outer layer, so the link compared here still
    // carries its own escapes.
    const std::string vcardLink =
        "https://vcard.example.org/?" +
        stringByAddingPercentEscapesUsingEncoding(writer->vcard(), NSUTF8StringEncoding);
    EXPECT_EQ(message->body, expectedBody(importLink, "https://www.example.org/cardlet", vcardLink,
                                          writer->description()));
    EXPECT_NE(message->body.find("x=1&y=2?z #3 +4 100% \"q\" <b>"), std::string::npos)
        << "the note in the summary, as written";
    EXPECT_EQ(log.count(importLink), 1u) << "the log holds the import link";
}

TEST_F(SendScreenTest, TheLinksOfARichContactReadBackToTheFilteredCopy) {
    defaults()->setBool(true, kWarnedSendKey);
    // setSettingValue gives something that counts as true when it refuses the address, so false
    // means accepted and stored.
    ASSERT_FALSE(setSettingValue(*cardletSettingForKey(kVcardServiceAddressKey),
                                 "https://cards.example.net/"));
    // A query is allowed in the store page address, unlike in the service address. Its "?" and "="
    // also show that a link with signs of its own comes through the mail URL unchanged.
    ASSERT_FALSE(setSettingValue(*cardletSettingForKey(kStorePageAddressKey),
                                 "https://store.example.net/app?id=1"));
    auto screen = screenFor(fixtures::richContact());
    // Leaves out one group that the contact has, so that a link made from the full contact would
    // not match the filtered copy: of ten telephone numbers, eight must remain.
    ASSERT_TRUE(screen->setFlagForTag(ChoosePropertiesViewController::kHomeDetailsTag, false));
    screen->doRightNavButton();
    settle();
    ASSERT_EQ(opener->urls.size(), 1u);
    auto message = readMailURL(opener->urls[0]);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->subject,
              "Contact details for Dr. Zoë Ann Lee-Łukasiewicz Jr., PhD from my " + model());

    const auto links = linksIn(message->body);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[1], "https://store.example.net/app?id=1");

    // The import link, read as link intake reads it, gives the filtered copy back.
    auto filtered = screen->createFilteredPerson();
    ASSERT_TRUE(filtered);
    ImportLinkReading reading = readImportLink(links[0]);
    ASSERT_EQ(reading.status, ImportLinkStatus::Read);
    // Compares the details and not the records, since reading the link builds a new person.
    EXPECT_EQ(detailsOf(reading.reader->person()), detailsOf(filtered));
    EXPECT_TRUE(ABRecordCopyValue(reading.reader->person(), kABPersonNoteProperty).isNull())
        << "notes are off by default";
    EXPECT_EQ(labelsOf(reading.reader->person(), kABPersonPhoneProperty)->size(), 8u)
        << "ten numbers less home and home fax";

    // The vCard link: the service address, "?", and the vCard text escaped once.
    const std::string prefix = "https://cards.example.net/?";
    ASSERT_TRUE(links[2].starts_with(prefix)) << links[2];
    const std::string query = links[2].substr(prefix.size());
    auto writer = alloc<ABPersonSerializer>();
    ASSERT_TRUE(writer->initWithPerson(filtered));
    EXPECT_EQ(stringByRemovingPercentEncoding(query), writer->vcard());
    EXPECT_NE(query.find(";"), std::string::npos) << "\";\" stands unescaped";
    // A raw line break would split the link over two lines of the body, where a mail application
    // would link only the first part and linksIn would find the wrong lines.
    EXPECT_EQ(query.find('\n'), std::string::npos);
    EXPECT_NE(query.find("%0A"), std::string::npos) << "line breaks are escaped";
}

TEST_F(SendScreenTest, SubjectOfAContactWithoutACompositeName) {
    defaults()->setBool(true, kWarnedSendKey);
    struct Case {
        std::optional<std::string> first, last;
        std::string subject;
        const char* why;
    } cases[] = {
        {std::nullopt, std::nullopt, "Contact details from my " + model(), "no name at all"},
        {"Ann", std::nullopt, "Contact details for Ann from my " + model(), "a first name"},
    };
    for (const auto& c : cases) {
        // The opener outlives each round, so the URLs of the round before are cleared to keep the
        // count at one.
        opener->urls.clear();
        // The screen is a temporary and is gone from here after this statement; the send goes on
        // because its worker holds the screen.
        screenFor(personWithPhone(c.first, c.last))->doRightNavButton();
        settle();
        ASSERT_EQ(opener->urls.size(), 1u) << c.why;
        EXPECT_EQ(readMailURL(opener->urls[0])->subject, c.subject) << c.why;
    }
}

TEST_F(SendScreenTest, TheWarningSaysNothingOfTheServiceOnceAnAddressIsSet) {
    // The warning flag is not set in this test, so that the first send shows the warning.
    ASSERT_FALSE(setSettingValue(*cardletSettingForKey(kVcardServiceAddressKey),
                                 "https://cards.example.net/"));
    screenFor(personWithPhone("Ann", "Lee"))->doRightNavButton();
    settle();
    auto warning = UIApplication::sharedApplication()->visibleAlert();
    ASSERT_TRUE(warning);
    // The whole text is compared, so any leftover of the paragraph about the service address, even
    // its empty line, fails.
    EXPECT_EQ(warning->message(),
              "Cardlet will now open your Mail application to send the contact details email. "
              "You'll only see this warning once.");
}

// A stand-in for xdg-email: keeps its arguments and ends as it is told.
std::filesystem::path fakeXdgEmail(const std::filesystem::path& dir, const std::string& name,
                                   const std::string& ending) {
    const auto path = dir / name;
    std::ofstream script(path);
    // The script writes the number of its arguments, a colon and the first argument to a file
    // beside itself: one URL gives "1:mailto:...". The '%s' format keeps printf from reading the
    // percent escapes in the URL as its own. The ending comes last, so it decides the exit status.
    script << "#!/bin/sh\nprintf '%s' \"$#:$1\" > \"$0.got\"\n" << ending << "\n";
    // Closed before anyone runs it: the text must be on disk, and Linux refuses to start a file
    // that is still open for writing.
    script.close();
    // A new file is not executable, and without that right the script could not be started at all.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

TEST_F(SendScreenTest, TheHandOverOutcomeIsToldInItsOwnWordsWithTheOtherWaysOffered) {
    defaults()->setBool(true, kWarnedSendKey);
    TemporaryDirectory bin;
    const std::string noApplication =
        "No mail application is set up on this computer, so the email could not be handed "
        "over. Set one up, or pass the contact on another way: copy the message, save a vCard "
        "file or show a QR code.";
    const std::string couldNotStart =
        "The mail application could not be started, so the email was not handed over. Try "
        "again, or pass the contact on another way: copy the message, save a vCard file or show "
        "a QR code.";
    struct Case {
        std::string name, ending;  // the stand-in's name and last line ("" for no program)
        std::optional<std::string> message;  // the alert's, none when handed over
        std::string logged;
        const char* why;
    } cases[] = {
        {"ok", "exit 0", std::nullopt, "", "handed over"},
        {"none", "exit 3", noApplication, "exited with status 3",
         "xdg-email's status 3: no method available, nothing set up"},
        {"failed", "exit 4", couldNotStart, "exited with status 4",
         "status 4: the mail program failed"},
        {"syntax", "exit 1", couldNotStart, "exited with status 1", "status 1"},
        {"killed", "kill -9 $$", couldNotStart, "ended by signal 9", "killed"},
        {"missing", "", noApplication, "was not found (it comes with xdg-utils)",
         "xdg-utils not installed"},
    };
    for (const auto& c : cases) {
        // The case with an empty ending gets a path where no file was made, which stands for a
        // program that isn't installed.
        const auto program =
            c.ending.empty() ? bin.path() / c.name : fakeXdgEmail(bin.path(), c.name, c.ending);
        // Takes the place of the recording opener for this round, so the real hand-over starts the
        // program and reads how it ended.
        UISetMailHandOver(std::make_shared<UIXdgEmailHandOver>(program.string()));
        NSLogCapture log;
        // Kept, as the navigation stack keeps it: the alert's buttons go to it.
        auto screen = screenFor(personWithPhone("Ann", "Lee"));
        screen->doRightNavButton();
        settle();
        auto app = UIApplication::sharedApplication();
        // A program that doesn't exist leaves no file of arguments to read.
        if (!c.ending.empty()) {
            const std::string got = vcardtest::readFile(program.string() + ".got");
            EXPECT_TRUE(got.starts_with("1:mailto:?subject=Contact%20details%20for%20Ann%20Lee"))
                << c.why << ": one argument, the URL: " << got.substr(0, 60);
        }
        if (!c.message) {
            EXPECT_TRUE(app->alerts().empty()) << c.why;
            // A successful hand-over shows nothing, so there are no alert buttons to check for it.
            continue;
        }
        ASSERT_EQ(app->alerts().size(), 1u) << c.why;
        auto alert = app->visibleAlert();
        EXPECT_EQ(alert->title(), "An error occurred") << c.why;
        EXPECT_EQ(alert->message(), *c.message) << c.why;
        // Button 0 closes the alert; the other ways start at index 1, in the same order as the
        // rows on the screen.
        ASSERT_EQ(alert->numberOfButtons(), 4) << c.why;
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "Copy Message");
        EXPECT_EQ(alert->buttonTitleAtIndex(2), "Save as vCard File");
        EXPECT_EQ(alert->buttonTitleAtIndex(3), "Show QR Code");
        // The log names the program and the exact outcome, while the alert has just two wordings:
        // nothing set up, for status 3 and a missing program, and could not start, for everything
        // else.
        EXPECT_EQ(log.count("the email was not handed over: " + program.string() + " " + c.logged),
                  1u)
            << c.why;
        // "Copy Message" from the alert: the message, for pasting elsewhere.
        ASSERT_TRUE(alert->tapButtonAtIndex(1));
        settle();
        auto copied = UIPasteboard::generalPasteboard()->string();
        ASSERT_TRUE(copied) << c.why;
        EXPECT_TRUE(copied->starts_with("Contact details for Ann Lee from my " + model() +
                                        "\n\nCardlet users:\n"))
            << c.why;
        // One alert means that the failure alert is gone and the confirmation has taken its place.
        // Tapping it away below leaves the next round without alerts, which its own count relies
        // on.
        ASSERT_EQ(app->alerts().size(), 1u);
        EXPECT_EQ(app->visibleAlert()->title(), "Message copied");
        EXPECT_TRUE(app->visibleAlert()->tapButtonAtIndex(0));
    }
}

TEST_F(SendScreenTest, AMessageTooLongEvenWithoutAPictureIsRefusedUnsent) {
    defaults()->setBool(true, kWarnedSendKey);
    auto person = personWithPhone("Ann", "Lee");
    // Every byte of a note's text is escaped to three in the URL.
    fixtures::set(person, kABPersonNoteProperty, std::string(50 * 1024, '"'));
    auto screen = screenFor(person);
    // With the note included, its 51,200 quotation marks take 153,600 bytes in the summary alone,
    // before the two links add theirs. The contact has no picture, so there is nothing to shrink
    // and the send must give up.
    ASSERT_TRUE(screen->setFlagForTag(ChoosePropertiesViewController::kNotesTag, true));
    NSLogCapture log;
    screen->doRightNavButton();
    settle();
    EXPECT_TRUE(opener->urls.empty());
    auto app = UIApplication::sharedApplication();
    ASSERT_EQ(app->alerts().size(), 1u);
    EXPECT_EQ(app->visibleAlert()->message(),
              "The email is too long to hand to a mail application, even with the picture made "
              "smaller. Leave out some details and try again, or pass the contact on another way: "
              "copy the message, save a vCard file or show a QR code.");
    // The screen is the alert's delegate and knows by this tag that the buttons offer the other
    // ways to pass the contact on.
    EXPECT_EQ(app->visibleAlert()->tag(), ChoosePropertiesViewController::kHandOverFailedAlertTag);
}

TEST_F(SendScreenTest, APhotoTooLargeForTheEmailIsSentSmallerAndTheUserIsTold) {
    defaults()->setBool(true, kWarnedSendKey);
    auto person = personWithPhone("Ann", "Lee");
    const NSData photo = largeJPEG(2000, 1500);
    // Guards the test itself: if the picture fitted as it is, nothing would be scaled and the
    // checks below would prove nothing.
    ASSERT_GT(photo.length(), 4 * UIXdgEmailHandOver::kMaxURLBytes) << "far too large to fit";
    CFErrorRef error;
    ASSERT_TRUE(ABPersonSetImageData(person, photo, &error));
    // No flag is set here, because the picture is included by default.
    screenFor(person)->doRightNavButton();
    settle();

    ASSERT_EQ(opener->urls.size(), 1u);
    const std::string& url = opener->urls[0];
    EXPECT_LE(url.size(), UIXdgEmailHandOver::kMaxURLBytes);
    // The lower bound catches a scaler that goes much too far: a thumbnail would fit as well, but
    // would give away quality for nothing.
    EXPECT_GT(url.size(), UIXdgEmailHandOver::kMaxURLBytes / 2) << "no smaller than it needs";
    auto message = readMailURL(url);
    ASSERT_TRUE(message);
    // at() throws on the empty list that linksIn gives for a body it can't read.
    ImportLinkReading reading = readImportLink(linksIn(message->body).at(0));
    ASSERT_EQ(reading.status, ImportLinkStatus::Read);
    const auto sent = ABPersonCopyImageData(reading.reader->person());
    ASSERT_TRUE(sent) << "the import link still carries a picture";
    const auto size = UIImage::pixelSizeOfImageData(*sent);
    ASSERT_TRUE(size);
    EXPECT_LT(size->width, 2000);
    // The sides are whole pixels, so the ratio can't stay exactly 4:3. A picture of 401 x 301, for
    // example, has 1.332 instead of 1.333, well inside the tolerance.
    EXPECT_NEAR(size->width / size->height, 4.0 / 3.0, 0.02) << "the shape kept";
    EXPECT_TRUE(UIJPEGImageScaler().scaledJPEG(*sent, 8, 50)) << "it decodes";

    auto app = UIApplication::sharedApplication();
    ASSERT_EQ(app->alerts().size(), 1u);
    EXPECT_EQ(app->visibleAlert()->title(), "Picture made smaller");
    const std::string said = app->visibleAlert()->message().value_or("");
    EXPECT_TRUE(
        said.starts_with("The picture was made smaller so that the email fits: 2000 x "
                         "1500 pixels ("))
        << said;
    // The sizes are cut to int because to_string on a floating-point number would add six
    // decimals, which the message doesn't have.
    EXPECT_NE(said.find(") became " + std::to_string(int(size->width)) + " x " +
                        std::to_string(int(size->height)) + " ("),
              std::string::npos)
        << said;
}

TEST_F(SendScreenTest, SaveAsVCardFileWritesTheFilteredCopyBesideWhatIsThere) {
    TemporaryDirectory downloads;
    // The variable holds for the whole process, so it is removed again below, but only after both
    // saves have settled, since a save still running could otherwise miss it.
    setenv("XDG_DOWNLOAD_DIR", downloads.path().c_str(), 1);
    auto screen = screenFor(personWithPhone("Ann", "Lee"));
    for (int i = 0; i < 2; ++i) {
        screen->saveVCardFile();
        // The first save must have ended before the second starts, so that the second finds "Ann
        // Lee.vcf" already there and moves on to "Ann Lee (2).vcf".
        settle();
    }
    unsetenv("XDG_DOWNLOAD_DIR");
    const std::string first = vcardtest::readFile(downloads.path() / "Ann Lee.vcf");
    EXPECT_TRUE(first.starts_with("BEGIN:VCARD\r\n")) << first;
    // A vCard gives the family name before the given name, with a semicolon between them.
    EXPECT_NE(first.find("Lee;Ann"), std::string::npos) << first;
    EXPECT_NE(first.find("+44 7700 900123"), std::string::npos) << first;
    EXPECT_EQ(vcardtest::readFile(downloads.path() / "Ann Lee (2).vcf"), first)
        << "the second save leaves the first file alone";
    auto app = UIApplication::sharedApplication();
    ASSERT_EQ(app->alerts().size(), 2u);
    // Two alerts are queued and the older one is shown first, so the visible text names the first
    // file and not the second.
    EXPECT_EQ(app->visibleAlert()->message(),
              "The contact is saved as " + (downloads.path() / "Ann Lee.vcf").string());
}

TEST_F(SendScreenTest, WorkersHoldTheScreenUntilTheyEnd) {
    defaults()->setBool(true, kWarnedSendKey);
    auto screen = screenFor(fixtures::richContact());
    // A weak pointer watches the screen without keeping it alive; a shared one would make the last
    // check fail whatever the workers do.
    std::weak_ptr<ChoosePropertiesViewController> weak = screen;
    screen->doRightNavButton();
    screen.reset();  // the user left the screen meanwhile
    settle();
    EXPECT_EQ(opener->urls.size(), 1u) << "the send went through";
    // Fails if a finished worker, or a callback it left behind, still holds the screen.
    EXPECT_TRUE(weak.expired()) << "and then let the screen go";
}

TEST_F(SendScreenTest, SendsAndPreviewsWhileTheSwitchesFlip) {
    defaults()->setBool(true, kWarnedSendKey);
    auto screen = screenFor(fixtures::richContact());
    constexpr int kSends = 8;
    // Round 0 turns tags 2, 4 and 6 on and the others off, round 1 does the opposite, and so on.
    // From the second round every flag changes each time, while workers from the earlier rounds
    // may still be reading them.
    for (int i = 0; i < kSends; ++i) {
        screen->doRightNavButton();
        NSThread::detachNewThreadSelector(&ChoosePropertiesViewController::showPreview, screen);
        // The main thread flips while the workers read.
        for (NSInteger tag = 1; tag <= 6; ++tag)
            ASSERT_TRUE(screen->setFlagForTag(tag, (i + tag) % 2 == 0));
    }
    settle();
    EXPECT_EQ(opener->urls.size(), static_cast<size_t>(kSends));
    // Adding one is a read followed by a store; if two sends could mix these steps, both would
    // store the same number and the total would fall below 8.
    EXPECT_EQ(defaults()->integerForKey(kSentCountKey), kSends) << "no increment lost";
    for (const auto& url : opener->urls)
        EXPECT_TRUE(readMailURL(url)) << url.substr(0, 80);
}

TEST_F(SendScreenTest, AContactWhosePayloadCannotBeWrittenSendsNothing) {
    // The address book takes any bytes as text; the payload's property list takes only UTF-8.
    defaults()->setBool(true, kWarnedSendKey);
    // Starts before the send, so that the line written during it is caught.
    NSLogCapture log;
    // The byte 0xFF never occurs in UTF-8, so this first name can't be written into the payload,
    // while the record itself accepts it.
    screenFor(personWithPhone("Ann\xFF", "Lee"))->doRightNavButton();
    settle();
    EXPECT_TRUE(opener->urls.empty()) << "no import link without its contact";
    auto app = UIApplication::sharedApplication();
    ASSERT_EQ(app->alerts().size(), 1u);
    EXPECT_EQ(app->visibleAlert()->title(), "An error occurred");
    EXPECT_EQ(app->visibleAlert()->message(),
              "I couldn't write the contact details for the email.");
    // The alert tells the user only that it failed; the reason stands in the log, once for the one
    // send.
    EXPECT_EQ(log.count("the contact payload could not be written; no email was made"), 1u);
}
