// cardlet send CONTACT [--include GROUPS] [--exclude GROUPS] [--print]: the email of one contact,
// composed by the choose-details screen itself, run without a window. The screen starts from the
// stored include flags; the options change them; the send stores them and counts as a tap on
// "Send" does. The one-time warning belongs to the window and is neither shown nor marked here.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AddressBook/ABAddressBook.h"
#include "Classes/ChoosePropertiesViewController.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIXdgOpenURLOpener.h"
#include "cli/CommandArguments.h"
#include "cli/Commands.h"
#include "cli/PrintableText.h"

namespace {

constexpr const char* kUsage =
    "usage: cardlet send CONTACT [--include GROUPS] [--exclude GROUPS] [--print]\n"
    "  CONTACT  an ID from cardlet contacts, or a contact's exact name\n"
    "  GROUPS   comma-separated: work, home, private, other, image, notes\n";

// Longer than any name worth looking for.
constexpr size_t kMaxContactLength = 64 * 1024;

struct Group {
    std::string_view name;
    NSInteger tag;
};
constexpr Group kGroups[] = {
    {"work", ChoosePropertiesViewController::kWorkDetailsTag},
    {"home", ChoosePropertiesViewController::kHomeDetailsTag},
    {"private", ChoosePropertiesViewController::kPrivateDetailsTag},
    {"other", ChoosePropertiesViewController::kOtherDetailsTag},
    {"image", ChoosePropertiesViewController::kImageTag},
    {"notes", ChoosePropertiesViewController::kNotesTag},
};

struct FlagChange {
    NSInteger tag;
    bool on;
};

struct SendOptions {
    std::string contact;
    std::vector<FlagChange> changes;  // in the order given
    bool print = false;
};

void fail(const std::string& message) {
    std::fprintf(stderr, "cardlet send: %s\n", message.c_str());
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
        changes.push_back({group->tag, on});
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
        } else if (!onlyOperands && arg == "--print") {
            options.print = true;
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
    if (contact->size() > kMaxContactLength) {
        fail("the contact's name is too long");
        return 1;
    }
    options.contact = std::move(*contact);
    return std::nullopt;
}

// The contact with that ID, else the only one with exactly that composite name; nothing (with
// the message shown) when there is none or several.
ABRecordRef findContact(const ABAddressBookRef& book, const std::string& contact) {
    if (auto id = contactRecordID(contact)) {
        if (ABRecordRef person = ABAddressBookGetPersonWithRecordID(book, *id))
            return person;
    }
    CFErrorRef error;
    const std::vector<ABRecordRef> named =
        ABAddressBookCopyPeopleWithCompositeName(book, contact, &error);
    if (error) {
        fail(CFErrorCopyDescription(error));
        return nullptr;
    }
    const size_t matches = named.size();
    if (matches == 0) {
        fail("no contact has the ID or name \"" + printableText(contact) + "\"");
        return nullptr;
    }
    if (matches > 1) {
        fail(std::to_string(matches) + " contacts are named \"" + printableText(contact) +
             "\"; give the ID of one (see cardlet contacts)");
        return nullptr;
    }
    return named.front();
}

// Keeps the URL instead of opening it.
class KeepingURLOpener : public UIURLOpener {
  public:
    bool openURL(const NSURL& url) override {
        kept = url.absoluteString();
        return true;
    }
    std::optional<std::string> kept;
};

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

    auto screen = alloc<ChoosePropertiesViewController>();
    if (!screen->initWithPerson(person)) {
        fail("the contact could not be shown");
        return 1;
    }
    for (const FlagChange& change : options.changes)
        (void)screen->setFlagForTag(change.tag, change.on);

    auto keeper = std::make_shared<KeepingURLOpener>();
    std::shared_ptr<UIURLOpener> opener = keeper;
    if (!options.print)
        opener = std::make_shared<UIXdgOpenURLOpener>();
    UIApplication::setURLOpener(opener);

    // The screen's own send path on a worker, as "Send" runs it, less the warning; the main
    // thread (this one) then runs the hand-overs: openURL: and any alert.
    NSThread::detach([screen] {
        NSAutoreleasePool pool;
        screen->saveDefaults();
        screen->doSend();
    });
    screen.reset();
    const bool idle = NSRunLoop::mainRunLoop().runUntilWorkersDone(std::chrono::minutes(10));
    UIApplication::setURLOpener(nullptr);
    if (!idle) {
        fail("the email was not composed in time");
        return 1;
    }

    // What the window would have shown in an alert.
    auto app = UIApplication::sharedApplication();
    bool failed = false;
    for (const auto& alert : app->alerts()) {
        fail(printableText(alert->message().value_or(""), 1000));
        failed = true;
    }
    if (failed)
        return 1;
    if (options.print) {
        if (!keeper->kept) {
            fail("no email was made");
            return 1;
        }
        std::printf("%s\n", keeper->kept->c_str());
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            fail("could not write the URL");
            return 1;
        }
    }
    return 0;
}
