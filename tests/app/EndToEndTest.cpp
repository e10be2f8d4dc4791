// The application from end to end, through the real window's input path on the offscreen
// platform: the cardlet binary runs a script of taps, keys and links and leaves a screenshot
// after each step (kept in the build tree under e2e-screenshots/), and the test checks what
// reached the mail application, the stored address book and the counters.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AddressBook/ABAddressBook.h"
#include "CardletProcess.h"
#include "Classes/ABPersonSerializer.h"
#include "Classes/ImportLink.h"
#include "Classes/MailMessage.h"
#include "Classes/VCardTestSupport.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/TemporaryDirectory.h"
#include "PrivateSessionBus.h"
#include "UIKit/UIDevice.h"

namespace fs = std::filesystem;

namespace {

// The n-th link of the plain-text body: the import link, the store page, the vCard link, each
// bare on the line after its sentence.
std::string linkInBody(const std::string& body, int n) {
    // Only lines ended by a line break are collected, so text after the last one is never
    // returned.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = body.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(body.substr(start, end - start));
    const size_t at[] = {2, 4, 8};
    // The range of n is tested before at[n] is read. A body too short for the link gives an empty
    // string, which the checks in the caller then reject.
    if (n < 0 || n > 2 || lines.size() <= at[n])
        return "";
    return lines[at[n]];
}

// Builds a multi-value with the entries in the order given. The list takes its type from the
// property, so it suits the field it is later set on; the identifiers of the entries are not asked
// for.
Value multi(ABPropertyID property, std::vector<std::pair<std::string_view, std::string>> entries) {
    auto list = ABMultiValueCreateMutable(ABPersonGetTypeOfProperty(property));
    for (auto& [label, value] : entries)
        ABMultiValueAddValueAndLabel(list, value, label, nullptr);
    return Value(std::shared_ptr<const MultiValue>(list));
}

// Makes a contact in memory only; it reaches a book through store() or a link through linkFor().
// The checks are EXPECT because gtest's ASSERT can only be used in functions that return void.
ABRecordRef person(std::string first, std::string last, std::string jobTitle,
                   std::vector<std::pair<std::string_view, std::string>> phones) {
    auto p = ABPersonCreate();
    CFErrorRef error;
    EXPECT_TRUE(ABRecordSetValue(p, kABPersonFirstNameProperty, first, &error));
    EXPECT_TRUE(ABRecordSetValue(p, kABPersonLastNameProperty, last, &error));
    EXPECT_TRUE(ABRecordSetValue(p, kABPersonJobTitleProperty, jobTitle, &error));
    EXPECT_TRUE(ABRecordSetValue(p, kABPersonPhoneProperty,
                                 multi(kABPersonPhoneProperty, std::move(phones)), &error));
    return p;
}

// The import link for a contact, built in the test process with the serializer directly, so a
// receive test needs no send run first. If serializing fails, the link has an empty payload.
std::string linkFor(const ABRecordRef& record) {
    auto writer = alloc<ABPersonSerializer>();
    EXPECT_TRUE(writer->initWithPerson(record));
    return importLinkWithPayload(writer->serialized().value_or(""));
}

using Phones = std::vector<std::pair<std::string, std::string>>;

// Label and number pairs in stored order, so comparing two results checks order as well as
// content. An entry without a label gets an empty one.
Phones phonesOf(const ABRecordRef& record) {
    Phones phones;
    auto list = ABRecordCopyValue(record, kABPersonPhoneProperty).asMultiValue();
    for (CFIndex i = 0; i < ABMultiValueGetCount(list); ++i) {
        phones.emplace_back(ABMultiValueCopyLabelAtIndex(list, i).value_or(""),
                            *ABMultiValueCopyValueAtIndex(list, i).asText());
    }
    return phones;
}

// gtest makes a new fixture for each test, so the runs within one test share the temporary
// directory while separate tests never see each other's data. The screenshots lie outside it and
// outlast the test.
class EndToEnd : public ::testing::Test {
  protected:
    // Only joins the path; whoever needs the directory creates it.
    fs::path dir(const std::string& name) const { return tmp_.path() / name; }

    // The user's environment: XDG directories of the test's own, no display.
    std::vector<std::string> environment() const {
        // Called for every run, so the directory may already be there, which create_directories
        // accepts. The XDG rules want the runtime directory open to its owner alone, hence mode
        // 0700.
        fs::create_directories(dir("run"));
        ::chmod(dir("run").c_str(), 0700);
        return {"XDG_DATA_HOME=" + dir("data").string(),
                "XDG_CONFIG_HOME=" + dir("config").string(),
                "XDG_RUNTIME_DIR=" + dir("run").string(), "QT_QPA_PLATFORM=offscreen",
                // No desktop of the machine's: its portal would choose the colours.
                "DBUS_SESSION_BUS_ADDRESS=" + bus_, "TZ=UTC", "LC_ALL=C.UTF-8"};
    }

    // The session bus the window sees (none unless a test starts one).
    std::string bus_;
    // Points at a socket that nobody creates, so connecting fails. A test that wants a bus must
    // set bus_ before runScript, since environment() reads it at each run.
    void SetUp() override { bus_ = "unix:path=" + (tmp_.path() / "no-bus").string(); }

    // Runs the window on a script; the screenshots stay in the build tree as artefacts.
    CardletRun runScript(std::vector<std::string> dataOptions, const std::string& name,
                         const std::vector<std::string>& steps,
                         std::vector<std::string> extra = {}) {
        // The name serves for both the script and the screenshot directory, so it must differ
        // between runs: a second run of the same name would erase the pictures of the first.
        const fs::path script = dir(name + ".steps");
        std::ofstream out(script);
        for (const auto& step : steps)
            out << step << '\n';
        // Closing writes out what is still buffered; the window, a separate process, could
        // otherwise read a script cut short.
        out.close();
        const fs::path shots = fs::path(CARDLET_BINARY_DIR) / "e2e-screenshots" / name;
        // Pictures of an earlier run go first, so a file found afterwards was made by this one.
        fs::remove_all(shots);
        fs::create_directories(shots);
        auto args = std::move(dataOptions);
        args.insert(args.end(), {"--script", script.string(), "--screenshots", shots.string()});
        // The extra arguments come last: a link to open, or an option such as --urls-to with its
        // value.
        args.insert(args.end(), extra.begin(), extra.end());
        return runCardlet(args, environment());
    }

    // Where a --demo run keeps its book and counters, below the XDG_DATA_HOME that environment()
    // sets.
    fs::path demoDirectory() const { return dir("data") / "cardlet-demo"; }

    // Reads the book from disk once the window has ended. A book that cannot be opened fails the
    // test and gives an empty list, so callers check the size before taking an element.
    static std::vector<ABRecordRef> storedPeople(const fs::path& dataDirectory) {
        CFErrorRef error;
        auto book = ABAddressBookCreateWithPath(dataDirectory / "AddressBook.sqlite", &error);
        EXPECT_TRUE(book) << CFErrorCopyDescription(error);
        return book ? ABAddressBookCopyArrayOfAllPeople(book) : std::vector<ABRecordRef>{};
    }
    // Reads the counter from the defaults file the window wrote; a key never written reads as 0,
    // which the foreign host check relies on.
    static int64_t counter(const fs::path& dataDirectory, std::string_view key) {
        return NSUserDefaults::defaultsAtPath(dataDirectory / "defaults.sqlite")
            ->integerForKey(key);
    }
    // Fills a book before the window starts. The save is what puts the added records into the
    // file. A failed ASSERT leaves this function only; the calling test goes on.
    static void store(const fs::path& dataDirectory, const std::vector<ABRecordRef>& people) {
        CFErrorRef error;
        auto book = ABAddressBookCreateWithPath(dataDirectory / "AddressBook.sqlite", &error);
        ASSERT_TRUE(book) << CFErrorCopyDescription(error);
        for (const auto& p : people)
            ASSERT_TRUE(ABAddressBookAddRecord(book, p, &error));
        ASSERT_TRUE(ABAddressBookSave(book, &error)) << CFErrorCopyDescription(error);
    }

  private:
    TemporaryDirectory tmp_;
};

// Two runs with separate data directories stand for two machines. Only the import link, taken from
// the first run's email, passes to the second.
TEST_F(EndToEnd, SendFromTheDemoBookThenReceiveOnAnotherMachine) {
    const fs::path urls = dir("urls.txt");
    // This data directory has never sent anything, so "tap right" (Send) first brings up a
    // warning, and "tap alert OK" lets the sending go on. That the warning was shown is
    // remembered, as checked below.
    auto sent = runScript({"--demo"}, "send",
                          {"tap row Choose Contact", "tap row Jane Appleseed", "tap switch Image",
                           "tap row Preview Contact Details", "wait workers", "tap back",
                           "tap right", "wait workers", "tap alert OK", "wait workers", "tap back"},
                          {"--urls-to", urls.string()});
    // A step that cannot be done makes the run fail, so a status of 0 already says that every row,
    // switch and alert was found.
    ASSERT_EQ(sent.status, 0) << sent.err;

    // What reached the mail application.
    std::string opened = vcardtest::readFile(urls);
    // Must come before back(), which is undefined on an empty string.
    ASSERT_FALSE(opened.empty()) << "no URL was handed to the mail application";
    ASSERT_EQ(opened.back(), '\n');
    opened.pop_back();
    // With the final line break removed, any other one means a second URL: "mailto:a" and
    // "mailto:b" on two lines would give 8 here.
    ASSERT_EQ(opened.find('\n'), std::string::npos) << "one email, one URL";
    auto mail = readMailURL(opened);
    ASSERT_TRUE(mail) << opened.substr(0, 200);
    EXPECT_EQ(mail->subject,
              "Contact details for Jane Appleseed from my " + UIDevice::currentDevice()->model());
    // rfind with position 0 can only match at the start, so this is a test of how the body begins.
    EXPECT_EQ(mail->body.rfind("Cardlet users:\nImport the contact details with Cardlet:\n"
                               "cardlet://add/",
                               0),
              0u);
    // The two spaces after "link" are part of the expected text.
    EXPECT_NE(mail->body.find("This link  is to the Cardlet vCard web service"), std::string::npos);
    EXPECT_NE(mail->body.find("\n\n\nCONTACT DETAILS\nName: Jane Appleseed\n"), std::string::npos);

    // The import link carries the contact as sent: the picture was switched off.
    const std::string link = linkInBody(mail->body, 0);
    auto reading = readImportLink(link);
    // ASSERT, because the reader is dereferenced from here on.
    ASSERT_EQ(reading.status, ImportLinkStatus::Read);
    EXPECT_FALSE(ABPersonHasImageData(reading.reader->person()));
    EXPECT_EQ(ABRecordCopyCompositeName(reading.reader->person()), "Jane Appleseed");
    // The vCard link's query is the contact's vCard text, escaped once.
    const std::string vcardLink = linkInBody(mail->body, 2);
    // Without a question mark, npos + 1 wraps to 0 and the whole link is compared, which then
    // fails below.
    const auto query = vcardLink.substr(vcardLink.find('?') + 1);
    auto writer = alloc<ABPersonSerializer>();
    ASSERT_TRUE(writer->initWithPerson(reading.reader->person()));
    // The text is unescaped once. A query escaped twice would turn %2520 into %20 rather than a
    // space and would not match. The expected vCard comes from the person in the import link, so
    // the two links are also checked against each other.
    EXPECT_EQ(stringByRemovingPercentEncoding(query), writer->vcard());

    EXPECT_EQ(counter(demoDirectory(), "cardlet_sentCount"), 1);
    EXPECT_TRUE(NSUserDefaults::defaultsAtPath(demoDirectory() / "defaults.sqlite")
                    ->boolForKey("cardlet_warnedSend"));
    EXPECT_EQ(storedPeople(demoDirectory()).size(), 5u) << "sending writes no contact";

    // The receiving side: another data directory, no contact of that name.
    const fs::path receiver = dir("receiver");
    // With no contact of that name there is no mode to choose and the row reads "View Contact
    // Details"; the test with a match taps a mode row and "Preview Import" instead.
    auto received = runScript({"--data-dir", receiver.string()}, "receive",
                              {"tap row View Contact Details", "wait workers", "tap back",
                               "tap right", "wait workers", "tap alert OK"},
                              {link});
    ASSERT_EQ(received.status, 0) << received.err;
    EXPECT_EQ(counter(receiver, "cardlet_receivedCount"), 1);
    auto people = storedPeople(receiver);
    // ASSERT, since people[0] is used below.
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(ABRecordCopyCompositeName(people[0]), "Jane Appleseed");
    EXPECT_FALSE(ABPersonHasImageData(people[0])) << "only the details that were sent";
    EXPECT_EQ(phonesOf(people[0]), phonesOf(reading.reader->person()));

    // The same store read through the command line: one line per contact, with the record ID, a
    // tab and the name.
    auto listed = runCardlet({"--data-dir", receiver.string(), "contacts"}, environment());
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, std::to_string(ABRecordGetRecordID(people[0])) + "\tJane Appleseed\n");
}

// Every case starts from a Jane with mobile A and title Old, and receives a Jane with mobile B,
// work C and title New. Adding only what is missing gives A, C and Old; updating gives B, C and
// New; importing as new leaves A and Old beside a second contact.
TEST_F(EndToEnd, ReceiveWithAMatchInEachMode) {
    const std::string mobile(kABPersonPhoneMobileLabel), work(kABWorkLabel);
    struct Case {
        const char* modeRow;
        size_t people;
        Phones phones;  // of the first contact afterwards
        const char* jobTitle;
        const char* why;
    } cases[] = {
        {"Import missing details only",
         1,
         {{mobile, "A"}, {work, "C"}},
         "Old",
         "existing details win; the work number is added"},
        {"Update existing contact",
         1,
         {{mobile, "B"}, {work, "C"}},
         "New",
         "received details take the place of the existing ones"},
        {"Import as a new contact",
         2,
         {{mobile, "A"}},
         "Old",
         "a second contact; the first untouched"},
    };
    const std::string link = linkFor(person(
        "Jane", "Appleseed", "New", {{kABPersonPhoneMobileLabel, "B"}, {kABWorkLabel, "C"}}));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A directory for each case, so no mode sees what another imported. The number is raised
        // only in the runScript call, so the data and the screenshots of a case carry the same
        // one.
        const fs::path data = dir("mode" + std::to_string(n));
        store(data, {person("Jane", "Appleseed", "Old", {{kABPersonPhoneMobileLabel, "A"}})});
        auto run =
            runScript({"--data-dir", data.string()}, "receive-mode-" + std::to_string(n++),
                      {std::string("tap row ") + c.modeRow, "tap row Preview Import",
                       "wait workers", "tap back", "tap right", "wait workers", "tap alert OK"},
                      {link});
        ASSERT_EQ(run.status, 0) << run.err;
        auto people = storedPeople(data);
        ASSERT_EQ(people.size(), c.people);
        // The first person is taken to be the one stored beforehand; in the third case the
        // imported contact comes after it.
        EXPECT_EQ(phonesOf(people[0]), c.phones);
        EXPECT_EQ(*ABRecordCopyValue(people[0], kABPersonJobTitleProperty).asText(), c.jobTitle);
        EXPECT_EQ(counter(data, "cardlet_receivedCount"), 1);
    }
}

// All the runs share one data directory, so the two checks at the end cover every link at once.
TEST_F(EndToEnd, ABrokenLinkShowsTheErrorAndAForeignHostNothing) {
    const fs::path data = dir("links");
    // The alert is there to be closed, and the main screen is still on top below it.
    auto broken = runScript({"--data-dir", data.string()}, "broken-link",
                            {"tap alert OK", "tap row About Cardlet"}, {"cardlet://add/%%%"});
    EXPECT_NE(broken.status, 0) << "a link that is not a URL is refused by the window";
    auto unreadable = runScript({"--data-dir", data.string()}, "unreadable-link",
                                {"tap alert OK", "tap row About Cardlet"},
                                {"cardlet://add/bm90IGEgY29udGFjdA=="});
    // Status 0 needs both steps: an alert to close, then a main screen that takes the tap.
    EXPECT_EQ(unreadable.status, 0) << unreadable.err;

    // Another host: no alert at all, so there is none to tap.
    auto foreign = runScript({"--data-dir", data.string()}, "foreign-host", {"tap alert OK"},
                             {"cardlet://other/bm90IGEgY29udGFjdA=="});
    EXPECT_EQ(foreign.status, 1);
    // The error names the script line that failed. It is the first, so the run ended for want of
    // an alert.
    EXPECT_NE(foreign.err.find("line 1"), std::string::npos) << foreign.err;
    // The failed tap alone would not show that the window is usable; this run opens the same link
    // and works the main screen.
    auto foreignMain =
        runScript({"--data-dir", data.string()}, "foreign-host-main",
                  {"tap row About Cardlet", "tap back"}, {"cardlet://other/bm90IGEgY29udGFjdA=="});
    EXPECT_EQ(foreignMain.status, 0) << foreignMain.err;
    EXPECT_TRUE(storedPeople(data).empty());
    EXPECT_EQ(counter(data, "cardlet_receivedCount"), 0);
}

TEST_F(EndToEnd, KeysWorkTheMainScreen) {
    // Down selects "Choose Contact", Enter opens the people picker, Escape goes back.
    auto run = runScript(
        {"--demo"}, "keys",
        {"key Down", "key Enter", "tap row Aiko Tanaka", "key Escape", "tap row About Cardlet"});
    // The status is the whole check: the last tap finds its row only if Escape has led back to the
    // main screen.
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(EndToEnd, ThePickerSearchesAsYouTypeAndTheKeyboardSends) {
    const fs::path urls = dir("urls.txt");
    // Three Backspaces take back the three letters of "kwa", which brings Jane's row back. The
    // expect steps are checked by the window itself while the script runs.
    auto run = runScript(
        {"--demo"}, "picker-keyboard",
        {"resize 1024 700", "tap row Choose Contact", "expect row Jane Appleseed", "type kwa",
         "expect row Kwame Mensah", "expect no row Jane Appleseed", "key Backspace",
         "key Backspace", "key Backspace", "expect row Jane Appleseed", "type orchard",
         "expect no row Kwame Mensah",
         // Tab goes to the bar's Cancel first, then to the one row left: Jane, by her company.
         "key Tab", "key Tab", "key Enter", "expect row Preview Contact Details",
         // Ctrl+Enter is the bar's "Send"; the warning takes Enter.
         "key Ctrl+Enter", "wait workers", "key Enter", "wait workers", "resize 320 480",
         "key Escape", "expect row Choose Contact"},
        {"--urls-to", urls.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string opened = vcardtest::readFile(urls);
    EXPECT_EQ(opened.rfind("mailto:", 0), 0u) << opened;
}

// The desktop prefers dark (its portal says so on the session bus): the real window paints the
// same screens dark, at a desktop size and at the phone's.
TEST_F(EndToEnd, TheWindowFollowsTheDesktopsDarkPreference) {
    // Qt keeps references to argc and argv for as long as the application object lives, so they
    // are static like the object itself.
    static int argc = 1;
    static char name[] = "cardlet-tests-app";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    // Declared before the portal, so it is destroyed after it: the portal leaves the bus while the
    // daemon still runs.
    PrivateSessionBus bus(dir("dbus"));
    ASSERT_TRUE(bus.waitUntilListening());
    PortalService portal(bus.address());
    ASSERT_TRUE(portal.ok());
    // Replaces the dead address from SetUp, and must do so before runScript builds the
    // environment. The portal starts with scheme 1, dark, and answers from its own thread while
    // this one waits for the window.
    bus_ = bus.address();
    auto run = runScript({"--demo"}, "dark",
                         {"resize 1024 700", "tap row Choose Contact", "tap row Jane Appleseed",
                          "tap row Preview Contact Details", "wait workers", "resize 320 480",
                          "key Escape", "key Escape"});
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path shots = fs::path(CARDLET_BINARY_DIR) / "e2e-screenshots" / "dark";
    // Pictures are named by step number and step text; the first shows the main screen before any
    // tap.
    QImage start(QString::fromStdString((shots / "001-resize-1024-700.png").string()));
    ASSERT_FALSE(start.isNull());
    // Beside the centred sections: the grouped background, dark.
    EXPECT_LT(start.pixelColor(start.width() / 20, start.height() / 2).lightness(), 64);
}

TEST_F(EndToEnd, AnEmptyBookShowsHowToFillIt) {
    // No data option is given, so the window uses its default place below the test's
    // XDG_DATA_HOME, where no book exists yet.
    auto run = runScript({}, "empty-book",
                         {"tap row Choose Contact", "expect text No Contacts", "key Escape",
                          "expect row Choose Contact"});
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST(CommandLineHelp, ListsTheCommandsAndTheWindow) {
    auto help = runCardlet({"--help"}, {});
    EXPECT_EQ(help.status, 0);
    // Each word need only occur somewhere, so a longer one that contains it counts too.
    for (const char* expected :
         {"contacts", "show", "send", "receive", "--demo", "LINK", "--screenshot", "--data-dir"}) {
        EXPECT_NE(help.out.find(expected), std::string::npos) << expected;
    }
}

}  // namespace
