// Sending from the choose-details screen: the one-time warning, the counter, the email handed to
// the mail application as a "mailto:" URL, and what the user sees when no mail application takes
// it.
#include <gtest/gtest.h>

#include "Classes/ABPersonDeserializer.h"
#include "Classes/CardletSettings.h"
#include "Classes/ContactFixtures.h"
#include "Classes/ImportLink.h"
#include "Classes/SendScreenFixture.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIXdgOpenURLOpener.h"

namespace {

// The body as the mail application shows it, typed out from the template.
std::string expectedBody(const std::string& importLink, const std::string& storePage,
                         const std::string& vcardLink, const std::string& summary) {
    // The text is compared with the whole decoded body, so each line break and space counts,
    // including the two spaces in "This link  is". The links come in the order import, store page,
    // vCard.
    return "iPhone & iPod Touch users:\n<a href=\"" + importLink +
           "\">Import the contact details with Cardlet</a>. If you don't have Cardlet you can "
           "purchase it from the <a href=\"" +
           storePage + "\">App Store</a>.\n\nOther users:\n<a href=\"" + vcardLink +
           "\">Download the contact details as a vCard (.vcf)</a>. The vCard can be imported "
           "into your address book. This link  is to the Cardlet vCard web service, and uses SSL "
           "encryption for your security. No personal details are stored.\n\n\nCONTACT "
           "DETAILS\n" +
           summary;
}

// The targets of the body's links, in order.
std::vector<std::string> linksIn(const std::string& body) {
    std::vector<std::string> links;
    const std::string open = "<a href=\"";
    // Each round moves at past the opening text and cuts up to the next quote. For <a href="x"> at
    // position 0, at becomes 9, the closing quote is found at 10 and one character is taken. The
    // next search starts from that target, so no link is read twice.
    for (size_t at = body.find(open); at != std::string::npos; at = body.find(open, at)) {
        at += open.size();
        links.push_back(body.substr(at, body.find('"', at) - at));
    }
    return links;
}

const std::string& model() {
    // The subject line ends with the model, so the tests read it from the device instead of fixing
    // a name that depends on it.
    return UIDevice::currentDevice()->model();
}

ABRecordRef personWithPhone(std::optional<std::string> first, std::optional<std::string> last) {
    ABRecordRef person = ABPersonCreate();
    // A name that is not given stays unset in the record, which is a different case from setting
    // it to an empty string. The phone number is there in either case, so the contact has
    // something to send.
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
    // These checks run before settle on purpose: the flag and the counter must be stored by the
    // time send returns, while the alert appears only later.
    EXPECT_TRUE(defaults()->boolForKey(kWarnedSendKey));
    EXPECT_EQ(defaults()->integerForKey(kSentCountKey), 1);
    EXPECT_TRUE(app->alerts().empty()) << "the warning is handed to the main thread";
    settle();

    auto warning = app->visibleAlert();
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->title(), "About to send contact");
    EXPECT_EQ(warning->message(),
              "Cardlet will now open your Mail application to send the contact details email. "
              "You'll only see this warning once.");
    ASSERT_EQ(warning->numberOfButtons(), 1);
    EXPECT_EQ(warning->buttonTitleAtIndex(0), "OK");
    // The tag marks this alert as the send warning. The next test gives the same delegate an alert
    // tagged 1, and tapping its OK sends nothing.
    EXPECT_EQ(warning->tag(), 233);
    // The cast brings the screen to the delegate type, so that both sides of the comparison are
    // pointers of the same kind.
    EXPECT_EQ(warning->delegate(), std::static_pointer_cast<UIAlertViewDelegate>(screen));
    EXPECT_TRUE(opener->urls.empty()) << "no email before OK";

    ASSERT_TRUE(warning->tapButtonAtIndex(0));
    EXPECT_FALSE(warning->isQueued()) << "dismissed";
    settle();
    ASSERT_EQ(opener->urls.size(), 1u) << "OK composes and opens the email";
    EXPECT_TRUE(opener->urls[0].starts_with("mailto:?subject="));

    // This is the second send. The first one stored the warned flag, so no alert stands between
    // the tap and the email.
    screen->doRightNavButton();
    settle();
    EXPECT_TRUE(app->alerts().empty()) << "no second warning";
    EXPECT_EQ(opener->urls.size(), 2u);
    // One count comes from send and one from doRightNavButton. The tap on OK composes the first
    // email but adds nothing, or the counter would read 3.
    EXPECT_EQ(defaults()->integerForKey(kSentCountKey), 2);
}

TEST_F(SendScreenTest, OnlyTheWarningsAnswerSends) {
    auto screen = screenFor(fixtures::richContact());
    auto other = alloc<UIAlertView>();
    // The arguments are the title, no message, the screen as delegate and the one button. With the
    // screen as delegate the tap does reach it, so the empty URL list is the screen's own
    // decision.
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
    // Refusing one property is enough to make the whole filtered copy fail, so an email with the
    // first name left out is not an accepted result.
    screen->refused = kABPersonFirstNameProperty;
    screen->doRightNavButton();
    screen->doRightNavButton();
    settle();
    EXPECT_EQ(defaults()->integerForKey(kSentCountKey), 2);
    EXPECT_TRUE(opener->urls.empty()) << "no copy, no email";
    EXPECT_EQ(UIApplication::sharedApplication()->alerts().size(), 2u) << "one alert per copy";
}

TEST_F(SendScreenTest, SpecialCharactersReachTheMailApplicationIntact) {
    defaults()->setBool(true, kWarnedSendKey);
    // In a URL "&" and "=" separate fields, "?" starts the query, "#" starts the fragment and "+"
    // can be read as a space. Any of them left unescaped would cut or change the subject.
    auto person = personWithPhone("A&B=C?D#E+F", "O'Hara");
    fixtures::set(person, kABPersonNoteProperty, "x=1&y=2?z #3 +4 100% \"q\" <b>");
    auto screen = screenFor(person);
    // Notes are off by default. Without this line the note and its special characters would not be
    // in the email at all.
    ASSERT_TRUE(screen->setFlagForTag(ChoosePropertiesViewController::kNotesTag, true));
    // The capture has to exist before the send, as the line with the import link is written while
    // the email is made.
    NSLogCapture log;
    screen->doRightNavButton();
    settle();
    ASSERT_EQ(opener->urls.size(), 1u);
    // The subject part is cut at the first "&body=". That works because an "&" inside the name
    // arrives as %26 and cannot be taken for the separator.
    const std::string& url = opener->urls[0];

    // The query's own separators stand only where they separate.
    const std::string subjectText = url.substr(0, url.find("&body="));
    // Written out rather than escaped here, so that a fault in the escaper cannot hide itself;
    // the device model is one plain word and needs no escaping.
    EXPECT_EQ(subjectText,
              "mailto:?subject=Contact%20details%20for%20A%26B%3dC%3fD%23E%2BF%20"
              "O'Hara%20from%20my%20" +
                  model());
    // The case of the hex digits counts here: "+" is expected as %2B in upper case, while "=" and
    // "?" are expected as %3d and %3f in lower case.
    EXPECT_NE(subjectText.find("A%26B%3dC%3fD%23E%2BF"), std::string::npos) << subjectText;

    auto message = readMailURL(url);
    ASSERT_TRUE(message) << url;
    EXPECT_EQ(message->subject, "Contact details for A&B=C?D#E+F O'Hara from my " + model());

    // The expected body from the writer of the same filtered copy and the default addresses.
    auto writer = alloc<ABPersonSerializer>();
    // The flags have not changed since the send, so a copy made now holds the same details as the
    // one that was sent.
    ASSERT_TRUE(writer->initWithPerson(screen->createFilteredPerson()));
    // value throws when the writer has no payload, so the test fails here rather than comparing
    // against a link without its contact.
    const std::string importLink = "cardlet://add/" + writer->serialized().value();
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
    // A result that tests false means the setting was accepted. Both addresses are set before the
    // send and differ from the defaults seen in the previous test, so the links show that the
    // settings are read.
    ASSERT_FALSE(setSettingValue(*cardletSettingForKey(kVcardServiceAddressKey),
                                 "https://cards.example.net/"));
    ASSERT_FALSE(setSettingValue(*cardletSettingForKey(kStorePageAddressKey),
                                 "https://store.example.net/app?id=1"));
    auto screen = screenFor(fixtures::richContact());
    ASSERT_TRUE(screen->setFlagForTag(ChoosePropertiesViewController::kHomeDetailsTag, false));
    screen->doRightNavButton();
    settle();
    ASSERT_EQ(opener->urls.size(), 1u);
    auto message = readMailURL(opener->urls[0]);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->subject,
              "Contact details for Dr. Zoë Ann Lee-Łukasiewicz Jr., PhD from my " + model());

    const auto links = linksIn(message->body);
    // The count is fatal because the checks below index the list: 0 is the import link, 1 the
    // store page and 2 the vCard link.
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[1], "https://store.example.net/app?id=1");

    // The import link, read as link intake reads it, gives the filtered copy back.
    auto filtered = screen->createFilteredPerson();
    ASSERT_TRUE(filtered);
    ImportLinkReading reading = readImportLink(links[0]);
    ASSERT_EQ(reading.status, ImportLinkStatus::Read);
    EXPECT_EQ(detailsOf(reading.reader->person()), detailsOf(filtered));
    EXPECT_TRUE(ABRecordCopyValue(reading.reader->person(), kABPersonNoteProperty).isNull())
        << "notes are off by default";
    // Mobile, main, work, work fax, pager, other, the unlabelled number and "Boat" remain. None of
    // them belongs to the home group that was switched off.
    EXPECT_EQ(labelsOf(reading.reader->person(), kABPersonPhoneProperty)->size(), 8u)
        << "ten numbers less home and home fax";

    // The vCard link: the service address, "?", and the vCard text escaped once.
    const std::string prefix = "https://cards.example.net/?";
    // The prefix check must stop the test on failure, since the line below cuts off that many
    // characters without looking at them.
    ASSERT_TRUE(links[2].starts_with(prefix)) << links[2];
    const std::string query = links[2].substr(prefix.size());
    auto writer = alloc<ABPersonSerializer>();
    ASSERT_TRUE(writer->initWithPerson(filtered));
    // Decoding exactly once must give the vCard back. Text that had been escaped twice would still
    // contain percent sequences here.
    EXPECT_EQ(stringByRemovingPercentEncoding(query), writer->vcard());
    EXPECT_NE(query.find(";"), std::string::npos) << "\";\" stands unescaped";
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
        // Both cases share the fixture's opener. Without clearing, the second case would find two
        // URLs and read the first one's subject.
        opener->urls.clear();
        // The screen is a temporary that no variable holds after this statement. The send still
        // completes because its worker keeps the screen alive.
        screenFor(personWithPhone(c.first, c.last))->doRightNavButton();
        settle();
        ASSERT_EQ(opener->urls.size(), 1u) << c.why;
        EXPECT_EQ(readMailURL(opener->urls[0])->subject, c.subject) << c.why;
    }
}

TEST_F(SendScreenTest, WhenNoMailApplicationTakesTheURLTheUserIsToldAndTheLogSaysWhy) {
    defaults()->setBool(true, kWarnedSendKey);
    auto withPicture = [](size_t pictureBytes) {
        auto person = personWithPhone("Ann", "Lee");
        CFErrorRef error;
        // A lambda that returns a value cannot use a fatal assertion, so a refused picture is
        // reported here and the case still runs.
        EXPECT_TRUE(ABPersonSetImageData(person, fixtures::picture(pictureBytes), &error));
        return person;
    };
    // The cases are an opener that declines, no opener, and the real opener given too much. A
    // picture of 100 * 1024 = 102400 bytes is below the limit of 131071 by itself; the URL that
    // carries it is what goes over. The text in logged only has to occur within a line.
    struct Case {
        std::shared_ptr<UIURLOpener> opener;
        ABRecordRef person;
        std::string logged;
        const char* why;
    } cases[] = {
        {std::make_shared<RecordingURLOpener>(false), personWithPhone("Ann", "Lee"),
         "openURL: no application took the mail URL (", "the opener answers NO"},
        {nullptr, personWithPhone("Ann", "Lee"), "openURL: no application took the mail URL (",
         "no opener at all"},
        {std::make_shared<UIXdgOpenURLOpener>("/nonexistent/xdg-open"), withPicture(100 * 1024),
         "more than one program argument may hold (131071)",
         "a 100 KiB picture: the URL is too long for one program argument"},
    };
    for (const auto& c : cases) {
        // This replaces the fixture's opener, so its URL list says nothing here and the checks go
        // by the alert and the log.
        UIApplication::setURLOpener(c.opener);
        // Each case gets its own capture. The first two expect the same text, and a shared log
        // would let the first one's line satisfy the second.
        NSLogCapture log;
        screenFor(c.person)->doRightNavButton();
        settle();
        auto app = UIApplication::sharedApplication();
        ASSERT_EQ(app->alerts().size(), 1u) << c.why;
        EXPECT_EQ(app->visibleAlert()->title(), "An error occurred") << c.why;
        EXPECT_EQ(app->visibleAlert()->message(),
                  "I couldn't open your Mail application with this contact. The message may be "
                  "too long: try again without the image.")
            << c.why;
        // The tap dismisses the alert, so the next case starts with none and its count of one
        // holds.
        EXPECT_TRUE(app->visibleAlert()->tapButtonAtIndex(0));
        const auto lines = log.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(c.logged) != std::string::npos;
        })) << c.why;
    }
}

TEST_F(SendScreenTest, WorkersHoldTheScreenUntilTheyEnd) {
    defaults()->setBool(true, kWarnedSendKey);
    auto screen = screenFor(fixtures::richContact());
    std::weak_ptr<ChoosePropertiesViewController> weak = screen;
    screen->doRightNavButton();
    // After this the test has only the weak pointer, so whatever keeps the screen alive during the
    // send belongs to the send itself.
    screen.reset();  // the user left the screen meanwhile
    settle();
    EXPECT_EQ(opener->urls.size(), 1u) << "the send went through";
    // This fails if anything still owns the screen after the work has ended, for example a stored
    // callback or a reference cycle.
    EXPECT_TRUE(weak.expired()) << "and then let the screen go";
}

TEST_F(SendScreenTest, SendsAndPreviewsWhileTheSwitchesFlip) {
    defaults()->setBool(true, kWarnedSendKey);
    auto screen = screenFor(fixtures::richContact());
    constexpr int kSends = 8;
    for (int i = 0; i < kSends; ++i) {
        screen->doRightNavButton();
        // The preview runs on a thread of its own beside the send, so several workers may copy the
        // contact while the flags change. (i + tag) % 2 reverses every flag from one round to the
        // next: tags 2, 4 and 6 are on for i = 0, and tags 1, 3 and 5 for i = 1.
        NSThread::detachNewThreadSelector(&ChoosePropertiesViewController::showPreview, screen);
        // The main thread flips while the workers read.
        for (NSInteger tag = 1; tag <= 6; ++tag)
            ASSERT_TRUE(screen->setFlagForTag(tag, (i + tag) % 2 == 0));
    }
    settle();
    EXPECT_EQ(opener->urls.size(), static_cast<size_t>(kSends));
    EXPECT_EQ(defaults()->integerForKey(kSentCountKey), kSends) << "no increment lost";
    // The order of the emails and the details in them depend on timing. The test therefore asks
    // only that each URL can be read as a mail message, and prints just its first 80 characters if
    // not.
    for (const auto& url : opener->urls)
        EXPECT_TRUE(readMailURL(url)) << url.substr(0, 80);
}

TEST_F(SendScreenTest, AContactWhosePayloadCannotBeWrittenSendsNothing) {
    // The address book takes any bytes as text; the payload's property list takes only UTF-8.
    defaults()->setBool(true, kWarnedSendKey);
    NSLogCapture log;
    // The byte 0xFF never occurs in valid UTF-8, so the record accepts this name but the payload
    // writer cannot encode it.
    screenFor(personWithPhone("Ann\xFF", "Lee"))->doRightNavButton();
    settle();
    EXPECT_TRUE(opener->urls.empty()) << "no import link without its contact";
    auto app = UIApplication::sharedApplication();
    ASSERT_EQ(app->alerts().size(), 1u);
    EXPECT_EQ(app->visibleAlert()->title(), "An error occurred");
    // This message differs from the one for a mail application that does not take the URL, because
    // here the failure comes before any URL exists.
    EXPECT_EQ(app->visibleAlert()->message(),
              "I couldn't write the contact details for the email.");
    EXPECT_EQ(log.count("doSend: the contact payload could not be written; no email was made"), 1u);
}
