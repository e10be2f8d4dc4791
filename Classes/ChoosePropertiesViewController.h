#pragma once
// The screen on which the user chooses which groups of a picked contact's details go into the
// email (six switches), previews the contact as it will be sent, and sends it.
//
// The six include flags are loaded from the user defaults when the screen is made and stored
// there only when the user sends, and then only for the groups the contact has. The filtered copy
// is a new person record holding what the flags let through; the email offers it as an import
// link, a link to the vCard web service and a plain-text summary, and goes to the mail application
// as a "mailto:" URL.
//
// Threads: the screen's own operations run on the main thread; the preview and the send run on
// workers that hold the screen until they end and reach the views only through the main-thread
// hand-over. Workers read the flags while the main thread may flip them, so each flag is atomic.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "AddressBook/ABRecord.h"
#include "Classes/ABPersonFilter.h"
#include "Classes/AbstractContactViewController.h"
#include "Classes/CardletMailMessage.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UISwitch.h"

class ChoosePropertiesViewController : public AbstractContactViewController,
                                       public UIAlertViewDelegate,
                                       public ABFilteredCopyWrites {
  public:
    // Row tags; the tags, not the rows' positions, tie a switch to its flag.
    static constexpr NSInteger kWorkDetailsTag = 1;
    static constexpr NSInteger kHomeDetailsTag = 2;
    static constexpr NSInteger kOtherDetailsTag = 3;
    static constexpr NSInteger kPrivateDetailsTag = 4;
    static constexpr NSInteger kImageTag = 5;
    static constexpr NSInteger kNotesTag = 6;
    static constexpr NSInteger kPreviewTag = 7;
    // The other ways to pass the contact on, in a section of their own below the described ones.
    static constexpr NSInteger kCopyMessageTag = 8;
    static constexpr NSInteger kSaveVCardTag = 9;
    static constexpr NSInteger kShowQRCodeTag = 10;
    static constexpr NSInteger kWarningAlertTag = 233;
    // The alert of a failed hand-over, which offers the other ways as its buttons 1 to 3.
    static constexpr NSInteger kHandOverFailedAlertTag = 234;

    static constexpr std::string_view kWarningTitle = "About to send contact";
    static constexpr std::string_view kWarningMessage =
        "Cardlet will now open your Mail application to send the contact details email. You'll "
        "only see this warning once.";
    static constexpr std::string_view kOtherWaysHeader = "Other ways to pass it on";
    static constexpr std::string_view kCopyMessageTitle = "Copy Message";
    static constexpr std::string_view kSaveVCardTitle = "Save as vCard File";
    static constexpr std::string_view kShowQRCodeTitle = "Show QR Code";
    static constexpr std::string_view kCopiedTitle = "Message copied";
    static constexpr std::string_view kCopiedMessage =
        "The subject and the body of the email are on the clipboard, to paste into any mail "
        "program.";
    static constexpr std::string_view kSavedTitle = "vCard file saved";
    static constexpr std::string_view kShrunkTitle = "Picture made smaller";
    static constexpr std::string_view kQRCodeTooLongMessage =
        "The contact has too many details for a QR code. Switch some of them off and try again.";
    static constexpr std::string_view kFooter =
        "Private details include birthday, nickname\nand family details. Other details includes "
        "anything that isn't work, home or private.\n\nSome options may be unavailable if "
        "the\ndetails are not available in the contact.\n\nSome details may not be visible on "
        "your device such as instant messaging and the names of related people; you can check "
        "the email before sending if necessary.";

    ChoosePropertiesViewController() = default;

    // initWithPerson: titled with the person's composite name, "Send" on the right, "Back" as the
    // button that the screens above show to return here, and the flags loaded from the user
    // defaults. Main thread. False for no person, or when the base initialisation fails.
    [[nodiscard]] bool initWithPerson(ABRecordRef person);

    const ABRecordRef& person() const { return person_; }

    // ---- Detail filter ----

    // copyProperty:from:to:, copyMultiProperty:from:to:, copyImageFrom:to: a missing value is no
    // failure; a write the address book refuses shows its alert and answers NO.
    [[nodiscard]] bool copyProperty(ABPropertyID property, const ABRecordRef& from,
                                    const ABRecordRef& to);
    [[nodiscard]] bool copyMultiProperty(ABPropertyID property, const ABRecordRef& from,
                                         const ABRecordRef& to);
    [[nodiscard]] bool copyImageFrom(const ABRecordRef& from, const ABRecordRef& to);
    // A new record in no address book with what the flags let through; nothing after a refused
    // write (whose alert has been shown). Any thread.
    [[nodiscard]] ABRecordRef createFilteredPerson();
    // Stores the flags of the groups the contact has and counts the send. Any thread. A write the
    // settings refuse is logged; the second form stops at it and answers why.
    void saveDefaults();
    [[nodiscard]] bool saveDefaults(CFErrorRef* error);

    // ---- Sending ----

    // Composes the email from a new filtered copy (the picture made smaller when the email would
    // be too long), hands it to the mail application and waits for the outcome, then tells the
    // user what became of it. Nothing when no copy can be made. A worker.
    void doSend();
    // doSend on a worker of its own.
    void doSendFromThread();
    // On the worker the "Send" button starts: stores and counts, then either composes at once or,
    // the first time, shows the one-time warning and leaves the composing to its "OK".
    void send();
    // The warning's answer: dismisses it and starts doSendFromThread. Other alerts are ignored.
    void alertViewClickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView,
                                       NSInteger buttonIndex) override;
    // Main thread: the alert of a hand-over that failed, with the other ways as its buttons.
    void showHandOverFailed(const std::string& message);

    // ---- Other ways to pass the contact on (workers) ----

    // The subject and body on the clipboard.
    void copyMessage();
    // The filtered copy as a .vcf file in the Downloads folder; an alert says where.
    void saveVCardFile();
    // Pushes a screen with the QR code of the filtered copy's vCard text, without the picture.
    void showQRCode();

    // The flags as they are now, one value.
    ABIncludeFlags includeFlags() const;

    // ---- The screen ----

    // On its worker: pushes a read-only person view of a new filtered copy.
    void showPreview();
    // A flipped switch stores its state in the flag of its tag.
    void switchAction(const std::shared_ptr<UISwitch>& control);
    // makeSwitchCell:on:enabled:tag: a disabled switch always shows off.
    std::shared_ptr<MySwitchTableViewCell> makeSwitchCell(std::string title, bool on, bool enabled,
                                                          NSInteger tag);
    void reloadData() override;
    void tableCellSelected(const std::shared_ptr<UITableViewCell>& cell, NSUInteger row) override;
    // "Send": starts send on a worker and returns at once.
    void doRightNavButton() override;

    // The flags. flagForTag answers nothing for a tag that is no switch's; setFlagForTag answers
    // whether the tag is one.
    bool includeWorkDetails() const { return includeWorkDetails_.load(); }
    bool includeHomeDetails() const { return includeHomeDetails_.load(); }
    bool includeOtherDetails() const { return includeOtherDetails_.load(); }
    bool includePrivateDetails() const { return includePrivateDetails_.load(); }
    bool includeImage() const { return includeImage_.load(); }
    bool includeNotes() const { return includeNotes_.load(); }
    std::optional<bool> flagForTag(NSInteger tag) const;
    [[nodiscard]] bool setFlagForTag(NSInteger tag, bool on);

  protected:
    // The two writes of the filtered copy, kept apart so that a test can make the book refuse
    // one: ABRecordSetValue and ABPersonSetImageData.
    bool writeValue(const ABRecordRef& target, ABPropertyID property, const Value& value,
                    CFErrorRef* error) override;
    bool writeImage(const ABRecordRef& target, const NSData& image, CFErrorRef* error) override;

  private:
    // The flag of a switch's tag; nothing for another tag.
    static std::atomic<bool> ChoosePropertiesViewController::*flagForTagMember(NSInteger tag);
    // The flag loading step of initialisation.
    void loadDefaults();
    // The alert of a refused write into the filtered copy.
    static void reportFailure(const ABFilterFailure& failure);
    // Starts one of the other ways on a worker by its row tag or alert button; false for another.
    bool startOtherWay(NSInteger tag);

    ABRecordRef person_;
    std::atomic<bool> includeWorkDetails_{true};
    std::atomic<bool> includeHomeDetails_{true};
    std::atomic<bool> includeOtherDetails_{true};
    std::atomic<bool> includePrivateDetails_{false};
    std::atomic<bool> includeImage_{true};
    std::atomic<bool> includeNotes_{false};
};
