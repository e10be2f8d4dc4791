// Imports that fail: a write refused in the middle of a merge (a value, a list, the picture), an
// addition refused, a save refused by the store or by a file that may only be read; and a preview
// whose duplicate cannot be made. Each shows its error alert, stores nothing and confirms nothing,
// while the screen still leaves and the contact still counts as received.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "AddressBook/ABRecordInternal.h"
#include "AddressBook/ABSQLiteStore.h"
#include "AddressBook/ForwardingStore.h"
#include "AddressBookUI/ABPersonViewController.h"
#include "ReceiveScreenTestSupport.h"

using namespace receive_test;
using Screen = ReceiveContactViewController;

namespace {

// A store that passes everything to a real one and refuses every write.
class RefusingStore : public ForwardingStore {
  public:
    using ForwardingStore::ForwardingStore;
    bool write(const ABStoreChanges&, ABStoreWritten&, CFErrorRef* e) override {
        CFErrorSet(e, kABAddressBookErrorDomain, kABStoreError, "The store refused the save");
        return false;
    }
};

// What a record's book says when given the value for the property.
std::string refusalOf(ABPropertyID property, const Value& value) {
    CFErrorRef error;
    EXPECT_FALSE(ABRecordSetValue(ABPersonCreate(), property, value, &error));
    return CFErrorCopyDescription(error);
}

// A list of texts with an entry of the wrong kind, after the given first entries.
Value phonesWithANumberEntry(std::initializer_list<std::pair<std::string_view, Value>> first = {}) {
    auto list = ABMultiValueCreateMutable(kABMultiStringPropertyType);
    for (const auto& [label, value] : first)
        EXPECT_TRUE(ABMultiValueAddValueAndLabel(list, value, label, nullptr));
    EXPECT_TRUE(ABMultiValueAddValueAndLabel(list, Value("555"), kABWorkLabel, nullptr));
    EXPECT_TRUE(ABMultiValueAddValueAndLabel(list, Value(42), kABHomeLabel, nullptr));
    return Value(ABMultiValueRef(list));
}

const NSData kNotAPicture(std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});

class ImportFaultTest : public ReceiveFixture {
  protected:
    void SetUp() override {
        ReceiveFixture::SetUp();
        ABRecordRef jane = personNamed("Jane", "Appleseed");
        setValue(jane, kABPersonPhoneProperty, multiOf({"mobile:A"}));
        store({jane, personNamed("John", "Appleseed")});
    }
    std::filesystem::path bookPath() const { return dir.path() / "AddressBook.sqlite"; }

    ABAddressBookRef bookOver(std::unique_ptr<ABStore> store) {
        return ABAddressBookCreateWithStore(std::move(store));
    }
    std::unique_ptr<ABSQLiteStore> sqliteStore(bool readOnly) {
        auto store = std::make_unique<ABSQLiteStore>();
        ABSQLiteStore::Options options;
        options.readOnly = readOnly;
        CFErrorRef error;
        EXPECT_TRUE(store->initWithPath(bookPath(), options, &error))
            << CFErrorCopyDescription(error);
        return store;
    }

    // The stored book as a comparable text: each contact's name, phones, job title, picture.
    std::string storedState() {
        std::string state;
        for (const auto& person : storedPeople()) {
            state += ABRecordCopyCompositeName(person).value_or("") + " [";
            for (const auto& entry : entriesOf(person, kABPersonPhoneProperty).value_or(Entries{}))
                state += entry + " ";
            state += "] " + shortText(ABRecordCopyValue(person, kABPersonJobTitleProperty)) +
                     (ABPersonHasImageData(person) ? " picture" : "") + "\n";
        }
        return state;
    }
};

}  // namespace

TEST_F(ImportFaultTest, AFailedImportAlertsStoresNothingCountsAndStillLeaves) {
    enum class Book { Default, RefusingStore, ReadOnlyFile };
    struct Case {
        const char* why;
        bool matches;  // Jane Appleseed (the stored one) or Joan, who matches nobody
        NSInteger mode;
        std::function<void(ABRecord&)> plant;  // a value no book accepts, past the usual checks
        Book book;
        std::function<std::string()> body;  // the alert's expected body
    } cases[] = {
        {"a value refused in the middle of a merge", true, Screen::kTagMissingDetailsOnly,
         [](ABRecord& r) { r.setCheckedValue(kABPersonJobTitleProperty, Value(42)); },
         Book::Default,
         [] {
             return "I couldn't access one of the contact's properties (" +
                    refusalOf(kABPersonJobTitleProperty, Value(42)) + ")";
         }},
        {"a list refused in the middle of an update", true, Screen::kTagUpdateExisting,
         [](ABRecord& r) { r.setCheckedValue(kABPersonPhoneProperty, phonesWithANumberEntry()); },
         Book::Default,
         [] {
             return "I couldn't access one of the contact's properties (" +
                    refusalOf(kABPersonPhoneProperty,
                              phonesWithANumberEntry({{kABPersonPhoneMobileLabel, Value("A")}})) +
                    ")";
         }},
        {"a picture refused: its description alone", true, Screen::kTagMissingDetailsOnly,
         [](ABRecord& r) { r.setImage(kNotAPicture); }, Book::Default,
         [] {
             CFErrorRef error;
             EXPECT_FALSE(ABPersonSetImageData(ABPersonCreate(), kNotAPicture, &error));
             return CFErrorCopyDescription(error);
         }},
        {"a save the store refuses, after a merge", true, Screen::kTagUpdateExisting, nullptr,
         Book::RefusingStore, [] { return std::string("The store refused the save"); }},
        {"a save the store refuses, after an addition", false, Screen::kTagMissingDetailsOnly,
         nullptr, Book::RefusingStore, [] { return std::string("The store refused the save"); }},
        {"a save to a file that may only be read", true, Screen::kTagNewContact, nullptr,
         Book::ReadOnlyFile, [] { return std::string("attempt to write a readonly database"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        UIApplication::sharedApplication()->reset();
        const std::string before = storedState();
        const int64_t countBefore = receivedCount();

        ABRecordRef received = personNamed(c.matches ? "Jane" : "Joan", "Appleseed");
        setValue(received, kABPersonPhoneProperty, multiOf({"mobile:B", "work:C"}));
        setValue(received, kABPersonDepartmentProperty, Value("Research"));
        CFErrorRef error;
        ASSERT_TRUE(ABPersonSetImageData(received, pictureBytes(2), &error));
        if (c.plant)
            c.plant(*received);

        std::optional<ABAddressBookRef> book;
        if (c.book == Book::RefusingStore)
            book = bookOver(std::make_unique<RefusingStore>(sqliteStore(false)));
        if (c.book == Book::ReadOnlyFile)
            book = bookOver(sqliteStore(true));
        auto shown = showReceiveScreen(received, book);
        ASSERT_TRUE(shown.screen);
        ASSERT_EQ(shown.screen->existing() != nullptr, c.matches);
        if (c.matches) {
            ASSERT_TRUE(shown.tapRow(c.mode));
        }
        ASSERT_TRUE(shown.tapImport());
        ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());

        const auto alerts = shownAlerts();
        ASSERT_EQ(alerts.size(), 1u) << "the error and no confirmation";
        EXPECT_EQ(alerts[0].title, "An error occurred");
        if (c.book == Book::ReadOnlyFile) {
            EXPECT_NE(alerts[0].body.find(c.body()), std::string::npos) << alerts[0].body;
        } else {
            EXPECT_EQ(alerts[0].body, c.body());
        }
        EXPECT_EQ(storedState(), before) << "nothing stored";
        EXPECT_EQ(receivedCount(), countBefore + 1) << "counted all the same";
        EXPECT_TRUE(shown.popped());
        EXPECT_EQ(shown.screen->alertsWhenDisappearing, std::vector<size_t>{1})
            << "the error comes before the screen leaves";
        if (c.plant && c.matches) {
            // The merge stopped at the refusal: the picture, merged after every property, did
            // not reach the existing contact, which is left unsaved with the screen.
            EXPECT_FALSE(ABPersonHasImageData(shown.screen->existing()));
        }
    }
}

TEST_F(ImportFaultTest, AnAdditionTheBookRefuses) {
    // A received record already held by another book cannot be added to this one.
    ABRecordRef received = personNamed("Joan", "Appleseed");
    CFErrorRef error;
    ABAddressBookRef other = ABAddressBookCreate(&error);
    ASSERT_TRUE(other && ABAddressBookAddRecord(other, received, &error));
    const std::string before = storedState();
    auto shown = showReceiveScreen(received);
    ASSERT_TRUE(shown.screen);
    ASSERT_TRUE(shown.tapImport());
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
    CFErrorRef refusal;
    ASSERT_FALSE(ABAddressBookAddRecord(shown.screen->addressBook(), received, &refusal));
    EXPECT_EQ(shownAlerts(),
              (std::vector<ShownAlert>{{"An error occurred", CFErrorCopyDescription(refusal)}}));
    EXPECT_EQ(storedState(), before);
    EXPECT_EQ(receivedCount(), 1);
    EXPECT_TRUE(shown.popped());
}

TEST_F(ImportFaultTest, ABookThatCannotBeOpenedIsToldAtImport) {
    // The data directory's book is no database: the screen shows the contact without a match,
    // and the import fails with the reason the book could not be opened.
    TemporaryDirectory broken;
    {
        std::ofstream file(broken.path() / "AddressBook.sqlite");
        file << std::string(4096, 'x');
    }
    CardletPaths::setDataDirectory(broken.path());
    CFErrorRef openError;
    ASSERT_FALSE(ABAddressBookCreate(&openError));
    auto shown = showReceiveScreen(personNamed("Jane", "Appleseed"));
    ASSERT_TRUE(shown.screen);
    EXPECT_FALSE(shown.screen->existing());
    ASSERT_TRUE(shown.tapImport());
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
    EXPECT_EQ(shownAlerts(),
              (std::vector<ShownAlert>{{"An error occurred", CFErrorCopyDescription(openError)}}));
    EXPECT_TRUE(shown.popped());
    CardletPaths::setDataDirectory(dir.path());
}

TEST_F(ImportFaultTest, APreviewWhoseDuplicateCannotBeMadeShowsNothing) {
    auto shown = showReceiveScreen(personNamed("Jane", "Appleseed"));
    ASSERT_TRUE(shown.screen && shown.screen->existing());
    // The book's copy of the existing contact holds a value that no reader takes back.
    shown.screen->existing()->setCheckedValue(kABPersonNicknameProperty, Value(7));
    ASSERT_TRUE(shown.tapRow(Screen::kTagPreviewImport));
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
    EXPECT_EQ(shownAlerts(),
              (std::vector<ShownAlert>{
                  {"An error occurred", "I couldn't duplicate the contact details!"}}));
    EXPECT_EQ(shown.navigation->topViewController(), shown.screen) << "no preview";
    auto cell = std::dynamic_pointer_cast<MyActivityTableViewCell>(
        shown.rowCell(Screen::kTagPreviewImport));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->activityView()->isAnimating()) << "until the rows are rebuilt";
}

TEST_F(ImportFaultTest, APreviewWhoseMergeIsRefusedShowsOnlyTheError) {
    ABRecordRef received = personNamed("Jane", "Appleseed");
    received->setCheckedValue(kABPersonNoteProperty, Value(3));
    auto shown = showReceiveScreen(received);
    ASSERT_TRUE(shown.screen && shown.screen->existing());
    ASSERT_TRUE(shown.tapRow(Screen::kTagPreviewImport));
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone());
    const auto alerts = shownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].body, "I couldn't access one of the contact's properties (" +
                                  refusalOf(kABPersonNoteProperty, Value(3)) + ")");
    EXPECT_EQ(shown.navigation->topViewController(), shown.screen);
    EXPECT_FALSE(ABAddressBookHasUnsavedChanges(shown.screen->addressBook()));
}
