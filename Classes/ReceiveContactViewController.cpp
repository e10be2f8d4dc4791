#include "Classes/ReceiveContactViewController.h"

#include "AddressBookUI/ABPersonViewController.h"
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
    popViewController();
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
    CFErrorRef error;
    if (!ABPersonMergeProperty(property, from, to, preferReceived, &error)) {
        handleError(error, property);
        return false;
    }
    return true;
}

bool ReceiveContactViewController::mergeMultiProperty(ABPropertyID property,
                                                      const ABRecordRef& from,
                                                      const ABRecordRef& to, bool preferReceived) {
    CFErrorRef error;
    if (!ABPersonMergeMultiProperty(property, from, to, preferReceived, &error)) {
        handleError(error, property);
        return false;
    }
    return true;
}

bool ReceiveContactViewController::mergeImageFrom(const ABRecordRef& from, const ABRecordRef& to,
                                                  bool preferReceived) {
    CFErrorRef error;
    if (!ABPersonMergeImage(from, to, preferReceived, &error)) {
        handleError(error);
        return false;
    }
    return true;
}

namespace {

// The alert of a refused merge: a property's refusal names the property, others (the picture,
// an addition, the book) are told as they are.
void alertFailure(const ABPersonMergeFailure& failure) {
    showError(mergeFailureText(failure.error, failure.property));
}

}  // namespace

bool ReceiveContactViewController::mergeInto(const ABRecordRef& target, bool preferReceived) {
    ABPersonMergeFailure failure;
    if (!ABPersonMergeInto(person_, target, preferReceived, &failure)) {
        alertFailure(failure);
        return false;
    }
    return true;
}

bool ReceiveContactViewController::importNewContact() {
    CFErrorRef error;
    // Added because nothing matched: the save is refused if a contact of the name appears first.
    const bool added = existing_
                           ? ABAddressBookAddRecord(addressBook_, person_, &error)
                           : ABAddressBookAddRecordExpectingNameFree(addressBook_, person_, &error);
    if (!added) {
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

bool ReceiveContactViewController::applyImport(const ABRecordRef& existing, ImportMode mode,
                                               ABPersonMergeOutcome* outcome) {
    ABPersonMergeFailure failure;
    if (!ABPersonMerge(addressBook_, person_, existing, mode, outcome, &failure)) {
        alertFailure(failure);
        return false;
    }
    return true;
}

void ReceiveContactViewController::importContact() {
    NSAutoreleasePool pool;
    std::lock_guard lock(addressBookMutex_);

    ABPersonMergeOutcome outcome = ABPersonMergeOutcome::Added;
    ABRecordRef into;  // the contact merged into, for the confirmation's words
    bool imported = false;
    if (!addressBook_) {
        bool addition = false;
        imported = applyImport(&addition);  // alerts why the book could not be opened
    } else {
        // The mode is read once, for every attempt alike.
        const ImportMode mode = importMode();
        bool alerted = false;
        ABPersonMergeFailure failure;
        imported = ABPersonSaveWithRetry(
            addressBook_,
            [&](int attempt, ABPersonMergeFailure* f) {
                // The first attempt imports into the contact the screen showed; a later one
                // into the contact as it is stored now.
                ABRecordRef existing = existing_;
                if (attempt > 1 &&
                    !ABPersonFindExisting(addressBook_, person_, existing, &f->error))
                    return false;
                if (!applyImport(existing, mode, &outcome)) {
                    alerted = true;
                    return false;
                }
                into = outcome == ABPersonMergeOutcome::Added ? nullptr : existing;
                return true;
            },
            &failure);
        if (!imported && !alerted)
            alertFailure(failure);
    }
    // Every tap on "Import" counts, whether or not it succeeded.
    NSUserDefaults::standardUserDefaults()->incrementIntegerForKey(kReceivedCountKey);

    // Error alerts, the pop and the confirmation reach the main thread in the order posted here.
    performSelectorOnMainThread(self<AbstractContactViewController>(),
                                &AbstractContactViewController::popViewController, false);
    if (!imported)
        return;
    // A save the server has not had yet is still a save: the confirmation says so too.
    std::string body = ABPersonImportedText(person_, outcome, into);
    for (const std::string& notice : ABAddressBookCopyLastSaveNotices(addressBook_))
        body += "\n\n" + notice;
    NSRunLoop::mainRunLoop().post([record = alertRecord(kContactImportedTitle, body)] {
        showErrorSheetWithDictionary(record);
    });
}

void ReceiveContactViewController::previewMerge() {
    NSAutoreleasePool pool;
    std::lock_guard lock(addressBookMutex_);

    ABPersonMergeFailure failure;
    ABRecordRef shown = ABPersonMergePreview(person_, existing_, importMode(), &failure);
    if (shown)
        pushPersonView(shown);
    else if (!failure.error)
        showError(kCouldNotDuplicate);
    else
        alertFailure(failure);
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
