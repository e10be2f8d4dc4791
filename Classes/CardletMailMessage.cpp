#include "Classes/CardletMailMessage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Classes/ABPersonSerializer.h"
#include "Classes/CardletSettings.h"
#include "Classes/ImportLink.h"
#include "Classes/NSString-Extensions.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageScaling.h"

namespace {

// JPEG quality of a picture made smaller: a face stays recognisable at a few dozen KB.
constexpr int kShrinkQuality = 80;
// Tries before giving up; each aims lower than the last.
constexpr int kMaxShrinkTries = 12;
// A picture that takes this share of the room left is kept rather than tried larger.
constexpr double kGoodEnough = 0.7;
// Below this a picture shows nothing worth sending.
constexpr int kMinSide = 16;

std::string byteSize(size_t bytes) {
    char text[32];
    if (bytes >= 1000 * 1000)
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    else
        std::snprintf(text, sizeof text, "%zu KB", (bytes + 999) / 1000);
    return text;
}

std::optional<std::pair<int, int>> pixelSize(const NSData& image) {
    auto size = UIImage::pixelSizeOfImageData(image);
    if (!size)
        return std::nullopt;
    return std::pair{static_cast<int>(size->width), static_cast<int>(size->height)};
}

}  // namespace

CardletMailOptions CardletMailOptions::current() {
    CardletMailOptions options;
    options.deviceModel = UIDevice::currentDevice()->model();
    options.vcardServiceAddress = ::vcardServiceAddress();
    options.storePageAddress = ::storePageAddress();
    return options;
}

std::string CardletPictureShrinkingDescription(const CardletPictureShrinking& s) {
    return "The picture was made smaller so that the email fits: " +
           std::to_string(s.originalWidth) + " x " + std::to_string(s.originalHeight) +
           " pixels (" + byteSize(s.originalBytes) + ") became " + std::to_string(s.sentWidth) +
           " x " + std::to_string(s.sentHeight) + " (" + byteSize(s.sentBytes) + ").";
}

bool CardletComposeMailFromCopy(const ABRecordRef& copy, const CardletMailOptions& options,
                                CardletMailMessage& message) {
    auto writer = alloc<ABPersonSerializer>();
    if (!writer->initWithPerson(copy))
        return false;
    const std::optional<std::string> payload = writer->serialized();
    if (!payload)
        return false;
    message.filteredCopy = copy;
    message.importLink = importLinkWithPayload(*payload);
    // Escaped once here and once more with the whole body: the message carries it escaped once.
    message.vcardLink =
        options.vcardServiceAddress + "?" +
        stringByAddingPercentEscapesUsingEncoding(writer->vcard(), NSUTF8StringEncoding);
    const std::optional<std::string> name = writer->name();
    message.subject = name ? "Contact details for " + *name + " from my " + options.deviceModel
                           : "Contact details from my " + options.deviceModel;
    std::string& body = message.body;
    body.clear();
    body += kMailBodyBeforeImportLink;
    body += message.importLink;
    body += kMailBodyBeforeStorePage;
    body += options.storePageAddress;
    body += kMailBodyBeforeVcardLink;
    body += message.vcardLink;
    body += kMailBodyBeforeSummary;
    body += writer->description();
    message.url = "mailto:?subject=" + urlencode(message.subject, NSUTF8StringEncoding) +
                  "&body=" + urlencode(body, NSUTF8StringEncoding);
    return true;
}

namespace {

// Sends the picture smaller until the URL fits. The URL without any picture gives the room
// there is; the first size is guessed from how many URL bytes each picture byte took, and each
// try that still does not fit aims lower by what it missed by.
CardletMailStatus shrinkToFit(const ABRecordRef& copy, const CardletMailOptions& options,
                              CardletMailMessage& message) {
    const std::optional<NSData> original = ABPersonCopyImageData(copy);
    if (!original)
        return CardletMailStatus::TooLong;
    const auto size = pixelSize(*original);
    CFErrorRef error;
    if (!size || !ABPersonRemoveImageData(copy, &error))
        return CardletMailStatus::TooLong;
    CardletMailMessage bare;
    if (!CardletComposeMailFromCopy(copy, options, bare) ||
        bare.url.size() >= options.maxURLBytes) {
        (void)ABPersonSetImageData(copy, *original, &error);
        return CardletMailStatus::TooLong;
    }
    const double room = static_cast<double>(options.maxURLBytes - bare.url.size());
    const double urlBytesPerPictureByte =
        static_cast<double>(message.url.size() - bare.url.size()) /
        static_cast<double>(original->length());
    const int longer = std::max(size->first, size->second);
    // Pictures of the same content take bytes roughly in proportion to their pixels.
    double side =
        longer *
        std::sqrt(room / (urlBytesPerPictureByte * static_cast<double>(original->length())));
    side = std::min(side, static_cast<double>(longer));
    auto scaler = UIImageScalerInUse();
    std::optional<CardletMailMessage> best;
    std::optional<NSData> bestPicture;
    // The largest side known to fit and the smallest known not to.
    double fits = 0;
    double tooLarge = std::numeric_limits<double>::infinity();
    for (int attempt = 0; attempt < kMaxShrinkTries && side >= kMinSide; ++attempt) {
        const std::optional<NSData> smaller =
            scaler->scaledJPEG(*original, static_cast<int>(side), kShrinkQuality);
        if (!smaller || !ABPersonSetImageData(copy, *smaller, &error))
            break;
        CardletMailMessage tried;
        if (!CardletComposeMailFromCopy(copy, options, tried))
            break;
        const double took = static_cast<double>(tried.url.size() - bare.url.size());
        // Bytes grow with pixels, the square of the side.
        double next = side * 0.97 * std::sqrt(room / took);
        if (tried.url.size() <= options.maxURLBytes) {
            const auto sent = pixelSize(*smaller);
            CardletPictureShrinking shrinking;
            shrinking.originalBytes = original->length();
            shrinking.sentBytes = smaller->length();
            shrinking.originalWidth = size->first;
            shrinking.originalHeight = size->second;
            shrinking.sentWidth = sent ? sent->first : 0;
            shrinking.sentHeight = sent ? sent->second : 0;
            tried.shrunk = shrinking;
            best = std::move(tried);
            bestPicture = smaller;
            fits = side;
            // A picture well under the room left is worse than it needs to be: try larger.
            if (took >= kGoodEnough * room || static_cast<int>(side) >= longer)
                break;
            next = std::min(next, static_cast<double>(longer));
        } else {
            tooLarge = side;
            next = std::min(next, side * 0.9);
        }
        if (fits > 0 && tooLarge / fits < 1.05)
            break;
        // Between what fitted and what did not, where the guess overshoots either.
        if (fits > 0 && (next <= fits || next >= tooLarge))
            next = std::sqrt(fits * std::min(tooLarge, static_cast<double>(longer)));
        side = next;
    }
    if (best) {
        // The copy holds the picture of the last try; the message says what was sent.
        (void)ABPersonSetImageData(copy, *bestPicture, &error);
        message = std::move(*best);
        return CardletMailStatus::Composed;
    }
    // The message stays as first composed, with the picture as it was.
    (void)ABPersonSetImageData(copy, *original, &error);
    return CardletMailStatus::TooLong;
}

}  // namespace

CardletMailComposition CardletComposeMail(const ABRecordRef& person, const ABIncludeFlags& flags,
                                          ABFilteredCopyWrites& writes,
                                          const CardletMailOptions& options) {
    CardletMailComposition result;
    ABRecordRef copy = ABCreateFilteredPerson(person, flags, writes, &result.failure);
    if (!copy) {
        result.status = CardletMailStatus::CopyRefused;
        return result;
    }
    if (!CardletComposeMailFromCopy(copy, options, result.message)) {
        // An import link without its contact would look fine and import nothing.
        NSLog("the contact payload could not be written; no email was made");
        result.status = CardletMailStatus::PayloadUnwritable;
        return result;
    }
    if (result.message.url.size() > options.maxURLBytes)
        result.status = shrinkToFit(copy, options, result.message);
    if (result.status == CardletMailStatus::Composed)
        NSLog(result.message.importLink);
    else
        NSLog("the mail URL is " + std::to_string(result.message.url.size()) +
              " bytes long, more than one program argument may hold (" +
              std::to_string(options.maxURLBytes) + "), even with any picture made smaller");
    return result;
}

std::string CardletMailHandOverMessage(UIMailHandOverStatus status) {
    switch (status) {
        case UIMailHandOverStatus::HandedOver:
        case UIMailHandOverStatus::Cancelled:
            return "";
        case UIMailHandOverStatus::NoMailApplication:
            return std::string(kMailNoApplicationMessage);
        case UIMailHandOverStatus::CouldNotStart:
            return std::string(kMailCouldNotStartMessage);
        case UIMailHandOverStatus::TooLong:
            return std::string(kMailTooLongMessage);
    }
    return std::string(kMailCouldNotStartMessage);
}
