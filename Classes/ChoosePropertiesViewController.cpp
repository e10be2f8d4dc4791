#include "Classes/ChoosePropertiesViewController.h"

#include "AddressBookUI/ABPersonViewController.h"
#include "Classes/ABPersonSerializer.h"
#include "Classes/ABUtilities.h"
#include "Classes/CardletSettings.h"
#include "Classes/ImportLink.h"
#include "Classes/MyHelpers.h"
#include "Classes/NSString-Extensions.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "Foundation/NSThread.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UINavigationItem.h"

bool boolForKey(NSUserDefaults& defaults, std::string_view key, bool withDefault) {
    if (defaults.objectForKey(key).isNull())
        return withDefault;
    return defaults.boolForKey(key);
}

namespace {

// The body around its three placeholders (import link, vCard link, summary) and the store page
// address, which is no placeholder.
constexpr std::string_view kBodyBeforeImportLink = "iPhone & iPod Touch users:\n<a href=\"";
constexpr std::string_view kBodyBeforeStorePage =
    "\">Import the contact details with Cardlet</a>. If you don't have Cardlet you can purchase "
    "it from the <a href=\"";
constexpr std::string_view kBodyBeforeVcardLink = "\">App Store</a>.\n\nOther users:\n<a href=\"";
constexpr std::string_view kBodyBeforeSummary =
    "\">Download the contact details as a vCard (.vcf)</a>. The vCard can be imported into your "
    "address book. This link  is to the Cardlet vCard web service, and uses SSL encryption for "
    "your security. No personal details are stored.\n\n\nCONTACT DETAILS\n";

std::string localizedOK() {
    return NSBundle::mainBundle()->localizedStringForKey("OK", "", std::nullopt);
}

}  // namespace

bool ChoosePropertiesViewController::initWithPerson(ABRecordRef person) {
    if (!person)
        return false;
    std::optional<std::string> name = ABRecordCopyCompositeName(person);
    if (!initWithTitle(std::move(name)))
        return false;
    person_ = std::move(person);
    setRightNavButton("Send", UIBarButtonItemStyle::Done);
    navigationItem()->setBackBarButtonItem(
        UIMakeBarButtonItem("Back", UIBarButtonItemStyle::Plain));
    loadDefaults();
    return true;
}

void ChoosePropertiesViewController::loadDefaults() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    includeWorkDetails_ = boolForKey(*defaults, kIncludeWorkDetailsKey, true);
    includeHomeDetails_ = boolForKey(*defaults, kIncludeHomeDetailsKey, true);
    includeOtherDetails_ = boolForKey(*defaults, kIncludeOtherDetailsKey, true);
    includePrivateDetails_ = boolForKey(*defaults, kIncludePrivateDetailsKey, false);
    includeImage_ = boolForKey(*defaults, kIncludeImageKey, true);
    includeNotes_ = boolForKey(*defaults, kIncludeNotesKey, false);
}

// ---- Detail filter ----

bool ChoosePropertiesViewController::writeValue(const ABRecordRef& target, ABPropertyID property,
                                                const Value& value, CFErrorRef* error) {
    return ABRecordSetValue(target, property, value, error);
}

bool ChoosePropertiesViewController::writeImage(const ABRecordRef& target, const NSData& image,
                                                CFErrorRef* error) {
    return ABPersonSetImageData(target, image, error);
}

bool ChoosePropertiesViewController::copyProperty(ABPropertyID property, const ABRecordRef& from,
                                                  const ABRecordRef& to) {
    const Value value = ABRecordCopyValue(from, property);
    if (value.isNull())
        return true;
    CFErrorRef error;
    if (!writeValue(to, property, value, &error)) {
        handleError(error, property);
        return false;
    }
    return true;
}

bool ChoosePropertiesViewController::copyMultiProperty(ABPropertyID property,
                                                       const ABRecordRef& from,
                                                       const ABRecordRef& to) {
    const Value value = ABRecordCopyValue(from, property);
    const ABMultiValueRef source = value.asMultiValue();
    if (!source)
        return true;
    ABMutableMultiValueRef kept = ABMultiValueCreateMutable(ABMultiValueGetPropertyType(source));
    const CFIndex count = ABMultiValueGetCount(source);
    for (CFIndex i = 0; i < count; ++i) {
        const ABLabel label = ABMultiValueCopyLabelAtIndex(source, i);
        const Value entry = ABMultiValueCopyValueAtIndex(source, i);
        // Each flag is read as its test comes up; a flip on the main thread meanwhile is seen
        // from then on.
        if (!includeWorkDetails_ && ABWorkLabel(label))
            continue;
        if (!includeHomeDetails_ && ABHomeLabel(label))
            continue;
        if (!includePrivateDetails_ && ABPrivateLabel(label))
            continue;
        if (!includeOtherDetails_ && ABOtherLabel(label))
            continue;
        std::optional<std::string_view> labelText;
        if (label)
            labelText = *label;
        ABMultiValueAddValueAndLabel(kept, entry, labelText, nullptr);
    }
    // An empty list is never written: the property stays absent.
    if (ABMultiValueGetCount(kept) == 0)
        return true;
    CFErrorRef error;
    if (!writeValue(to, property, Value(ABMultiValueRef(kept)), &error)) {
        handleError(error, property);
        return false;
    }
    return true;
}

bool ChoosePropertiesViewController::copyImageFrom(const ABRecordRef& from, const ABRecordRef& to) {
    const std::optional<NSData> image = ABPersonCopyImageData(from);
    if (!image)
        return true;
    CFErrorRef error;
    if (!writeImage(to, *image, &error)) {
        handleError(error);
        return false;
    }
    return true;
}

ABRecordRef ChoosePropertiesViewController::createFilteredPerson() {
    enum class Copy { Property, MultiProperty, Image };
    struct Step {
        Copy copy;
        ABPropertyID property;
        // The flag the step depends on; none for a step that always runs.
        std::atomic<bool> ChoosePropertiesViewController::*flag;
    };
    using Self = ChoosePropertiesViewController;
    static const Step kSteps[] = {
        {Copy::Property, kABPersonKindProperty, nullptr},
        {Copy::Property, kABPersonFirstNameProperty, nullptr},
        {Copy::Property, kABPersonLastNameProperty, nullptr},
        {Copy::Property, kABPersonMiddleNameProperty, nullptr},
        {Copy::Property, kABPersonPrefixProperty, nullptr},
        {Copy::Property, kABPersonSuffixProperty, nullptr},
        {Copy::Property, kABPersonFirstNamePhoneticProperty, nullptr},
        {Copy::Property, kABPersonLastNamePhoneticProperty, nullptr},
        {Copy::Property, kABPersonMiddleNamePhoneticProperty, nullptr},
        {Copy::Property, kABPersonOrganizationProperty, &Self::includeWorkDetails_},
        {Copy::Property, kABPersonJobTitleProperty, &Self::includeWorkDetails_},
        {Copy::Property, kABPersonDepartmentProperty, &Self::includeWorkDetails_},
        {Copy::MultiProperty, kABPersonEmailProperty, nullptr},
        {Copy::MultiProperty, kABPersonPhoneProperty, nullptr},
        {Copy::MultiProperty, kABPersonAddressProperty, nullptr},
        {Copy::MultiProperty, kABPersonRelatedNamesProperty, nullptr},
        {Copy::MultiProperty, kABPersonURLProperty, nullptr},
        {Copy::MultiProperty, kABPersonInstantMessageProperty, nullptr},
        {Copy::MultiProperty, kABPersonDateProperty, nullptr},
        {Copy::Image, kABPropertyInvalidID, &Self::includeImage_},
        {Copy::Property, kABPersonNoteProperty, &Self::includeNotes_},
        {Copy::Property, kABPersonBirthdayProperty, &Self::includePrivateDetails_},
        {Copy::Property, kABPersonNicknameProperty, &Self::includePrivateDetails_},
    };

    ABRecordRef copy = ABPersonCreate();
    for (const Step& step : kSteps) {
        if (step.flag && !(this->*step.flag).load())
            continue;
        bool copied = true;
        switch (step.copy) {
            case Copy::Property:
                copied = copyProperty(step.property, person_, copy);
                break;
            case Copy::MultiProperty:
                copied = copyMultiProperty(step.property, person_, copy);
                break;
            case Copy::Image:
                copied = copyImageFrom(person_, copy);
                break;
        }
        // The failing step has shown its alert; the rest is skipped.
        if (!copied)
            return nullptr;
    }
    return copy;
}

void ChoosePropertiesViewController::saveDefaults() {
    (void)saveDefaults(nullptr);  // the settings store has logged a refusal
}

bool ChoosePropertiesViewController::saveDefaults(CFErrorRef* error) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    // A group the contact lacks had its switch disabled: its stored value stays as it was.
    const std::pair<bool (*)(const ABRecordRef&), std::pair<bool, std::string_view>> flags[] = {
        {ABHasWorkProperties, {includeWorkDetails_, kIncludeWorkDetailsKey}},
        {ABHasHomeProperties, {includeHomeDetails_, kIncludeHomeDetailsKey}},
        {ABHasOtherProperties, {includeOtherDetails_, kIncludeOtherDetailsKey}},
        {ABHasPrivateProperties, {includePrivateDetails_, kIncludePrivateDetailsKey}},
        {ABHasImage, {includeImage_, kIncludeImageKey}},
        {ABHasNotes, {includeNotes_, kIncludeNotesKey}},
    };
    for (const auto& [has, flag] : flags) {
        if (has(person_) && !defaults->setBool(flag.first, flag.second, error))
            return false;
    }
    // One atomic read-add-store: two sends at once both count.
    return defaults->incrementIntegerForKey(kSentCountKey, error);
}

// ---- Sending ----

void ChoosePropertiesViewController::doSend() {
    ABRecordRef copy = createFilteredPerson();
    if (!copy)
        return;
    auto writer = alloc<ABPersonSerializer>();
    if (!writer->initWithPerson(copy))
        return;
    const std::optional<std::string> payload = writer->serialized();
    if (!payload) {
        // An import link without its contact would look fine and import nothing.
        NSLog("doSend: the contact payload could not be written; no email was made");
        showError("I couldn't write the contact details for the email.");
        return;
    }
    const std::string vcard =
        stringByAddingPercentEscapesUsingEncoding(writer->vcard(), NSUTF8StringEncoding);
    const std::string importLink = importLinkWithPayload(*payload);
    const std::string vcardLink = vcardServiceAddress() + "?" + vcard;

    const std::string& model = UIDevice::currentDevice()->model();
    const std::optional<std::string> name = writer->name();
    const std::string subject = name ? "Contact details for " + *name + " from my " + model
                                     : "Contact details from my " + model;

    std::string body;
    body += kBodyBeforeImportLink;
    body += importLink;
    body += kBodyBeforeStorePage;
    body += storePageAddress();
    body += kBodyBeforeVcardLink;
    body += vcardLink;
    body += kBodyBeforeSummary;
    body += writer->description();

    NSLog(importLink);

    const std::string urlText = "mailto:?subject=" + urlencode(subject, NSUTF8StringEncoding) +
                                "&body=" + urlencode(body, NSUTF8StringEncoding);
    std::shared_ptr<NSURL> url = NSURL::URLWithString(urlText);
    if (!url) {
        // Escaped text is always a URL; only its sheer size could make the platform refuse it.
        NSLog("doSend: the mail URL of " + std::to_string(urlText.size()) +
              " bytes is not a URL the platform takes");
        showError(kOpenFailedMessage);
        return;
    }
    performSelectorOnMainThread(self<ChoosePropertiesViewController>(),
                                &ChoosePropertiesViewController::openMailURL, std::move(url),
                                false);
}

void ChoosePropertiesViewController::openMailURL(const std::shared_ptr<NSURL>& url) {
    if (UIApplication::sharedApplication()->openURL(url))
        return;
    // The opener in use has already logged why it refused (a URL too long for it, say).
    const size_t length = url ? url->absoluteString().size() : 0;
    NSLog("openURL: no application took the mail URL (" + std::to_string(length) + " bytes)");
    showError(kOpenFailedMessage);
}

void ChoosePropertiesViewController::doSendFromThread() {
    NSAutoreleasePool pool;
    doSend();
}

void ChoosePropertiesViewController::send() {
    NSAutoreleasePool pool;
    saveDefaults();
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (defaults->boolForKey(kWarnedSendKey)) {
        doSend();
        return;
    }
    // Stored before anything shows: should the application end before "OK", the warning does not
    // come again.
    defaults->setBool(true, kWarnedSendKey);
    auto alert = alloc<UIAlertView>();
    if (!alert->initWithTitle(std::string(kWarningTitle), std::string(kWarningMessage),
                              self<ChoosePropertiesViewController>(), std::nullopt)) {
        return;
    }
    alert->addButtonWithTitle(localizedOK());
    alert->setTag(kWarningAlertTag);
    // The hand-over keeps the alert until it shows, the application while it is on the screen.
    performSelectorOnMainThread(std::move(alert), &UIAlertView::show, false);
}

void ChoosePropertiesViewController::alertViewClickedButtonAtIndex(
    const std::shared_ptr<UIAlertView>& alertView, NSInteger buttonIndex) {
    if (!alertView || alertView->tag() != kWarningAlertTag)
        return;
    alertView->dismissWithClickedButtonIndex(buttonIndex, true);
    // The warning has one button: closing it always sends.
    NSThread::detachNewThreadSelector(&ChoosePropertiesViewController::doSendFromThread,
                                      self<ChoosePropertiesViewController>());
}

// ---- The screen ----

void ChoosePropertiesViewController::showPreview() {
    NSAutoreleasePool pool;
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
    cell->setEnabled(enabled);
    cell->addTarget(self<ChoosePropertiesViewController>(),
                    &ChoosePropertiesViewController::switchAction, UIControlEventValueChanged);
    return cell;
}

void ChoosePropertiesViewController::reloadData() {
    clear();
    addSection(std::string("Choose extras to include..."));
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
}

void ChoosePropertiesViewController::tableCellSelected(const std::shared_ptr<UITableViewCell>& cell,
                                                       NSUInteger /*row*/) {
    if (!cell || cell->tag() != kPreviewTag)
        return;
    NSThread::detachNewThreadSelector(&ChoosePropertiesViewController::showPreview,
                                      self<ChoosePropertiesViewController>());
}

void ChoosePropertiesViewController::doRightNavButton() {
    NSThread::detachNewThreadSelector(&ChoosePropertiesViewController::send,
                                      self<ChoosePropertiesViewController>());
}
