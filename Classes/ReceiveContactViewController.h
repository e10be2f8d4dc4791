#pragma once
// The screen of a received contact. It looks in the address book for the first contact with the
// same composite name; with one it offers three ways to import (missing details only, update the
// existing contact, a new contact), views of both contacts and a preview of the result; without
// one, a view of the received contact. "Import" merges or adds on a worker, saves, counts the
// contact as received, pops the screen and confirms; "Cancel" leaves without importing.
//
// Threads: the screen is made, shown and tapped on the main thread. Views, the preview and the
// import run on workers that hold the screen until they end. The import mode is one atomic value
// that the main thread moves together with the checkmarks and workers read; the screen's address
// book is used by one worker at a time.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABRecord.h"
#include "Classes/ABPersonMerge.h"
#include "Classes/AbstractContactViewController.h"

// The user-defaults key of the number of contacts received (each tap on "Import" that imports).
inline constexpr std::string_view kReceivedCountKey = "cardlet_receivedCount";
// The title of the alert that confirms an import.
inline constexpr std::string_view kContactImportedTitle = "Contact imported";

class ReceiveContactViewController : public AbstractContactViewController {
  public:
    // Missing details only, update existing, new contact (ABPersonMerge.h).
    using ImportMode = ABPersonMergeMode;

    // Row tags.
    static constexpr NSInteger kTagUpdateExisting = 1;
    static constexpr NSInteger kTagMissingDetailsOnly = 2;
    static constexpr NSInteger kTagNewContact = 3;
    static constexpr NSInteger kTagViewExisting = 5;
    static constexpr NSInteger kTagViewReceived = 6;
    static constexpr NSInteger kTagPreviewImport = 7;

    ReceiveContactViewController() = default;

    // initWithPerson: titled with the person's composite name; opens the default address book
    // and finds the existing contact. False for no person or when the base initialisation fails.
    [[nodiscard]] bool initWithPerson(ABRecordRef person);
    // The same over an address book the caller opened (another store; a test's failing one).
    // Without a book nothing matches and the import fails with an error alert.
    [[nodiscard]] bool initWithPerson(ABRecordRef person, ABAddressBookRef addressBook);

    // Three sections with a match, one without (see the .cpp for the texts).
    void reloadData() override;
    // Main thread. Takes this screen off the stack (popViewController); nothing is imported.
    void cancel();
    // Main thread. The mode rows move the checkmark; the action rows start their spinner and a
    // worker for their view or the preview.
    void tableCellSelected(const std::shared_ptr<UITableViewCell>& cell, NSUInteger row) override;
    // Main thread. "Import": starts importContact on a worker. Only the first tap imports: an
    // import that is running or done is not started again.
    void doRightNavButton() override;

    // Whether the mode is "Update existing contact" / "Import as a new contact". Any thread.
    bool preferReceived() const;
    // Whether "Import" was tapped (the import runs or is done). Any thread.
    bool importStarted() const { return importStarted_.load(); }
    bool mergeAsNewContact() const;
    ImportMode importMode() const { return mode_.load(); }

    // Merging from the received record (source) into a target, as ABPersonMerge.h does. Each
    // answers false only when a write was refused, after its error alert.
    [[nodiscard]] bool mergeProperty(ABPropertyID property, const ABRecordRef& from,
                                     const ABRecordRef& to, bool preferReceived);
    [[nodiscard]] bool mergeMultiProperty(ABPropertyID property, const ABRecordRef& from,
                                          const ABRecordRef& to, bool preferReceived);
    [[nodiscard]] bool mergeImageFrom(const ABRecordRef& from, const ABRecordRef& to,
                                      bool preferReceived);
    // Every property of the payload's table, then the picture, then the UID when the target has
    // none (ABPersonMergeInto); stops at the first refusal (what was merged before it stays in
    // the target, which is not saved).
    [[nodiscard]] bool mergeInto(const ABRecordRef& target, bool preferReceived);
    // Adds the received record to the screen's address book (not saved).
    [[nodiscard]] bool importNewContact();
    // Adds the received record, or merges it into the existing contact, as the mode says at the
    // call; not saved. False only after an error alert; *added says which of the two was done.
    [[nodiscard]] bool applyImport(bool* added);
    // The same into the contact given (one looked up again after a refused save); *outcome says
    // what was done.
    [[nodiscard]] bool applyImport(const ABRecordRef& existing, ABPersonMergeMode mode,
                                   ABPersonMergeOutcome* outcome);

    // Workers.
    // Merges or adds by the mode and saves; when another program saved the contact (or added
    // one of the name) since the screen read it, the save is refused and the import looks the
    // contact up again and merges afresh rather than writing its stale copy (ABPersonMerge.h).
    // Counts the contact as received whatever happened, hands the pop to the main thread and,
    // after a success only, the "Contact imported" alert.
    void importContact();
    // Shows the contact as the import would leave it, through a duplicate of the existing one;
    // the address book is not changed.
    void previewMerge();
    void viewReceived();
    void viewExisting();

    const ABRecordRef& person() const { return person_; }
    const ABRecordRef& existing() const { return existing_; }
    const ABAddressBookRef& addressBook() const { return addressBook_; }
    const std::shared_ptr<UITableViewCell>& cellPreferExisting() const {
        return cellPreferExisting_;
    }
    const std::shared_ptr<UITableViewCell>& cellPreferReceived() const {
        return cellPreferReceived_;
    }
    const std::shared_ptr<UITableViewCell>& cellNewContact() const { return cellNewContact_; }

  private:
    // The mode and the checkmarks, changed together.
    void tick(ImportMode mode);
    // A read-only person view of the record, this screen its delegate, pushed through the
    // main-thread hand-over.
    void pushPersonView(const ABRecordRef& record);

    ABRecordRef person_;
    ABRecordRef existing_;
    ABAddressBookRef addressBook_;
    // Why the default address book could not be opened, told when the import needs it.
    CFErrorRef addressBookError_;
    std::shared_ptr<UITableViewCell> cellPreferExisting_;
    std::shared_ptr<UITableViewCell> cellPreferReceived_;
    std::shared_ptr<UITableViewCell> cellNewContact_;

    std::atomic<ImportMode> mode_{ImportMode::MissingDetailsOnly};
    std::atomic<bool> importStarted_{false};
    // Held by the import and the preview for their whole run: both work on the address book's
    // records (the existing contact), and a preview must not see a half-done merge.
    std::mutex addressBookMutex_;
};
