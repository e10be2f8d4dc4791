// Opening a .vcf file in the window: a receive screen per card in turn, each made when the one
// before it has left, so that it matches against the book as the earlier imports left it.
#include <gtest/gtest.h>

#include "AddressBookUI/ABPersonViewController.h"
#include "Classes/ABVCardFileOpener.h"
#include "Classes/CardletAppDelegate.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSURL.h"
#include "ReceiveScreenTestSupport.h"
#include "ReceiveTestSupport.h"
#include "VCardTestSupport.h"

namespace {

using Screen = ReceiveContactViewController;

class ABVCardFileOpenerTest : public receive_test::ReceiveFixture {
  protected:
    void SetUp() override {
        ReceiveFixture::SetUp();
        root =
            make<MyViewController>([](MyViewController& s) { return s.initWithTitle("Cardlet"); });
        navigation = alloc<UINavigationController>();
        ASSERT_TRUE(navigation->initWithRootViewController(root));
        window = UIMakeView<UIWindow>(UIScreen::mainScreen()->bounds());
        window->addSubview(navigation->view());
        window->layoutIfNeeded();
    }

    std::filesystem::path file(const std::string& name, const std::string& text) {
        const auto path = dir.path() / name;
        vcardtest::writeFile(path, text);
        return path;
    }

    std::shared_ptr<Screen> top() const {
        return std::dynamic_pointer_cast<Screen>(navigation->topViewController());
    }

    static bool tap(const std::shared_ptr<Screen>& screen, NSInteger tag) {
        const auto& sections = screen->sections();
        for (size_t s = 0; s < sections.size(); ++s)
            for (size_t r = 0; r < sections[s].rows.size(); ++r)
                if (sections[s].rows[r].cell && sections[s].rows[r].cell->tag() == tag)
                    return screen->table()->tapRowAtIndexPath(NSIndexPath::indexPathForRow(
                        static_cast<NSInteger>(r), static_cast<NSInteger>(s)));
        return false;
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UINavigationController> navigation;
    std::shared_ptr<MyViewController> root;
};

const char kCard[] = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:%s\r\nEND:VCARD\r\n";
std::string card(const std::string& name) {
    char text[256];
    std::snprintf(text, sizeof text, kCard, name.c_str());
    return text;
}

TEST_F(ABVCardFileOpenerTest, AFileOfSeveralCardsShowsAReceiveScreenForEachInTurn) {
    store({receive_test::personNamed("Jane", "Doe")});
    const auto path =
        file("three.vcf", card("Lovelace;Ada") + card("Doe;Jane") + card("Lovelace;Ada"));
    ASSERT_TRUE(ABVCardOpenFile(path, navigation));

    // The first card: no match, imported as a new contact.
    auto screen = top();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "1 of 3: Ada Lovelace");
    EXPECT_FALSE(screen->existing());
    ASSERT_TRUE(screen->navigationItem()->rightBarButtonItem()->tap());
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());

    // Its pop brings the second card: Jane Doe, who is in the book.
    screen = top();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "2 of 3: Jane Doe");
    EXPECT_TRUE(screen->existing());
    ASSERT_TRUE(screen->navigationItem()->leftBarButtonItem()->tap());  // Cancel: skipped

    // The third card matches the Ada imported from the first.
    screen = top();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "3 of 3: Ada Lovelace");
    EXPECT_TRUE(screen->existing());
    // A person view over it hides it without bringing anything else.
    ASSERT_TRUE(tap(screen, Screen::kTagViewReceived));
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
    ASSERT_TRUE(std::dynamic_pointer_cast<ABPersonViewController>(navigation->topViewController()));
    navigation->popViewControllerAnimated(false);
    EXPECT_EQ(top(), screen);
    ASSERT_TRUE(screen->navigationItem()->leftBarButtonItem()->tap());

    EXPECT_EQ(navigation->topViewController(), root) << "no card is left";
    EXPECT_EQ(namesOfStored(), (std::vector<std::string>{"Jane Doe", "Ada Lovelace"}));
    EXPECT_EQ(receive_test::shownAlerts(),
              (std::vector<receive_test::ShownAlert>{
                  {"Contact imported", "Ada Lovelace has been added to your contacts."}}));
}

TEST_F(ABVCardFileOpenerTest, AFileOfOneCardShowsTheScreenAnImportLinkShows) {
    ASSERT_TRUE(ABVCardOpenFile(file("one.vcf", card("Lovelace;Ada")), navigation));
    auto screen = top();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "Ada Lovelace");
    ASSERT_EQ(screen->sections().size(), 1u);
    EXPECT_EQ(screen->sections()[0].header,
              std::optional<std::string>("You have received a new contact"));
    ASSERT_TRUE(screen->navigationItem()->leftBarButtonItem()->tap());
    EXPECT_EQ(navigation->topViewController(), root);
    EXPECT_TRUE(namesOfStored().empty());
}

TEST_F(ABVCardFileOpenerTest, AFileThatCannotBeReadShowsWhyAndNoScreen) {
    EXPECT_FALSE(ABVCardOpenFile(file("letter.txt", "Dear Ada,\n"), navigation));
    EXPECT_EQ(navigation->topViewController(), root);
    EXPECT_EQ(receive_test::shownAlerts(),
              (std::vector<receive_test::ShownAlert>{
                  {"An error occurred",
                   "I couldn't read the contacts from letter.txt: not a vCard file: line 1 is not "
                   "BEGIN:VCARD"}}));
}

// The desktop opens a .vcf file with Cardlet: the application delegate gets its file: URL, as it
// gets an import link, and shows the receive screen of its card.
TEST_F(ABVCardFileOpenerTest, TheApplicationDelegateOpensAFileItIsGiven) {
    auto delegate = alloc<CardletAppDelegate>();
    auto application = UIApplication::sharedApplication();
    delegate->applicationDidFinishLaunching(application);
    ASSERT_TRUE(delegate->viewController());
    const auto path = file("Jane Doe.vcf", card("Doe;Jane"));
    EXPECT_TRUE(delegate->applicationHandleOpenURL(application, NSURL::fileURLWithPath(path)));
    auto screen =
        std::dynamic_pointer_cast<Screen>(delegate->viewController()->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "Jane Doe");
    EXPECT_EQ(delegate->viewController()->lastTransition().animated, false)
        << "pushed as link intake pushes";

    // A file that is not there: the error alert, no screen.
    EXPECT_TRUE(delegate->applicationHandleOpenURL(
        application, NSURL::fileURLWithPath(dir.path() / "gone.vcf")));
    EXPECT_EQ(delegate->viewController()->topViewController(), screen);
    EXPECT_EQ(receive_test::shownAlerts(),
              (std::vector<receive_test::ShownAlert>{
                  {"An error occurred",
                   "I couldn't read the contacts from gone.vcf: No such file or directory"}}));
}

// "Import All" on the first card's screen imports every card of the file in the mode ticked
// there, by the rules of `cardlet import`, in one save, and says what happened.
TEST_F(ABVCardFileOpenerTest, ImportAllImportsEveryCardInTheModeTickedAndSaysWhatHappened) {
    store({vcardtest::PersonBuilder()
               .set(kABPersonFirstNameProperty, "Jane")
               .set(kABPersonLastNameProperty, "Doe")
               .set(kABPersonJobTitleProperty, "Old")
               .build()});
    const auto path = file("three.vcf", card("Lovelace;Ada") +
                                            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane\r\n"
                                            "TITLE:New\r\nEND:VCARD\r\n" +
                                            card("Lovelace;Ada"));
    ASSERT_TRUE(ABVCardOpenFile(path, navigation));
    auto screen = top();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->existing());
    // The modes are offered for all cards even though this one matches nothing.
    ASSERT_TRUE(tap(screen, Screen::kTagUpdateExisting));
    ASSERT_TRUE(tap(screen, kABVCardTagImportAll));
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());

    EXPECT_EQ(navigation->topViewController(), root) << "no card is left to show";
    EXPECT_EQ(namesOfStored(), (std::vector<std::string>{"Jane Doe", "Ada Lovelace"}));
    const auto people = storedPeople();
    EXPECT_EQ(vcardtest::textOf(people[0], kABPersonJobTitleProperty), "New") << "updated";
    EXPECT_EQ(receive_test::shownAlerts(),
              (std::vector<receive_test::ShownAlert>{
                  {"Contacts imported",
                   "1 added, 1 updated, 1 unchanged.\n"
                   "line 10 (Ada Lovelace): unchanged with the contact of the card on line 1, "
                   "which has the same name."}}));
}

// A card without a name is skipped here as `cardlet import` skips it, and the user is told.
TEST_F(ABVCardFileOpenerTest, ACardWithoutANameIsSkippedAsTheCommandLineSkipsIt) {
    const std::string nameless = "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL:1\r\nEND:VCARD\r\n";
    ASSERT_TRUE(ABVCardOpenFile(file("two.vcf", nameless + card("Lovelace;Ada")), navigation));
    auto screen = top();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "Ada Lovelace") << "the only card offered";
    EXPECT_EQ(receive_test::shownAlerts(),
              (std::vector<receive_test::ShownAlert>{
                  {"", "The card on line 1 has no name: skipped: no name."}}));
    ASSERT_TRUE(screen->navigationItem()->leftBarButtonItem()->tap());

    EXPECT_FALSE(ABVCardOpenFile(file("one.vcf", nameless), navigation));
    EXPECT_EQ(navigation->topViewController(), root);
    EXPECT_EQ(receive_test::shownAlerts().back().body,
              "I couldn't import the contacts from one.vcf: no card in it has a name");
}

// A picture that a card names on this computer is offered, not read; read when chosen.
TEST_F(ABVCardFileOpenerTest, APictureOnThisComputerIsReadOnlyWhenChosen) {
    vcardtest::writeFile(dir.path() / "photo.jpg", vcardtest::jpegPicture(400).stringView());
    const std::string vcf =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lovelace;Ada\r\nPHOTO;VALUE=uri:file://" +
        (dir.path() / "photo.jpg").string() + "\r\nEND:VCARD\r\n";
    for (const bool choose : {false, true}) {
        SCOPED_TRACE(choose ? "chosen" : "not chosen");
        ASSERT_TRUE(ABVCardOpenFile(file("ada.vcf", vcf), navigation));
        auto screen = top();
        ASSERT_TRUE(screen);
        EXPECT_FALSE(ABPersonHasImageData(screen->person()));
        if (choose) {
            ASSERT_TRUE(tap(screen, kABVCardTagUseLocalPicture));
            EXPECT_EQ(ABPersonCopyImageData(screen->person()), vcardtest::jpegPicture(400));
            EXPECT_FALSE(tap(screen, kABVCardTagUseLocalPicture)) << "offered no more";
        }
        ASSERT_TRUE(screen->navigationItem()->rightBarButtonItem()->tap());
        ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
        const auto people = storedPeople();
        ASSERT_FALSE(people.empty());
        EXPECT_EQ(ABPersonHasImageData(people.back()), choose);
    }
}

}  // namespace
