/*
 * Builds five sample contacts and puts them into an empty address book by way of the program's own
 * import, not by writing them there directly. Each sample is serialised, wrapped in an import link
 * and handed to an application delegate, and the receive screen that comes up is told to import it
 * before the next one follows. This drives the shared application and the user defaults, so the
 * received count is put back and the application reset afterwards. An address book that already
 * holds someone is left as it is.
 */
#include "Classes/DemoContacts.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

#include "AddressBook/ABAddressBook.h"
#include "Classes/ABPersonSerializer.h"
#include "Classes/CardletAppDelegate.h"
#include "Classes/ImportLink.h"
#include "Classes/ReceiveContactViewController.h"
#include "Foundation/CardletPaths.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"

namespace {

// A date at 12:00 UTC of the day, so that it reads as that day in every nearby time zone.
NSDate day(int year, int month, int dayOfMonth) {
    // The calendar date is turned into whole days since 1970 and twelve hours are added. day(1980,
    // 3, 5) is 3716 days, so 3716 * 86400 + 43200 = 321105600 seconds.
    const std::chrono::sys_seconds noon =
        std::chrono::sys_days{std::chrono::year{year} / month / dayOfMonth} +
        std::chrono::hours{12};
    return NSDate::fromUnixTime(static_cast<double>(noon.time_since_epoch().count()));
}

struct Entry {
    // Only a view: the label's text has to outlive the call to setMulti that uses it.
    std::string_view label;
    Value value;
};

// A refused value is logged and the building goes on, so the sample merely lacks that property.
void set(const ABRecordRef& person, ABPropertyID property, const Value& value) {
    CFErrorRef error;
    if (!ABRecordSetValue(person, property, value, &error)) {
        NSLog("demo contact: " + CFErrorCopyDescription(error));
    }
}

// The list type is looked up from the property, which lets the same helper take plain text, dates
// and the dictionaries made by address and instantMessage. The list is filled first and then
// written in a single step, with the entries in the order given.
void setMulti(const ABRecordRef& person, ABPropertyID property, std::vector<Entry> entries) {
    auto multi = ABMultiValueCreateMutable(ABPersonGetTypeOfProperty(property));
    for (const Entry& entry : entries) {
        ABMultiValueAddValueAndLabel(multi, entry.value, entry.label, nullptr);
    }
    set(person, property, Value(std::shared_ptr<const MultiValue>(multi)));
}

Value address(std::string_view street, std::string_view city, std::string_view state,
              std::string_view zip, std::string_view country) {
    Value::Dictionary parts;
    auto put = [&parts](std::string_view key, std::string_view value) {
        // An empty part gets no key at all, so a reader of the address finds it absent and not
        // blank.
        if (!value.empty())
            parts.emplace(std::string(key), Value(value));
    };
    put(kABPersonAddressStreetKey, street);
    put(kABPersonAddressCityKey, city);
    put(kABPersonAddressStateKey, state);
    put(kABPersonAddressZIPKey, zip);
    put(kABPersonAddressCountryKey, country);
    return Value(std::move(parts));
}

Value instantMessage(std::string_view service, std::string_view user) {
    return Value(Value::Dictionary{{std::string(kABPersonInstantMessageServiceKey), service},
                                   {std::string(kABPersonInstantMessageUsernameKey), user}});
}

std::optional<NSData> resourceImage(std::string_view name) {
    auto path = NSBundle::mainBundle()->pathForResource(name, "png");
    if (!path)
        return std::nullopt;
    std::ifstream file(*path, std::ios::binary);
    // A file that cannot be opened yields no bytes, so the test for an empty vector covers that
    // case together with a file that has no content.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    if (bytes.empty())
        return std::nullopt;
    return NSData(std::move(bytes));
}

ABRecordRef janeAppleseed() {
    auto p = ABPersonCreate();
    set(p, kABPersonFirstNameProperty, "Jane");
    set(p, kABPersonLastNameProperty, "Appleseed");
    set(p, kABPersonOrganizationProperty, "Orchard Software");
    set(p, kABPersonJobTitleProperty, "Product Designer");
    setMulti(p, kABPersonPhoneProperty,
             {{kABPersonPhoneMobileLabel, "+44 7700 900123"}, {kABWorkLabel, "+44 20 7946 0000"}});
    setMulti(p, kABPersonEmailProperty,
             {{kABWorkLabel, "jane@orchard.example.com"}, {kABHomeLabel, "jane@example.net"}});
    // Without the resource this sample simply has no picture; that is not treated as an error.
    if (auto picture = resourceImage("cardlet")) {
        CFErrorRef error;
        if (!ABPersonSetImageData(p, *picture, &error)) {
            NSLog("demo contact: " + CFErrorCopyDescription(error));
        }
    }
    return p;
}

// Holds work, home and other labels as well as a birthday, a nickname and a note, which makes it
// the sample for trying the switches of the send screen, apart from the image. The middle name and
// the home address contain letters of more than one byte, and the note and that address contain
// line breaks, so such text goes through the import link too.
ABRecordRef everyDetail() {
    auto p = ABPersonCreate();
    set(p, kABPersonPrefixProperty, "Dr.");
    set(p, kABPersonFirstNameProperty, "Marcus");
    set(p, kABPersonMiddleNameProperty, "\xC3\x98ystein");  // Øystein
    set(p, kABPersonLastNameProperty, "Lindqvist");
    set(p, kABPersonSuffixProperty, "Jr.");
    set(p, kABPersonNicknameProperty, "Max");
    set(p, kABPersonFirstNamePhoneticProperty, "MAR-kus");
    set(p, kABPersonLastNamePhoneticProperty, "LIND-kvist");
    set(p, kABPersonOrganizationProperty, "Nordlys Instruments");
    set(p, kABPersonJobTitleProperty, "Chief Engineer");
    set(p, kABPersonDepartmentProperty, "Optics");
    set(p, kABPersonBirthdayProperty, day(1980, 3, 5));
    set(p, kABPersonNoteProperty, "Met at the optics fair.\nPrefers email to calls.");
    setMulti(p, kABPersonPhoneProperty,
             {{kABPersonPhoneMobileLabel, "+46 70 123 45 67"},
              {kABWorkLabel, "+46 8 555 010 00"},
              {kABHomeLabel, "+46 8 555 020 00"},
              {kABPersonPhoneWorkFAXLabel, "+46 8 555 010 99"}});
    setMulti(p, kABPersonEmailProperty,
             {{kABWorkLabel, "marcus@nordlys.example.com"},
              {kABHomeLabel, "max.lindqvist@example.se"},
              {kABOtherLabel, "marcus.l@example.org"}});
    setMulti(p, kABPersonAddressProperty,
             {{kABWorkLabel, address("Ljusgatan 12", "Stockholm", "", "111 22", "Sweden")},
              {kABHomeLabel,
               address("Bj\xC3\xB6rkv\xC3\xA4gen 3\nLgh 1102", "Solna", "", "171 45", "Sweden")}});
    setMulti(p, kABPersonRelatedNamesProperty,
             {{kABPersonSpouseLabel, "Ingrid"}, {kABPersonAssistantLabel, "Sofia Berg"}});
    // The second label is free text in place of one of the predefined constants.
    setMulti(p, kABPersonURLProperty,
             {{kABPersonHomePageLabel, "https://nordlys.example.com/"},
              {"blog", "https://max.example.se/notes"}});
    setMulti(p, kABPersonInstantMessageProperty,
             {{kABWorkLabel,
               instantMessage(kABPersonInstantMessageServiceJabber, "marcus@chat.example.com")},
              {kABHomeLabel, instantMessage("Skype", "max.lindqvist")}});
    setMulti(p, kABPersonDateProperty, {{kABPersonAnniversaryLabel, day(2008, 6, 21)}});
    return p;
}

// The sample for a contact with no first or last name, whose only name is that of the
// organisation.
ABRecordRef organisationOnly() {
    auto p = ABPersonCreate();
    set(p, kABPersonKindProperty, kABPersonKindOrganization);
    set(p, kABPersonOrganizationProperty, "Northwind Traders");
    setMulti(p, kABPersonPhoneProperty, {{kABPersonPhoneMainLabel, "+1 206 555 0100"}});
    setMulti(p, kABPersonURLProperty, {{kABPersonHomePageLabel, "https://northwind.example.com/"}});
    setMulti(p, kABPersonAddressProperty,
             {{kABWorkLabel, address("400 Pike Street", "Seattle", "WA", "98101", "USA")}});
    return p;
}

ABRecordRef simple(std::string_view first, std::string_view last, std::string_view mobile,
                   std::string_view email) {
    auto p = ABPersonCreate();
    set(p, kABPersonFirstNameProperty, first);
    set(p, kABPersonLastNameProperty, last);
    setMulti(p, kABPersonPhoneProperty, {{kABPersonPhoneMobileLabel, mobile}});
    setMulti(p, kABPersonEmailProperty, {{kABHomeLabel, email}});
    return p;
}

}  // namespace

// The records are made anew on every call and belong to no address book yet. Their order here is
// the order in which they are imported.
std::vector<ABRecordRef> CardletDemoContacts() {
    return {janeAppleseed(), everyDetail(), organisationOnly(),
            simple("Aiko", "Tanaka", "+81 90 1234 5678", "aiko.tanaka@example.jp"),
            simple("Kwame", "Mensah", "+233 24 123 4567", "kwame@example.com.gh")};
}

std::filesystem::path CardletDemoDataDirectory() {
    // Beside the user's own data directory, never inside it.
    const auto saved = CardletPaths::dataDirectoryOverride();
    // The override is lifted just long enough to ask for the default directory and is then put
    // back; in between, the whole program would see the default. A default of base/data gives
    // base/cardlet-demo. Only the path is worked out, and no directory is created here.
    CardletPaths::setDataDirectory(std::nullopt);
    auto directory = CardletPaths::dataDirectory().parent_path() / "cardlet-demo";
    CardletPaths::setDataDirectory(saved);
    return directory;
}

bool CardletSeedDemoAddressBook() {
    CFErrorRef error;
    ABAddressBookRef book = ABAddressBookCreate(&error);
    if (!book) {
        NSLog("demo: the address book could not be opened: " + CFErrorCopyDescription(error));
        return false;
    }
    // Finding anyone at all counts as success, so a repeated call does not add the samples twice.
    if (ABAddressBookGetPersonCount(book) > 0)
        return true;
    // This handle served only to count. It is released before the imports, and a new one is opened
    // after them, so that the final count comes from what they stored.
    book.reset();

    auto defaults = NSUserDefaults::standardUserDefaults();
    // Kept so that the samples do not show up in the number of contacts received; it is written
    // back after the last import.
    const int64_t received = defaults->integerForKey(kReceivedCountKey);

    // A launch of its own, without a window: each sample goes through link intake, which pushes
    // the receive screen, and that screen's "Import".
    auto application = UIApplication::sharedApplication();
    auto delegate = std::make_shared<CardletAppDelegate>();
    delegate->applicationDidFinishLaunching(application);
    for (const ABRecordRef& person : CardletDemoContacts()) {
        auto writer = alloc<ABPersonSerializer>();
        // A sample that cannot be turned into a link is passed over here or just below, and the
        // others still go in.
        if (!writer->initWithPerson(person))
            continue;
        auto payload = writer->serialized();
        if (!payload)
            continue;
        auto link = NSURL::URLWithString(importLinkWithPayload(*payload));
        if (!link)
            continue;
        delegate->applicationHandleOpenURL(application, link);
        auto top = delegate->viewController()->topViewController();
        // The button is pressed only if the link has really brought up a receive screen. With any
        // other screen on top the cast gives null and the sample is left out.
        if (auto receive = std::dynamic_pointer_cast<ReceiveContactViewController>(top)) {
            receive->doRightNavButton();
            // Lets the import finish before the next link is handed over, so the samples go in one
            // at a time.
            NSRunLoop::mainRunLoop().runUntilWorkersDone();
        }
    }
    // No alert is tapped in this loop, so every sample's alert is still queued, in order.
    const auto& alerts = application->alerts();
    // One alert with another title is enough for the log line below, but it does not decide the
    // result of the function.
    const bool failed = std::any_of(alerts.begin(), alerts.end(), [](const auto& alert) {
        return alert->title() != kContactImportedTitle;
    });
    if (failed)
        NSLog("demo: a sample contact could not be imported");
    // Has to come after the alerts have been examined, since the reset clears the state they
    // belong to.
    application->reset();
    defaults->setInteger(received, kReceivedCountKey);

    book = ABAddressBookCreate(&error);
    // One stored person is enough: if four of the five samples went in, the answer is still true.
    return book && ABAddressBookGetPersonCount(book) > 0;
}
