// `cardlet send`, `cardlet options` and `cardlet set-option`, run as the user would: the built
// binary as a child process (no shell), with its own data directory seeded through the address
// book, and a stand-in for xdg-email on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AddressBook/ABAddressBook.h"
#include "CardletProcess.h"
#include "Classes/ABVCardMapper.h"
#include "Classes/ChoosePropertiesViewController.h"
#include "Classes/ImportLink.h"
#include "Classes/LargeJPEG.h"
#include "Classes/MailMessage.h"
#include "Classes/VCardTestSupport.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/Subprocess.h"
#include "Foundation/TemporaryDirectory.h"
#include "UIKit/UIDevice.h"

namespace {

using clitest::ProcessResult;

// Subject and body of the one line that `send --print` writes.
std::optional<MailMessage> readPrintedMail(std::string_view printed) {
    if (printed.ends_with('\n'))
        printed.remove_suffix(1);
    return readMailURL(printed);
}

ABRecordRef person(std::initializer_list<std::pair<ABPropertyID, Value>> values) {
    ABRecordRef p = ABPersonCreate();
    for (const auto& [property, value] : values)
        EXPECT_TRUE(ABRecordSetValue(p, property, value, nullptr));
    return p;
}

Value phones(std::initializer_list<std::pair<std::string_view, const char*>> entries) {
    auto list = ABMultiValueCreateMutable(kABMultiStringPropertyType);
    for (const auto& [label, number] : entries)
        ABMultiValueAddValueAndLabel(list, Value(number), label, nullptr);
    return Value(ABMultiValueRef(list));
}

class SendCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(root.empty());
        data = root / "data";
        bin = root / "bin";
        std::filesystem::create_directories(bin);
        ASSERT_TRUE(std::filesystem::exists(clitest::cardletBinary()))
            << clitest::cardletBinary() << " is not built";
        ASSERT_TRUE(std::filesystem::exists("/usr/bin/python3"))
            << "the xdg-email stand-in needs it";
        // xdg-email's stand-in keeps its one argument and exits with the status it is told.
        std::ofstream script(bin / "xdg-email");
        script << "#!/usr/bin/python3\n"
                  "import os, sys\n"
                  "with open(os.environ['OPENED'], 'w') as f:\n"
                  "    f.write(str(len(sys.argv) - 1) + '\\n' + sys.argv[1])\n"
                  "sys.exit(int(os.environ['OPEN_STATUS']))\n";
        script.close();
        std::filesystem::permissions(bin / "xdg-email", std::filesystem::perms::owner_all);
    }

    // PATH holds the stand-in and nothing else that could open mail (the real xdg-email may be
    // installed in /usr/bin); without the stand-in, there is no xdg-email at all.
    ProcessResult cardlet(std::vector<std::string> args, int openStatus = 0,
                          bool withXdgEmail = true) {
        args.insert(args.begin(), {"--data-dir", data.string()});
        return clitest::runCardlet(
            root, args,
            {"PATH=" + (withXdgEmail ? bin : root / "empty").string(),
             "OPENED=" + (root / "opened").string(), "OPEN_STATUS=" + std::to_string(openStatus)});
    }

    std::vector<ABRecordID> storePeople(const std::vector<ABRecordRef>& people) {
        ABAddressBookRef book = ABAddressBookCreateWithPath(data / "AddressBook.sqlite");
        EXPECT_TRUE(book);
        for (const ABRecordRef& p : people)
            EXPECT_TRUE(ABAddressBookAddRecord(book, p, nullptr));
        EXPECT_TRUE(ABAddressBookSave(book, nullptr));
        std::vector<ABRecordID> ids;
        for (const ABRecordRef& p : people)
            ids.push_back(ABRecordGetRecordID(p));
        return ids;
    }

    std::shared_ptr<NSUserDefaults> storedDefaults() {
        return NSUserDefaults::defaultsAtPath(data / "defaults.sqlite");
    }

    // Ann Lee, with a work, a home and a mobile number, a nickname and a note.
    ABRecordRef ann() {
        return person({{kABPersonFirstNameProperty, "Ann"},
                       {kABPersonLastNameProperty, "Lee"},
                       {kABPersonNicknameProperty, "Annie"},
                       {kABPersonNoteProperty, "Likes tea & cake = happy?"},
                       {kABPersonPhoneProperty, phones({{kABPersonPhoneMobileLabel, "+44 1"},
                                                        {kABWorkLabel, "+44 2"},
                                                        {kABHomeLabel, "+44 3"}})}});
    }

    TemporaryDirectory directory;
    const std::filesystem::path root = directory.path();
    std::filesystem::path data, bin;
};

}  // namespace

TEST_F(SendCommandTest, PrintWritesTheMailURLOfTheContactByIDOrName) {
    const auto ids = storePeople({ann(), person({{kABPersonFirstNameProperty, "Bob"}})});
    for (const std::string& contact : {std::to_string(ids[0]), std::string("Ann Lee")}) {
        // --verbose after the command: the diagnostic log on standard error, where the test
        // reads the import link's log line.
        ProcessResult run = cardlet({"send", contact, "--print", "--verbose"});
        ASSERT_EQ(run.status, 0) << contact << ": " << run.err;
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << "one line";
        auto mail = readPrintedMail(run.out);
        ASSERT_TRUE(mail) << run.out;
        EXPECT_EQ(mail->subject,
                  "Contact details for Ann Lee from my " + UIDevice::currentDevice()->model());
        // The import link is the first link of the body; it reads back the filtered contact,
        // here with the first-use flags: private details and notes stay at home.
        // The import link is its line's whole text.
        const size_t start = mail->body.find("\ncardlet://add/");
        ASSERT_NE(start, std::string::npos);
        ImportLinkReading reading = readImportLink(
            mail->body.substr(start + 1, mail->body.find('\n', start + 1) - start - 1));
        ASSERT_EQ(reading.status, ImportLinkStatus::Read) << contact;
        const ABRecordRef& sent = reading.reader->person();
        EXPECT_EQ(ABRecordCopyCompositeName(sent), "Ann Lee");
        EXPECT_TRUE(ABRecordCopyValue(sent, kABPersonNicknameProperty).isNull());
        EXPECT_TRUE(ABRecordCopyValue(sent, kABPersonNoteProperty).isNull());
        EXPECT_EQ(
            ABMultiValueGetCount(ABRecordCopyValue(sent, kABPersonPhoneProperty).asMultiValue()),
            3);
        EXPECT_NE(run.err.find("cardlet://add/"), std::string::npos) << "the log line";
    }
    EXPECT_EQ(storedDefaults()->integerForKey(kSentCountKey), 2) << "each send counts";
    EXPECT_TRUE(storedDefaults()->objectForKey(kWarnedSendKey).isNull())
        << "the window's warning is still to come";
}

TEST_F(SendCommandTest, OptionsStartFromTheStoredFlagsAndAreStoredLikeATapOnSend) {
    const auto ids = storePeople({ann()});
    storedDefaults()->setBool(false, kIncludeHomeDetailsKey);
    ProcessResult run = cardlet({"send", std::to_string(ids[0]), "--exclude", "work", "--include",
                                 "notes,private", "--print"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto mail = readPrintedMail(run.out);
    ASSERT_TRUE(mail);
    EXPECT_NE(mail->body.find("Likes tea & cake = happy?"), std::string::npos) << "notes on";
    EXPECT_NE(mail->body.find("Annie"), std::string::npos) << "private on";
    EXPECT_EQ(mail->body.find("+44 2"), std::string::npos) << "work off";
    EXPECT_EQ(mail->body.find("+44 3"), std::string::npos) << "home off, as stored";
    EXPECT_NE(mail->body.find("+44 1"), std::string::npos) << "mobile always";

    auto stored = storedDefaults();
    EXPECT_FALSE(stored->boolForKey(kIncludeWorkDetailsKey));
    EXPECT_FALSE(stored->boolForKey(kIncludeHomeDetailsKey));
    EXPECT_TRUE(stored->boolForKey(kIncludeNotesKey));
    EXPECT_TRUE(stored->boolForKey(kIncludePrivateDetailsKey));
    // Ann has no picture and no other details: those keys are left as they were, unset.
    EXPECT_TRUE(stored->objectForKey(kIncludeImageKey).isNull());
    EXPECT_TRUE(stored->objectForKey(kIncludeOtherDetailsKey).isNull());
    EXPECT_EQ(stored->integerForKey(kSentCountKey), 1);
}

TEST_F(SendCommandTest, WithoutPrintTheURLGoesToXdgEmailAndItsOutcomeIsTold) {
    const auto ids = storePeople({ann()});
    const std::string id = std::to_string(ids[0]);
    ProcessResult printed = cardlet({"send", id, "--print"});
    ASSERT_EQ(printed.status, 0) << printed.err;

    ProcessResult opened = cardlet({"send", id});
    ASSERT_EQ(opened.status, 0) << opened.err;
    EXPECT_TRUE(opened.out.empty());
    EXPECT_EQ(vcardtest::readFile(root / "opened"),
              "1\n" + printed.out.substr(0, printed.out.size() - 1))
        << "the URL is xdg-email's one argument";

    const std::string noApplication =
        "cardlet send: No mail application is set up on this computer, so the email could not "
        "be handed over. Set one up, or pass the contact on another way: copy the message, save "
        "a vCard file or show a QR code.\n";
    const std::string couldNotStart =
        "cardlet send: The mail application could not be started, so the email was not handed "
        "over. Try again, or pass the contact on another way: copy the message, save a vCard "
        "file or show a QR code.\n";
    struct Case {
        int status;
        bool withXdgEmail;
        std::string said, logged;
        const char* why;
    } cases[] = {
        {3, true, noApplication, "exited with status 3", "no method available"},
        {4, true, couldNotStart, "exited with status 4", "the mail program failed"},
        {1, true, couldNotStart, "exited with status 1", "refused its arguments"},
        {0, false, noApplication, "xdg-email was not found (it comes with xdg-utils)",
         "no xdg-utils"},
    };
    for (const auto& c : cases) {
        ProcessResult refused = cardlet({"send", id, "--verbose"}, c.status, c.withXdgEmail);
        EXPECT_EQ(refused.status, 1) << c.why;
        EXPECT_NE(refused.err.find(c.said), std::string::npos) << c.why << ": " << refused.err;
        EXPECT_NE(refused.err.find(c.logged), std::string::npos) << c.why << ": " << refused.err;
    }
    EXPECT_EQ(storedDefaults()->integerForKey(kSentCountKey), 6) << "every send counts";
}

TEST_F(SendCommandTest, TheQRCodeReadsBackToTheChosenDetailsWithoutThePicture) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/zbarimg")) << "install zbar-tools";
    ABRecordRef withPicture = ann();
    CFErrorRef error;
    ASSERT_TRUE(ABPersonSetImageData(withPicture, largeJPEG(64, 48), &error));
    const auto ids = storePeople({withPicture});
    const std::string id = std::to_string(ids[0]);
    ProcessResult written = cardlet({"send", id, "--qr-png", (root / "code.png").string(),
                                     "--exclude", "home", "--include", "notes"});
    ASSERT_EQ(written.status, 0) << written.err;
    std::string decoded;
    ASSERT_EQ(testsupport::runProcess({"/usr/bin/zbarimg", "--quiet", "--raw", "-Sbinary",
                                       (root / "code.png").string()},
                                      "", &decoded),
              0);
    // What the code carries: the chosen details' card, as the vCard writer writes it.
    ABRecordRef expected = ann();
    ABMultiValueRef phones = ABRecordCopyValue(expected, kABPersonPhoneProperty).asMultiValue();
    auto kept = ABMultiValueCreateMutable(kABMultiStringPropertyType);
    for (CFIndex i = 0; i < ABMultiValueGetCount(phones); ++i) {
        if (ABMultiValueCopyLabelAtIndex(phones, i) != std::string(kABHomeLabel)) {
            ABMultiValueAddValueAndLabel(kept, ABMultiValueCopyValueAtIndex(phones, i),
                                         *ABMultiValueCopyLabelAtIndex(phones, i), nullptr);
        }
    }
    ASSERT_TRUE(
        ABRecordSetValue(expected, kABPersonPhoneProperty, Value(ABMultiValueRef(kept)), nullptr));
    ASSERT_TRUE(ABRecordSetValue(expected, kABPersonNicknameProperty, Value(), nullptr));
    std::string card = decoded;
    if (card.ends_with('\n') && !card.ends_with("\r\n"))
        card.pop_back();  // zbarimg ends what it read with a line break of its own
    EXPECT_EQ(card, ABVCardMapper().cardFromPerson(expected));
    EXPECT_EQ(card.find("PHOTO"), std::string::npos);
    EXPECT_EQ(storedDefaults()->integerForKey(kSentCountKey), 0) << "a QR code is no send";

    ProcessResult drawn = cardlet({"send", id, "--qr"});
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_NE(drawn.out.find("\u2588"), std::string::npos);
    // Every line as wide as the code with its quiet zone, in characters (not bytes).
    std::vector<size_t> widths(1, 0);
    for (unsigned char c : drawn.out) {
        if (c == '\n')
            widths.push_back(0);
        else if ((c & 0xC0) != 0x80)
            ++widths.back();
    }
    widths.pop_back();
    ASSERT_GT(widths.size(), 10u);
    EXPECT_EQ(std::count(widths.begin(), widths.end(), widths[0]), std::ssize(widths));
    EXPECT_NEAR(static_cast<double>(widths.size()), widths[0] / 2.0, 1.0) << "two rows a line";

    ProcessResult refused = cardlet({"send", id, "--qr-png", (root / "none" / "x.png").string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("could not write"), std::string::npos) << refused.err;
    EXPECT_EQ(cardlet({"send", id, "--qr", "--print"}).status, 2) << "one output at a time";
}

TEST_F(SendCommandTest, BadContactsGroupsAndUsageExitWithOneLine) {
    storePeople({ann(), person({{kABPersonFirstNameProperty, "Sam"}}),
                 person({{kABPersonFirstNameProperty, "Sam"}})});
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;  // the start of the first line on stderr
        const char* why;
        long lines = 1;  // on stderr
    } cases[] = {
        {{"send", "Nobody", "--print"},
         1,
         "cardlet send: no contact has the ID or name",
         "an unknown name"},
        {{"send", "99999", "--print"},
         1,
         "cardlet send: no contact has the ID or name",
         "an unknown ID"},
        {{"send", "Ann Le", "--print"}, 1, "cardlet send: no contact", "no part of a name"},
        {{"send", "Sam", "--print"},
         1,
         "cardlet send: 2 contacts match \"Sam\"; give the ID of one:\n",
         "a shared name lists both, with their IDs",
         3},
        {{"send", "Ann Lee", "--include", "work,pets"},
         1,
         "cardlet send: unknown group \"pets\"",
         "a bad group"},
        {{"send", "Ann Lee", "--exclude", ""},
         1,
         "cardlet send: unknown group \"\"",
         "an empty group list"},
        {{"send", "Ann Lee", "--include", "work,"},
         1,
         "cardlet send: unknown group \"\"",
         "a trailing comma"},
    };
    for (const auto& c : cases) {
        ProcessResult run = cardlet(c.args);
        EXPECT_EQ(run.status, c.status) << c.why;
        EXPECT_TRUE(run.err.starts_with(c.message)) << c.why << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), c.lines) << c.why;
        EXPECT_TRUE(run.out.empty()) << c.why;
    }
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"send"},
                                               {"send", "--print"},
                                               {"send", "Ann Lee", "--frobnicate"},
                                               {"send", "Ann Lee", "Sam"},
                                               {"send", "Ann Lee", "--include"}}) {
        EXPECT_EQ(cardlet(args).status, 2) << args.back() << ": a usage error";
    }
    EXPECT_EQ(storedDefaults()->integerForKey(kSentCountKey), 0) << "nothing was sent or counted";
    EXPECT_FALSE(std::filesystem::exists(root / "opened"));
}

TEST_F(SendCommandTest, SettingsAreCheckedStoredListedAndUsed) {
    struct Case {
        std::string key, value;
        int status;
        const char* why;
    } cases[] = {
        {"cardlet_vcardServiceAddress", "https://cards.example.net/", 0, "https"},
        {"cardlet_storePageAddress", "http://127.0.0.1:8080/store?app=1", 0,
         "http on this machine, with a query"},
        {"cardlet_storePageAddress", "http://localhost/", 0, "http on localhost"},
        {"cardlet_storePageAddress", "http://www.example.org/", 2, "http elsewhere"},
        {"cardlet_storePageAddress", "ftp://example.org/", 2, "another scheme"},
        {"cardlet_storePageAddress", "https:///nohost", 2, "no host"},
        {"cardlet_storePageAddress", "https://a b.example/", 2, "not a URL"},
        {"cardlet_storePageAddress", "https://x.example/\"><script>", 2, "quotes and brackets"},
        {"cardlet_storePageAddress", "https://me:secret@x.example/", 2, "a password"},
        {"cardlet_storePageAddress", "https://x.example/" + std::string(3000, 'a'), 2, "too long"},
        {"cardlet_vcardServiceAddress", "https://cards.example.net/?x=1", 2,
         "the vCard text is the service's query"},
        {"cardlet_sentCount", "https://x.example/", 2, "not a setting"},
        {"cardlet_vcardServiceAddress", "", 2, "empty"},
    };
    for (const auto& c : cases) {
        ProcessResult run = cardlet({"set-option", c.key, c.value});
        EXPECT_EQ(run.status, c.status) << c.why << ": " << run.err;
        EXPECT_EQ(run.err.empty(), c.status == 0) << c.why;
    }
    EXPECT_EQ(cardlet({"set-option", "cardlet_storePageAddress"}).status, 2);

    ProcessResult listed = cardlet({"options"});
    ASSERT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out,
              "cardlet_vcardServiceAddress\thttps://cards.example.net/\n"
              "cardlet_storePageAddress\thttp://localhost/\n");

    const auto ids = storePeople({ann()});
    auto mail = readPrintedMail(cardlet({"send", std::to_string(ids[0]), "--print"}).out);
    ASSERT_TRUE(mail);
    EXPECT_NE(mail->body.find("get it here:\nhttp://localhost/\n"), std::string::npos);
    EXPECT_NE(mail->body.find("(.vcf):\nhttps://cards.example.net/?FN:Ann%20Lee"),
              std::string::npos)
        << mail->body;
}

TEST_F(SendCommandTest, OptionsMarkTheDefaults) {
    ProcessResult run = cardlet({"options"});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "cardlet_vcardServiceAddress\thttps://vcard.example.org/\t(default)\n"
              "cardlet_storePageAddress\thttps://www.example.org/cardlet\t(default)\n");
    EXPECT_EQ(cardlet({"options", "extra"}).status, 2);
}
