#pragma once
// The email that offers a contact: the filtered copy, its import link, its vCard service link,
// the subject, the plain-text body and the "mailto:" URL that carries them, composed by one plain
// function that the choose-details screen and `cardlet send` both call.
//
// A "mailto:" body is plain text (RFC 6068), so each link stands bare on a line of its own, where
// mail programs make it clickable. The URL must fit in one program argument, since the desktop
// hands it to the mail program as one: when the picture makes it too long, the picture is sent
// smaller (scaled and written again as a JPEG) until it fits, so the import link still carries one.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "AddressBook/ABRecord.h"
#include "Classes/ABPersonFilter.h"
#include "UIKit/UIMailHandOver.h"

// The body around its three placeholders (import link, vCard link, summary), with the store page
// address, which is no placeholder, between the first two.
inline constexpr std::string_view kMailBodyBeforeImportLink =
    "Cardlet users:\nImport the contact details with Cardlet:\n";
inline constexpr std::string_view kMailBodyBeforeStorePage =
    "\nIf you don't have Cardlet, you can get it here:\n";
inline constexpr std::string_view kMailBodyBeforeVcardLink =
    "\n\nOther users:\nDownload the contact details as a vCard (.vcf):\n";
inline constexpr std::string_view kMailBodyBeforeSummary =
    "\nThe vCard can be imported into your address book. This link  is to the Cardlet vCard web "
    "service, and uses SSL encryption for your security. No personal details are stored.\n\n\n"
    "CONTACT DETAILS\n";

// What goes into every message besides the contact.
struct CardletMailOptions {
    std::string deviceModel;
    std::string vcardServiceAddress;
    std::string storePageAddress;
    size_t maxURLBytes = UIXdgEmailHandOver::kMaxURLBytes;
    // The settings in force and this device's model.
    static CardletMailOptions current();
};

// How the picture was made smaller to fit.
struct CardletPictureShrinking {
    size_t originalBytes = 0;
    size_t sentBytes = 0;
    int originalWidth = 0, originalHeight = 0;
    int sentWidth = 0, sentHeight = 0;
};
// "The picture was made smaller so that the email fits: 4000 x 3000 pixels (2.1 MB) became
// 480 x 360 (41 KB)."
std::string CardletPictureShrinkingDescription(const CardletPictureShrinking& shrinking);

struct CardletMailMessage {
    ABRecordRef filteredCopy;  // as sent: with the smaller picture when it was made smaller
    std::string subject;
    std::string body;
    std::string importLink;
    std::string vcardLink;
    std::string url;  // "mailto:?subject=...&body=..."
    std::optional<CardletPictureShrinking> shrunk;
};

enum class CardletMailStatus {
    Composed,
    CopyRefused,        // the filtered copy could not be made; failure says why
    PayloadUnwritable,  // the contact payload could not be written
    TooLong,            // longer than maxURLBytes even with the picture made smaller or
                        // without one; message holds it as composed, for the other ways
};

struct CardletMailComposition {
    CardletMailStatus status = CardletMailStatus::Composed;
    CardletMailMessage message;
    ABFilterFailure failure;
};

// The whole composition. Any thread. The import link of a composed message goes to the log.
CardletMailComposition CardletComposeMail(const ABRecordRef& person, const ABIncludeFlags& flags,
                                          ABFilteredCopyWrites& writes,
                                          const CardletMailOptions& options);

// The message of a copy as it is: no filter, no shrinking. False when the payload cannot be
// written.
[[nodiscard]] bool CardletComposeMailFromCopy(const ABRecordRef& copy,
                                              const CardletMailOptions& options,
                                              CardletMailMessage& message);

inline constexpr std::string_view kMailNoApplicationMessage =
    "No mail application is set up on this computer, so the email could not be handed over. Set "
    "one up, or pass the contact on another way: copy the message, save a vCard file or show a "
    "QR code.";
inline constexpr std::string_view kMailCouldNotStartMessage =
    "The mail application could not be started, so the email was not handed over. Try again, or "
    "pass the contact on another way: copy the message, save a vCard file or show a QR code.";
inline constexpr std::string_view kMailTooLongMessage =
    "The email is too long to hand to a mail application, even with the picture made smaller. "
    "Leave out some details and try again, or pass the contact on another way: copy the message, "
    "save a vCard file or show a QR code.";
// Said at the first send while the vCard service address is still the compiled-in placeholder.
inline constexpr std::string_view kPlaceholderServiceNotice =
    "The vCard link in the email will not work until a vCard service address is set in Settings.";

// The words the user sees when the hand-over did not succeed; empty for HandedOver and for
// Cancelled (the user's own choice).
std::string CardletMailHandOverMessage(UIMailHandOverStatus status);
