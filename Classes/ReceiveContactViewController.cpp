#include "Classes/ReceiveContactViewController.h"

#include <cstdint>

#include "AddressBook/ABPersonUID.h"
#include "AddressBookUI/ABPersonViewController.h"
#include "Classes/ABImportOutcome.h"
#include "Classes/ABPersonDeserializer.h"
#include "Classes/ABPersonSerializer.h"
#include "Classes/ABUtilities.h"
#include "Classes/MyHelpers.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

namespace {

constexpr char kExistsHeader[] = "This contact already exists";
constexpr char kHowToImportHeader[] = "How to import...";
constexpr char kNewContactHeader[] = "You have received a new contact";
constexpr char kModesFooter[] =
    "\"Import missing details only\" imports the details from the new contact that you don't "
    "already have in your existing contact. No existing details are changed.\n\n"
    "\"Update existing contact\" imports all of the details from the new contact into the "
    "existing contact.\n\n"
    "\"Import as new contact\" imports the new details as a new contact in your address book.";
constexpr char kCouldNotDuplicate[] = "I couldn't duplicate the contact details!";

// Appends to the target every entry of the source with the label, in the source's order, except
// those that the exception multi-value (when given) holds with the same label and an equal value.
void copy(const ABMultiValueRef& source, const ABLabel& label, const ABMutableMultiValueRef& target,
          const ABMultiValueRef& exception) {
    for (CFIndex index = ABMultiFindLabel(source, label, 0); index >= 0;
         index = ABMultiFindLabel(source, label, index + 1)) {
        const Value value = ABMultiValueCopyValueAtIndex(source, index);
        if (exception && ABMultiFind(exception, label, value, 0) >= 0)
            continue;
        ABMultiValueAddValueAndLabel(target, value, label, nullptr);
    }
}

}  // namespace

bool ReceiveContactViewController::initWithPerson(ABRecordRef person) {
    CFErrorRef error;
    ABAddressBookRef book = ABAddressBookCreate(&error);
    // The screen still shows the contact; an import then fails with the book's own error.
    if (!book)
        addressBookError_ = error;
    return initWithPerson(std::move(person), std::move(book));
}

bool ReceiveContactViewController::initWithPerson(ABRecordRef person,
                                                  ABAddressBookRef addressBook) {
    if (!person)
        return false;
    const std::optional<std::string> name = ABRecordCopyCompositeName(person);
    if (!initWithTitle(name))
        return false;
    person_ = std::move(person);
    addressBook_ = std::move(addressBook);

    // The indexed lookup stops at the same contact as a walk through all people in platform
    // order would. A contact without a composite name matches nothing.
    if (name && addressBook_) {
        CFErrorRef error;
        existing_ = ABAddressBookCopyFirstPersonWithCompositeName(addressBook_, *name, &error);
    }

    cellPreferReceived_ = makeTickCell("Update existing contact", false);
    cellPreferExisting_ = makeTickCell("Import missing details only", true);
    cellNewContact_ = makeTickCell("Import as a new contact", false);
    if (!cellPreferReceived_ || !cellPreferExisting_ || !cellNewContact_)
        return false;
    cellPreferExisting_->setTag(kTagMissingDetailsOnly);
    cellPreferReceived_->setTag(kTagUpdateExisting);
    cellNewContact_->setTag(kTagNewContact);

    setRightNavButton("Import", UIBarButtonItemStyle::Done);
    auto item = navigationItem();
    // Shown by the person views pushed on top of this screen.
    item->setBackBarButtonItem(UIMakeBarButtonItem("Back", UIBarButtonItemStyle::Plain));
    // Takes the back button's place on this screen.
    item->setLeftBarButtonItem(
        UIMakeBarButtonItem("Cancel", UIBarButtonItemStyle::Plain,
                            UIAction::make(self<ReceiveContactViewController>(),
                                           &ReceiveContactViewController::cancel)));
    return true;
}

void ReceiveContactViewController::reloadData() {
    clear();
    if (!existing_) {
        addSection(kNewContactHeader);
        addRow(makeActionCell("View Contact Details", kTagViewReceived));
        return;
    }
    addSection(kExistsHeader);
    addRow(makeActionCell("View New Contact", kTagViewReceived));
    addRow(makeActionCell("View Existing Contact", kTagViewExisting));
    addSection(kHowToImportHeader);
    addRow(cellPreferExisting_);
    addRow(cellPreferReceived_);
    addRow(cellNewContact_);
    addSection(std::nullopt, kModesFooter);
    addRow(makeActionCell("Preview Import", kTagPreviewImport));
}

void ReceiveContactViewController::cancel() {
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void ReceiveContactViewController::tick(ImportMode mode) {
    using Accessory = UITableViewCellAccessoryType;
    auto mark = [mode](ImportMode cellMode) {
        return cellMode == mode ? Accessory::Checkmark : Accessory::None;
    };
    cellPreferExisting_->setAccessoryType(mark(ImportMode::MissingDetailsOnly));
    cellPreferReceived_->setAccessoryType(mark(ImportMode::UpdateExisting));
    cellNewContact_->setAccessoryType(mark(ImportMode::NewContact));
    mode_.store(mode);
}

void ReceiveContactViewController::tableCellSelected(const std::shared_ptr<UITableViewCell>& cell,
                                                     NSUInteger /*row*/) {
    if (!cell)
        return;
    void (ReceiveContactViewController::*worker)() = nullptr;
    switch (cell->tag()) {
        case kTagUpdateExisting:
            tick(ImportMode::UpdateExisting);
            return;
        case kTagMissingDetailsOnly:
            tick(ImportMode::MissingDetailsOnly);
            return;
        case kTagNewContact:
            tick(ImportMode::NewContact);
            return;
        case kTagViewExisting:
            worker = &ReceiveContactViewController::viewExisting;
            break;
        case kTagViewReceived:
            worker = &ReceiveContactViewController::viewReceived;
            break;
        case kTagPreviewImport:
            worker = &ReceiveContactViewController::previewMerge;
            break;
        default:
            return;
    }
    // The spinner turns in place of the disclosure indicator until the rows are rebuilt.
    if (auto action = std::dynamic_pointer_cast<MyActivityTableViewCell>(cell))
        action->startAnimating();
    NSThread::detachNewThreadSelector(worker, self<ReceiveContactViewController>());
}

void ReceiveContactViewController::doRightNavButton() {
    // A second tap would add the contact twice, or merge it again after the screen has gone.
    if (importStarted_.exchange(true))
        return;
    NSThread::detachNewThreadSelector(&ReceiveContactViewController::importContact,
                                      self<ReceiveContactViewController>());
}

bool ReceiveContactViewController::preferReceived() const {
    return mode_.load() == ImportMode::UpdateExisting;
}

bool ReceiveContactViewController::mergeAsNewContact() const {
    return mode_.load() == ImportMode::NewContact;
}

bool ReceiveContactViewController::mergeProperty(ABPropertyID property, const ABRecordRef& from,
                                                 const ABRecordRef& to, bool preferReceived) {
    if (!preferReceived && !ABRecordCopyValue(to, property).isNull())
        return true;
    const Value received = ABRecordCopyValue(from, property);
    // Nothing received never removes what the target has.
    if (received.isNull())
        return true;
    CFErrorRef error;
    if (!ABRecordSetValue(to, property, received, &error)) {
        handleError(error, property);
        return false;
    }
    return true;
}

bool ReceiveContactViewController::mergeMultiProperty(ABPropertyID property,
                                                      const ABRecordRef& from,
                                                      const ABRecordRef& to, bool preferReceived) {
    const ABMultiValueRef received = ABRecordCopyValue(from, property).asMultiValue();
    if (!received)
        return true;
    // A target without the property counts as one with no entries.
    const ABMultiValueRef existing = ABRecordCopyValue(to, property).asMultiValue();
    const CFIndex receivedCount = ABMultiValueGetCount(received);
    const CFIndex existingCount = ABMultiValueGetCount(existing);

    ABMutableMultiValueRef result;
    if (!preferReceived && existing) {
        // Existing entries stay as they are; a received label the contact lacks comes in whole,
        // and an other-labelled value comes in when the contact does not hold it yet.
        result = ABMultiValueCreateMutableCopy(existing);
        for (CFIndex i = 0; i < receivedCount; ++i) {
            const ABLabel label = ABMultiValueCopyLabelAtIndex(received, i);
            const Value value = ABMultiValueCopyValueAtIndex(received, i);
            if (ABMultiFindLabel(existing, label, 0) < 0 ||
                (ABOtherLabel(label) && ABMultiFind(existing, label, value, 0) < 0)) {
                ABMultiValueAddValueAndLabel(result, value, label, nullptr);
            }
        }
    } else {
        result = ABMultiValueCreateMutable(ABPersonGetTypeOfProperty(property));
        for (CFIndex i = 0; i < existingCount; ++i) {
            const ABLabel label = ABMultiValueCopyLabelAtIndex(existing, i);
            const Value value = ABMultiValueCopyValueAtIndex(existing, i);
            const bool first = ABMultiFindLabel(existing, label, 0) == i;
            if (ABOtherLabel(label)) {
                // New received values go before the first existing one; all existing ones stay.
                if (first)
                    copy(received, label, result, existing);
                ABMultiValueAddValueAndLabel(result, value, label, nullptr);
            } else if (ABMultiFindLabel(received, label, 0) < 0) {
                ABMultiValueAddValueAndLabel(result, value, label, nullptr);
            } else if (first) {
                // The received entries take the place of every existing one with the label.
                copy(received, label, result, nullptr);
            }
        }
        for (CFIndex i = 0; i < receivedCount; ++i) {
            const ABLabel label = ABMultiValueCopyLabelAtIndex(received, i);
            if (ABMultiFindLabel(existing, label, 0) < 0) {
                ABMultiValueAddValueAndLabel(result, ABMultiValueCopyValueAtIndex(received, i),
                                             label, nullptr);
            }
        }
    }

    CFErrorRef error;
    if (!ABRecordSetValue(to, property, Value(ABMultiValueRef(result)), &error)) {
        handleError(error, property);
        return false;
    }
    return true;
}

bool ReceiveContactViewController::mergeImageFrom(const ABRecordRef& from, const ABRecordRef& to,
                                                  bool preferReceived) {
    if (!preferReceived && ABPersonHasImageData(to))
        return true;
    const std::optional<NSData> picture = ABPersonCopyImageData(from);
    if (!picture)
        return true;
    CFErrorRef error;
    if (!ABPersonSetImageData(to, *picture, &error)) {
        handleError(error);
        return false;
    }
    return true;
}

bool ReceiveContactViewController::mergeInto(const ABRecordRef& target, bool preferReceived) {
    for (const auto& [key, property] : ABPersonSerializer::serializedProperties()) {
        const bool merged = (ABPersonGetTypeOfProperty(property) & kABMultiValueMask)
                                ? mergeMultiProperty(property, person_, target, preferReceived)
                                : mergeProperty(property, person_, target, preferReceived);
        if (!merged)
            return false;
    }
    // A contact that has no identity yet takes the received one, so that the program it came
    // from knows it again; one it has is kept.
    if (const std::string uid = ABPersonCopyUID(person_);
        !uid.empty() && ABPersonCopyUID(target).empty()) {
        CFErrorRef error;
        if (!ABPersonSetUID(target, uid, &error)) {
            handleError(error);
            return false;
        }
    }
    return mergeImageFrom(person_, target, preferReceived);
}

bool ReceiveContactViewController::importNewContact() {
    CFErrorRef error;
    if (!ABAddressBookAddRecord(addressBook_, person_, &error)) {
        handleError(!addressBook_ && addressBookError_ ? addressBookError_ : error);
        return false;
    }
    return true;
}

bool ReceiveContactViewController::applyImport(bool* added) {
    // The mode is read once: a tap on a mode row while this runs cannot split the decision.
    const ImportMode mode = importMode();
    *added = !existing_ || mode == ImportMode::NewContact;
    return *added ? importNewContact() : mergeInto(existing_, mode == ImportMode::UpdateExisting);
}

void ReceiveContactViewController::importContact() {
    NSAutoreleasePool pool;
    std::lock_guard lock(addressBookMutex_);

    bool addition = false;
    std::optional<ABPersonState> before;
    if (existing_)
        before = ABPersonState::of(existing_);
    bool imported = applyImport(&addition);
    if (imported) {
        CFErrorRef error;
        if (!ABAddressBookSave(addressBook_, &error)) {
            handleError(error);
            imported = false;
        }
    }
    // Every tap on "Import" counts, whether or not it succeeded.
    NSUserDefaults::standardUserDefaults()->incrementIntegerForKey(kReceivedCountKey);

    // Error alerts, the pop and the confirmation reach the main thread in the order posted here.
    performSelectorOnMainThread(self<AbstractContactViewController>(),
                                &AbstractContactViewController::popViewController, false);
    if (!imported)
        return;
    const std::optional<std::string> name = ABRecordCopyCompositeName(person_);
    const std::string who = name ? *name : "The contact";
    // The words of the file import for the same outcomes, and what was not taken.
    std::string body = who + " has been added to your contacts.";
    if (!addition && before) {
        const ABPersonState after = ABPersonState::of(existing_);
        const ABVCardLeftOut notTaken = ABDetailsNotIn(ABPersonState::of(person_), after);
        const bool unchanged = after == *before;
        if (notTaken.empty())
            body = who + (unchanged ? " is unchanged: your contacts already have all its details."
                                    : " has been updated in your contacts.");
        else
            body = who + (unchanged ? " is unchanged" : " has been updated") +
                   ": the contact keeps its own " + ABDetailsList(notTaken) + ".";
    }
    NSRunLoop::mainRunLoop().post([record = alertRecord(kContactImportedTitle, body)] {
        showErrorSheetWithDictionary(record);
    });
}

void ReceiveContactViewController::previewMerge() {
    NSAutoreleasePool pool;
    std::lock_guard lock(addressBookMutex_);

    ABRecordRef shown;
    if (mergeAsNewContact()) {
        shown = person_;
    } else {
        // A duplicate through the payload: a new record in no address book with the existing
        // contact's values. The contact is the user's own, so its picture may be larger than any
        // received one: the reader's bound is lifted.
        std::optional<std::string> payload;
        auto writer = alloc<ABPersonSerializer>();
        if (writer->initWithPerson(existing_))
            payload = writer->serialized();
        auto reader = alloc<ABPersonDeserializer>();
        if (!payload || !reader->initWithSerialized(*payload, SIZE_MAX)) {
            showError(kCouldNotDuplicate);
        } else {
            ABRecordRef duplicate = reader->person();
            if (mergeInto(duplicate, preferReceived()))
                shown = std::move(duplicate);
        }
    }
    if (shown)
        pushPersonView(shown);
}

void ReceiveContactViewController::viewReceived() {
    NSAutoreleasePool pool;
    pushPersonView(person_);
}

void ReceiveContactViewController::viewExisting() {
    NSAutoreleasePool pool;
    pushPersonView(existing_);
}

void ReceiveContactViewController::pushPersonView(const ABRecordRef& record) {
    auto view = alloc<ABPersonViewController>();
    if (!view->init())
        return;
    view->setDisplayedPerson(record);
    view->setAllowsEditing(false);
    // A tapped detail only returns here.
    view->setPersonViewDelegate(self<ReceiveContactViewController>());
    performSelectorOnMainThread(self<AbstractContactViewController>(),
                                &AbstractContactViewController::pushViewController,
                                std::shared_ptr<UIViewController>(std::move(view)), false);
}
