/*
 * Lets the user choose which groups of a contact's details to pass on, then sends them by email or
 * by copying, saving or showing a QR code. The switches on the main thread write atomic flags, and
 * worker threads take a snapshot of them through includeFlags when an action begins. Each action
 * works from a filtered copy or a composed message, with this object passed as the writer. Sending
 * first stores the flags and shows a one-time warning, whose button starts the real send. Alerts
 * and new screens go back to the main thread.
 */
#include "Classes/ChoosePropertiesViewController.h"

#include "AddressBookUI/ABPersonViewController.h"
#include "Classes/ABUtilities.h"
#include "Classes/ABVCardMapper.h"
#include "Classes/CardletQRCode.h"
#include "Classes/CardletSettings.h"
#include "Classes/CardletVCardSaving.h"
#include "Classes/MyHelpers.h"
#include "Classes/QRCodeViewController.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSThread.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIMailHandOver.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIPasteboard.h"

namespace {

std::string localizedOK() {
    return NSBundle::mainBundle()->localizedStringForKey("OK", "", std::nullopt);
}

}  // namespace

bool ChoosePropertiesViewController::initWithPerson(ABRecordRef person) {
    if (!person)
        return false;
    // The name is read before the person is moved into the member, because the parameter must not
    // be relied on after the move.
    std::optional<std::string> name = ABRecordCopyCompositeName(person);
    if (!initWithTitle(std::move(name)))
        return false;
    person_ = std::move(person);
    setRightNavButton("Send", UIBarButtonItemStyle::Done);
    navigationItem()->setBackBarButtonItem(
        UIMakeBarButtonItem("Back", UIBarButtonItemStyle::Plain));
    // Fills the flags before the screen is used, so the first reload shows the choices stored
    // earlier.
    loadDefaults();
    return true;
}

void ChoosePropertiesViewController::loadDefaults() {
    const ABIncludeFlags flags = ABLoadIncludeFlags(*NSUserDefaults::standardUserDefaults());
    includeWorkDetails_ = flags.workDetails;
    includeHomeDetails_ = flags.homeDetails;
    includeOtherDetails_ = flags.otherDetails;
    includePrivateDetails_ = flags.privateDetails;
    includeImage_ = flags.image;
    includeNotes_ = flags.notes;
}

ABIncludeFlags ChoosePropertiesViewController::includeFlags() const {
    // Each flag is loaded separately. A switch turned while this runs may or may not be in the
    // result, but the result does not change afterwards, so one action filters by one set of
    // choices.
    ABIncludeFlags flags;
    flags.workDetails = includeWorkDetails_;
    flags.homeDetails = includeHomeDetails_;
    flags.otherDetails = includeOtherDetails_;
    flags.privateDetails = includePrivateDetails_;
    flags.image = includeImage_;
    flags.notes = includeNotes_;
    return flags;
}

// ---- Detail filter ----

bool ChoosePropertiesViewController::writeValue(const ABRecordRef& target, ABPropertyID property,
                                                const Value& value, CFErrorRef* error) {
    // The call names the base class on purpose: unqualified, it would call this method again
    // without end.
    return ABFilteredCopyWrites::writeValue(target, property, value, error);
}

bool ChoosePropertiesViewController::writeImage(const ABRecordRef& target, const NSData& image,
                                                CFErrorRef* error) {
    return ABFilteredCopyWrites::writeImage(target, image, error);
}

void ChoosePropertiesViewController::reportFailure(const ABFilterFailure& failure) {
    // The property is optional; a failure that carries none is reported by its error alone.
    if (failure.property)
        handleError(failure.error, *failure.property);
    else
        handleError(failure.error);
}

bool ChoosePropertiesViewController::copyProperty(ABPropertyID property, const ABRecordRef& from,
                                                  const ABRecordRef& to) {
    ABFilterFailure failure;
    // This object is passed as the writer, so what the filter writes passes through writeValue and
    // writeImage above. The same holds for the other copy methods.
    if (ABFilterCopyProperty(property, from, to, *this, &failure))
        return true;
    reportFailure(failure);
    return false;
}

bool ChoosePropertiesViewController::copyMultiProperty(ABPropertyID property,
                                                       const ABRecordRef& from,
                                                       const ABRecordRef& to) {
    ABFilterFailure failure;
    // Unlike the single-value and picture copies, this one takes the flags, because they are what
    // the entries of a multi-value property are filtered by.
    if (ABFilterCopyMultiProperty(property, from, to, includeFlags(), *this, &failure))
        return true;
    reportFailure(failure);
    return false;
}

bool ChoosePropertiesViewController::copyImageFrom(const ABRecordRef& from, const ABRecordRef& to) {
    ABFilterFailure failure;
    if (ABFilterCopyImage(from, to, *this, &failure))
        return true;
    reportFailure(failure);
    return false;
}

ABRecordRef ChoosePropertiesViewController::createFilteredPerson() {
    ABFilterFailure failure;
    ABRecordRef copy = ABCreateFilteredPerson(person_, includeFlags(), *this, &failure);
    // The failure is reported here, so callers only have to stop on a null copy; reporting again
    // would show the user two messages.
    if (!copy)
        reportFailure(failure);
    return copy;
}

void ChoosePropertiesViewController::saveDefaults() {
    (void)saveDefaults(nullptr);  // the settings store has logged a refusal
}

bool ChoosePropertiesViewController::saveDefaults(CFErrorRef* error) {
    return ABSaveIncludeFlags(*NSUserDefaults::standardUserDefaults(), person_, includeFlags(),
                              error);
}

// ---- Sending ----

void ChoosePropertiesViewController::doSend() {
    // Runs on a worker thread, reached from send or doSendFromThread, and both set up an
    // autorelease pool first. No mail program is involved until the composition has succeeded.
    const CardletMailComposition composition =
        CardletComposeMail(person_, includeFlags(), *this, CardletMailOptions::current());
    switch (composition.status) {
        case CardletMailStatus::CopyRefused:
            reportFailure(composition.failure);
            return;
        case CardletMailStatus::PayloadUnwritable:
            showError("I couldn't write the contact details for the email.");
            return;
        case CardletMailStatus::TooLong:
            // An over-long message ends in the same alert as a failed hand-over, as the contact
            // can still go by another way. The alert is built on the main thread, and the last
            // argument means this thread does not wait for it.
            performSelectorOnMainThread(self<ChoosePropertiesViewController>(),
                                        &ChoosePropertiesViewController::showHandOverFailed,
                                        std::string(kMailTooLongMessage), false);
            return;
        case CardletMailStatus::Composed:
            break;
    }
    const std::shared_ptr<NSURL> url = NSURL::URLWithString(composition.message.url);
    // An address that cannot be parsed becomes a CouldNotStart outcome, so it follows the ordinary
    // failure path below instead of needing one of its own.
    const UIMailHandOverOutcome outcome =
        url ? UIMailHandOverInUse()->handOverMail(*url)
            : UIMailHandOverOutcome{UIMailHandOverStatus::CouldNotStart, "not a URL"};
    // The user's own decision, so no alert follows.
    if (outcome.status == UIMailHandOverStatus::Cancelled)
        return;
    if (outcome.status != UIMailHandOverStatus::HandedOver) {
        NSLog("the email was not handed over: " + outcome.detail);
        performSelectorOnMainThread(self<ChoosePropertiesViewController>(),
                                    &ChoosePropertiesViewController::showHandOverFailed,
                                    CardletMailHandOverMessage(outcome.status), false);
        return;
    }
    // Told only after the hand-over succeeded; on the failure paths above, a note about a smaller
    // picture would describe an email that never left.
    if (composition.message.shrunk) {
        showErrorSheet(kShrunkTitle,
                       CardletPictureShrinkingDescription(*composition.message.shrunk));
    }
}

void ChoosePropertiesViewController::showHandOverFailed(const std::string& message) {
    auto alert = alloc<UIAlertView>();
    if (!alert->initWithTitle(std::string(kErrorAlertTitle), message,
                              self<ChoosePropertiesViewController>(), std::nullopt)) {
        return;
    }
    // The order of the buttons matters: OK takes index 0, and the click handler turns 1, 2 and 3
    // into copying, saving and the QR code.
    alert->addButtonWithTitle(localizedOK());
    alert->addButtonWithTitle(std::string(kCopyMessageTitle));
    alert->addButtonWithTitle(std::string(kSaveVCardTitle));
    alert->addButtonWithTitle(std::string(kShowQRCodeTitle));
    // Lets the click handler tell this alert from the warning, as both have this screen as their
    // delegate.
    alert->setTag(kHandOverFailedAlertTag);
    alert->show();
}

// ---- Other ways to pass the contact on ----

bool ChoosePropertiesViewController::startOtherWay(NSInteger tag) {
    // The switch only picks the method, and a single call below starts it on a new thread. An
    // unknown tag returns false before any thread exists, which lets tableCellSelected go on to
    // its other rows.
    void (ChoosePropertiesViewController::*way)() = nullptr;
    switch (tag) {
        case kCopyMessageTag:
            way = &ChoosePropertiesViewController::copyMessage;
            break;
        case kSaveVCardTag:
            way = &ChoosePropertiesViewController::saveVCardFile;
            break;
        case kShowQRCodeTag:
            way = &ChoosePropertiesViewController::showQRCode;
            break;
        default:
            return false;
    }
    NSThread::detachNewThreadSelector(way, self<ChoosePropertiesViewController>());
    return true;
}

void ChoosePropertiesViewController::copyMessage() {
    NSAutoreleasePool pool;
    // Composed afresh from the current switches, so the copied text can differ from an email that
    // failed earlier if a switch was turned in between.
    const CardletMailComposition composition =
        CardletComposeMail(person_, includeFlags(), *this, CardletMailOptions::current());
    if (composition.status == CardletMailStatus::CopyRefused) {
        reportFailure(composition.failure);
        return;
    }
    if (composition.status == CardletMailStatus::PayloadUnwritable) {
        showError("I couldn't write the contact details for the email.");
        return;
    }
    // The clipboard has no length limit: a message too long for a mail program still copies.
    std::string text = composition.message.subject + "\n\n" + composition.message.body;
    // The text is moved into the task because this method may have returned by the time the main
    // thread runs it. The notice is inside too, after the clipboard is set, so it never appears
    // ahead of the copy.
    NSRunLoop::mainRunLoop().post([text = std::move(text)] {
        UIPasteboard::generalPasteboard()->setString(text);
        showErrorSheet(kCopiedTitle, kCopiedMessage);
    });
}

void ChoosePropertiesViewController::saveVCardFile() {
    NSAutoreleasePool pool;
    // A null copy has already been reported, so there is nothing to add here.
    ABRecordRef copy = createFilteredPerson();
    if (!copy)
        return;
    const std::string card = ABVCardMapper().cardFromPerson(copy);
    std::string error;
    // The file is named after the filtered copy, the same record the card was made from. Saving
    // twice does not overwrite: the second file gets " (2)" in its name.
    const auto path = CardletSaveVCardFile(CardletVCardSaveDirectory(), card,
                                           ABRecordCopyCompositeName(copy), &error);
    if (!path) {
        showError("I couldn't save the vCard file: " + error);
        return;
    }
    showErrorSheet(kSavedTitle, "The contact is saved as " + path->string());
}

void ChoosePropertiesViewController::showQRCode() {
    NSAutoreleasePool pool;
    ABFilterFailure failure;
    // The picture is left out whatever its switch says, so a contact sent with a picture by email
    // has none here.
    const std::optional<std::string> card =
        CardletVCardForQRCode(person_, includeFlags(), *this, &failure);
    if (!card) {
        reportFailure(failure);
        return;
    }
    const std::optional<CardletQRCode> code = CardletQRCodeForText(*card);
    // Nothing comes back when the text fits at neither error correction level; switching off some
    // groups shortens it.
    if (!code) {
        showError(kQRCodeTooLongMessage);
        return;
    }
    // Large modules: the window scales the picture down smoothly, and sharp edges read best.
    constexpr int kModulePixels = 8;
    // The quiet zone adds 8 modules to the width, so the largest QR code, 177 modules wide,
    // becomes (177 + 8) * 8 = 1480 pixels a side.
    auto image = UIImage::imageWithData(NSData(CardletQRCodePNG(*code, kModulePixels)));
    auto screen = alloc<QRCodeViewController>();
    if (!screen->initWithImage(std::move(image), std::string(kShowQRCodeTitle)))
        return;
    // The screen is prepared on this worker thread, but the navigation stack is changed only on
    // the main one.
    performSelectorOnMainThread(self<AbstractContactViewController>(),
                                &AbstractContactViewController::pushViewController,
                                std::shared_ptr<UIViewController>(std::move(screen)), false);
}

void ChoosePropertiesViewController::doSendFromThread() {
    // doSend makes no pool itself, since send calls it with one in place; as the start of a new
    // thread, this wrapper has to supply it.
    NSAutoreleasePool pool;
    doSend();
}

void ChoosePropertiesViewController::send() {
    NSAutoreleasePool pool;
    // The choices are kept before the warning is considered, so they are remembered even if the
    // email never goes out.
    saveDefaults();
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Later sends go straight through. The first one ends after queuing the alert, and the alert's
    // button starts a new thread that sends.
    if (defaults->boolForKey(kWarnedSendKey)) {
        doSend();
        return;
    }
    // Stored before anything shows: should the application end before "OK", the warning does not
    // come again.
    defaults->setBool(true, kWarnedSendKey);
    auto alert = alloc<UIAlertView>();
    std::string message(kWarningMessage);
    // Until an address of a real service is set, the vCard link leads nowhere.
    if (settingIsDefault(*cardletSettingForKey(kVcardServiceAddressKey)))
        message += "\n\n" + std::string(kPlaceholderServiceNotice);
    if (!alert->initWithTitle(std::string(kWarningTitle), std::move(message),
                              self<ChoosePropertiesViewController>(), std::nullopt)) {
        return;
    }
    alert->addButtonWithTitle(localizedOK());
    // Without this tag the click handler would ignore the alert and the first email would not be
    // sent.
    alert->setTag(kWarningAlertTag);
    // The hand-over keeps the alert until it shows, the application while it is on the screen.
    performSelectorOnMainThread(std::move(alert), &UIAlertView::show, false);
}

void ChoosePropertiesViewController::alertViewClickedButtonAtIndex(
    const std::shared_ptr<UIAlertView>& alertView, NSInteger buttonIndex) {
    if (!alertView)
        return;
    // Both alerts of this screen arrive here and are told apart by tag; any other is left alone.
    if (alertView->tag() == kHandOverFailedAlertTag) {
        // Buttons 1 to 3 are the other ways, in the order of their rows.
        alertView->dismissWithClickedButtonIndex(buttonIndex, true);
        // Index 2 gives kCopyMessageTag + 1, which has to be the tag for saving. The three tags
        // must therefore stay consecutive and in the order the buttons were added. OK, index 0,
        // only closes the alert.
        if (buttonIndex >= 1 && buttonIndex <= 3)
            (void)startOtherWay(kCopyMessageTag + buttonIndex - 1);
        return;
    }
    if (alertView->tag() != kWarningAlertTag)
        return;
    alertView->dismissWithClickedButtonIndex(buttonIndex, true);
    // The warning has one button: closing it always sends.
    NSThread::detachNewThreadSelector(&ChoosePropertiesViewController::doSendFromThread,
                                      self<ChoosePropertiesViewController>());
}

// ---- The screen ----

void ChoosePropertiesViewController::showPreview() {
    NSAutoreleasePool pool;
    // The same filter and flags as for sending, so the preview leaves out what the email would
    // leave out.
    ABRecordRef copy = createFilteredPerson();
    if (!copy)
        return;
    auto personView = alloc<ABPersonViewController>();
    if (!personView->init())
        return;
    personView->setDisplayedPerson(std::move(copy));
    personView->setAllowsEditing(false);
    personView->setPersonViewDelegate(self<ChoosePropertiesViewController>());
    performSelectorOnMainThread(self<AbstractContactViewController>(),
                                &AbstractContactViewController::pushViewController,
                                std::shared_ptr<UIViewController>(std::move(personView)), false);
}

// The single mapping from a row's tag to its flag, used for both reading and writing. It answers a
// pointer to member, so callers apply it to their own object; a new switch needs a case here or
// its changes are dropped.
std::atomic<bool> ChoosePropertiesViewController::*ChoosePropertiesViewController::flagForTagMember(
    NSInteger tag) {
    switch (tag) {
        case kWorkDetailsTag:
            return &ChoosePropertiesViewController::includeWorkDetails_;
        case kHomeDetailsTag:
            return &ChoosePropertiesViewController::includeHomeDetails_;
        case kOtherDetailsTag:
            return &ChoosePropertiesViewController::includeOtherDetails_;
        case kPrivateDetailsTag:
            return &ChoosePropertiesViewController::includePrivateDetails_;
        case kImageTag:
            return &ChoosePropertiesViewController::includeImage_;
        case kNotesTag:
            return &ChoosePropertiesViewController::includeNotes_;
        default:
            return nullptr;
    }
}

std::optional<bool> ChoosePropertiesViewController::flagForTag(NSInteger tag) const {
    auto member = flagForTagMember(tag);
    // An unknown tag gives nothing, which keeps it distinct from a flag that is off.
    if (!member)
        return std::nullopt;
    return (this->*member).load();
}

bool ChoosePropertiesViewController::setFlagForTag(NSInteger tag, bool on) {
    auto member = flagForTagMember(tag);
    if (!member)
        return false;
    (this->*member).store(on);
    return true;
}

// The control's tag finds the flag, so no switch needs a handler of its own. The flags are atomic
// because worker threads may read them while this writes.
void ChoosePropertiesViewController::switchAction(const std::shared_ptr<UISwitch>& control) {
    if (control)
        (void)setFlagForTag(control->tag(), control->isOn());
}

std::shared_ptr<MySwitchTableViewCell> ChoosePropertiesViewController::makeSwitchCell(
    std::string title, bool on, bool enabled, NSInteger tag) {
    // Never reused: every reload makes new cells.
    auto cell = alloc<MySwitchTableViewCell>();
    if (!cell->initWithFrame(CGRectZero, std::string("MySwitchTableViewCell")))
        return nullptr;
    cell->setText(std::move(title));
    cell->setTag(tag);
    // A group the contact lacks shows off, whatever its flag holds.
    cell->setOn(enabled && on);
    // A switch for a missing group cannot be turned. Only its display is off: if the work flag is
    // on and the contact has no work details, the flag itself stays on.
    cell->setEnabled(enabled);
    cell->addTarget(self<ChoosePropertiesViewController>(),
                    &ChoosePropertiesViewController::switchAction, UIControlEventValueChanged);
    return cell;
}

void ChoosePropertiesViewController::reloadData() {
    // Empties the table before it is filled again. The switch positions survive because they come
    // from the flags, not from the old cells.
    clear();
    addSection(std::string("Choose extras to include..."));
    // Whether a switch is available depends on the full contact, not on a filtered copy; otherwise
    // turning a group off would also disable the switch that brings it back.
    addRow(makeSwitchCell("Image", includeImage_, ABHasImage(person_), kImageTag));
    addRow(makeSwitchCell("Work details", includeWorkDetails_, ABHasWorkProperties(person_),
                          kWorkDetailsTag));
    addRow(makeSwitchCell("Home details", includeHomeDetails_, ABHasHomeProperties(person_),
                          kHomeDetailsTag));
    addRow(makeSwitchCell("Private details", includePrivateDetails_,
                          ABHasPrivateProperties(person_), kPrivateDetailsTag));
    addRow(makeSwitchCell("Other details", includeOtherDetails_, ABHasOtherProperties(person_),
                          kOtherDetailsTag));
    addRow(makeSwitchCell("Notes", includeNotes_, ABHasNotes(person_), kNotesTag));
    // The footer shows below the preview row.
    addSection(std::nullopt, std::string(kFooter));
    addRow(tableViewCellWithTitle("Preview Contact Details", true, kPreviewTag));
    // Below the described sections, so their rows keep their places.
    addSection(std::string(kOtherWaysHeader));
    // These rows carry the tags that the failed hand-over alert works out from its buttons, so
    // startOtherWay serves both.
    addRow(tableViewCellWithTitle(std::string(kCopyMessageTitle), false, kCopyMessageTag));
    addRow(tableViewCellWithTitle(std::string(kSaveVCardTitle), false, kSaveVCardTag));
    addRow(tableViewCellWithTitle(std::string(kShowQRCodeTitle), true, kShowQRCodeTag));
}

void ChoosePropertiesViewController::tableCellSelected(const std::shared_ptr<UITableViewCell>& cell,
                                                       NSUInteger /*row*/) {
    if (!cell)
        return;
    // Tried first, as it both recognises and starts the three other ways. What is left is the
    // preview row; a tap on a switch's row outside the switch does nothing.
    if (startOtherWay(cell->tag()))
        return;
    if (cell->tag() != kPreviewTag)
        return;
    NSThread::detachNewThreadSelector(&ChoosePropertiesViewController::showPreview,
                                      self<ChoosePropertiesViewController>());
}

void ChoosePropertiesViewController::doRightNavButton() {
    // Composing the message and handing it over happen on a worker, so the screen keeps responding
    // meanwhile.
    NSThread::detachNewThreadSelector(&ChoosePropertiesViewController::send,
                                      self<ChoosePropertiesViewController>());
}
