// cardlet send CONTACT [--include GROUPS] [--exclude GROUPS] [--print | --qr | --qr-png FILE]:
// the email of one contact, composed by the same plain function as the choose-details screen,
// without a window. It starts from the stored include flags; the options change them; a send
// stores them and counts as a tap on "Send" does, and hands the email to the desktop portal where
// one answers, else to xdg-email. The one-time
// warning belongs to the window and is neither shown nor marked here. --qr and --qr-png give the
// QR code of the contact's vCard instead, and are no send: nothing is stored or counted.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AddressBook/ABAddressBook.h"
#include "Classes/ABPersonFilter.h"
#include "Classes/CardletMailMessage.h"
#include "Classes/CardletQRCode.h"
#include "Classes/CardletSettings.h"
#include "Classes/CardletVCardSaving.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIMailHandOver.h"
#include "cli/CommandArguments.h"
#include "cli/Commands.h"
#include "cli/ContactArgument.h"
#include "cli/PrintableText.h"

namespace {

constexpr const char* kUsage =
    "usage: cardlet send CONTACT [--include GROUPS] [--exclude GROUPS]\n"
    "                            [--print | --qr | --qr-png FILE]\n"
    "  CONTACT        an ID, a contact's exact name, or one in any letter case\n"
    "  GROUPS         comma-separated: work, home, private, other, image, notes\n"
    "  --print        print the mailto: URL instead of handing it to the mail application\n"
    "  --qr           draw a QR code of the contact's vCard (no picture) in the terminal\n"
    "  --qr-png FILE  write that QR code as a PNG file\n";

struct Group {
    std::string_view name;
    bool ABIncludeFlags::*flag;
};
constexpr Group kGroups[] = {
    {"work", &ABIncludeFlags::workDetails},
    {"home", &ABIncludeFlags::homeDetails},
    {"private", &ABIncludeFlags::privateDetails},
    {"other", &ABIncludeFlags::otherDetails},
    {"image", &ABIncludeFlags::image},
    {"notes", &ABIncludeFlags::notes},
};

struct FlagChange {
    bool ABIncludeFlags::*flag;
    bool on;
};

enum class SendOutput { HandOver, Print, QRTerminal, QRFile };

struct SendOptions {
    std::string contact;
    std::vector<FlagChange> changes;  // in the order given
    SendOutput output = SendOutput::HandOver;
    std::string qrFile;
};

// A message may quote the contact or the command line; escaping twice changes nothing.
void fail(const std::string& message) {
    std::fprintf(stderr, "cardlet send: %s\n", printableText(message, SIZE_MAX).c_str());
}

// Appends one change per group of the list; false (with the message shown) for a bad group.
bool addGroups(std::string_view list, bool on, std::vector<FlagChange>& changes) {
    size_t start = 0;
    while (true) {
        const size_t comma = list.find(',', start);
        const std::string_view name = list.substr(start, comma - start);
        const Group* group = nullptr;
        for (const Group& g : kGroups) {
            if (g.name == name)
                group = &g;
        }
        if (!group) {
            fail("unknown group \"" + printableText(name) +
                 "\" (work, home, private, other, image, notes)");
            return false;
        }
        changes.push_back({group->flag, on});
        if (comma == std::string_view::npos)
            return true;
        start = comma + 1;
    }
}

// The options, or the exit status when they are refused.
std::optional<int> parse(const std::vector<std::string>& args, SendOptions& options) {
    std::optional<std::string> contact;
    bool onlyOperands = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!onlyOperands && (arg == "--include" || arg == "--exclude")) {
            if (i + 1 >= args.size()) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            if (!addGroups(args[++i], arg == "--include", options.changes))
                return 1;
        } else if (!onlyOperands && (arg == "--print" || arg == "--qr" || arg == "--qr-png")) {
            if (options.output != SendOutput::HandOver) {
                fail("--print, --qr and --qr-png go one at a time");
                return 2;
            }
            if (arg == "--qr-png") {
                if (i + 1 >= args.size() || args[i + 1].empty()) {
                    std::fputs(kUsage, stderr);
                    return 2;
                }
                options.qrFile = args[++i];
                if (options.qrFile.size() > kMaxPathLength) {
                    fail("the file name is too long");
                    return 2;
                }
            }
            options.output = arg == "--print" ? SendOutput::Print
                             : arg == "--qr"  ? SendOutput::QRTerminal
                                              : SendOutput::QRFile;
        } else if (!onlyOperands && arg == "--") {
            onlyOperands = true;
        } else if (!onlyOperands && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "cardlet send: unknown option %s\n", printableText(arg).c_str());
            std::fputs(kUsage, stderr);
            return 2;
        } else if (contact) {
            std::fprintf(stderr, "cardlet send: one contact at a time (%s?)\n",
                         printableText(arg).c_str());
            return 2;
        } else {
            contact = arg;
        }
    }
    if (!contact || contact->empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    options.contact = std::move(*contact);
    return std::nullopt;
}

// The one contact the argument names; nothing (with the message shown) when it names none or
// several.
ABRecordRef findContact(const ABAddressBookRef& book, const std::string& contact) {
    const std::vector<ABRecordRef> found = contactsForArgument(book, contact, "send");
    return found.empty() ? nullptr : found.front();
}

// The words of a refused write into the filtered copy, as the window's alert has them.
std::string failureText(const ABFilterFailure& failure) {
    const std::string description = CFErrorCopyDescription(failure.error);
    if (failure.property)
        return "I couldn't access one of the contact's properties (" + description + ")";
    return description;
}

bool writeOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        fail("could not write the output");
        return false;
    }
    return true;
}

int runQRCode(const ABRecordRef& person, const ABIncludeFlags& flags, const SendOptions& options) {
    ABFilteredCopyWrites writes;
    ABFilterFailure failure;
    const std::optional<std::string> card = CardletVCardForQRCode(person, flags, writes, &failure);
    if (!card) {
        fail(failureText(failure));
        return 1;
    }
    const std::optional<CardletQRCode> code = CardletQRCodeForText(*card);
    if (!code) {
        fail("the contact has too many details for a QR code; leave some out with --exclude");
        return 1;
    }
    if (options.output == SendOutput::QRTerminal)
        return writeOut(CardletQRCodeTerminalText(*code)) ? 0 : 1;
    constexpr int kModulePixels = 8;
    const std::vector<uint8_t> png = CardletQRCodePNG(*code, kModulePixels);
    std::string error;
    if (png.empty() ||
        !CardletWriteFileAtomically(
            options.qrFile, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
            &error)) {
        fail("could not write " + printableText(options.qrFile) + ": " + error);
        return 1;
    }
    return 0;
}

}  // namespace

int runSendCommand(const std::vector<std::string>& args) {
    SendOptions options;
    if (auto refused = parse(args, options))
        return *refused;

    CFErrorRef error;
    ABAddressBookRef book = ABAddressBookCreate(&error);
    if (!book) {
        fail(CFErrorCopyDescription(error));
        return 1;
    }
    ABRecordRef person = findContact(book, options.contact);
    if (!person)
        return 1;

    auto defaults = NSUserDefaults::standardUserDefaults();
    ABIncludeFlags flags = ABLoadIncludeFlags(*defaults);
    for (const FlagChange& change : options.changes)
        flags.*change.flag = change.on;
    if (options.output == SendOutput::QRTerminal || options.output == SendOutput::QRFile)
        return runQRCode(person, flags, options);

    // Stored and counted before anything is composed, as a tap on "Send" does.
    // A settings write that fails is told and fails the command, after the send itself.
    CFErrorRef settingsError;
    const bool settingsSaved = ABSaveIncludeFlags(*defaults, person, flags, &settingsError);
    ABFilteredCopyWrites writes;
    const CardletMailComposition composition =
        CardletComposeMail(person, flags, writes, CardletMailOptions::current());
    switch (composition.status) {
        case CardletMailStatus::CopyRefused:
            fail(failureText(composition.failure));
            return 1;
        case CardletMailStatus::PayloadUnwritable:
            fail("I couldn't write the contact details for the email.");
            return 1;
        case CardletMailStatus::TooLong:
            fail(std::string(kMailTooLongMessage));
            return 1;
        case CardletMailStatus::Composed:
            break;
    }
    if (settingIsDefault(*cardletSettingForKey(kVcardServiceAddressKey))) {
        std::fprintf(stderr, "cardlet send: %s (cardlet set-option %.*s URL)\n",
                     std::string(kPlaceholderServiceNotice).c_str(),
                     static_cast<int>(kVcardServiceAddressKey.size()),
                     kVcardServiceAddressKey.data());
    }
    if (composition.message.shrunk) {
        std::fprintf(stderr, "cardlet send: %s\n",
                     CardletPictureShrinkingDescription(*composition.message.shrunk).c_str());
    }
    // The settings' failure is told after the send itself, which went on without them.
    const auto settingsStatus = [&](int status) {
        if (settingsSaved)
            return status;
        fail(CFErrorCopyDescription(settingsError));
        return 1;
    };
    if (options.output == SendOutput::Print)
        return settingsStatus(
            writeOut(printableText(composition.message.url, SIZE_MAX) + "\n") ? 0 : 1);

    auto url = NSURL::URLWithString(composition.message.url);
    const UIMailHandOverOutcome outcome =
        url ? UIDesktopMailHandOver().handOverMail(*url)
            : UIMailHandOverOutcome{UIMailHandOverStatus::CouldNotStart, "not a URL"};
    if (outcome.status == UIMailHandOverStatus::HandedOver)
        return settingsStatus(0);
    if (outcome.status == UIMailHandOverStatus::Cancelled) {
        fail("the email was not sent: the chooser was closed");
        return settingsStatus(1);
    }
    NSLog("the email was not handed over: " + outcome.detail);
    fail(CardletMailHandOverMessage(outcome.status));
    return settingsStatus(1);
}
