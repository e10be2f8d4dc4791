// cardlet receive: imports the contact of an import link as the receive screen does, by running
// that screen without a window: its match, its mode rows, its "Import" button or its preview row,
// then the alerts it raised.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AddressBookUI/ABPersonViewController.h"
#include "Classes/ABPersonSerializer.h"
#include "Classes/MyHelpers.h"
#include "Classes/ReceiveContactViewController.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "cli/Commands.h"
#include "cli/ImportModeArgument.h"
#include "cli/JsonPerson.h"
#include "cli/JsonText.h"
#include "cli/LinkArgument.h"

namespace {

constexpr char kUsage[] =
    "usage: cardlet receive LINK|PAYLOAD|- [--mode missing|update|new] [--preview [--json]]\n";
constexpr char kUnreadable[] = "I'm sorry, I couldn't read the contact details from that URL.";

using ImportMode = ReceiveContactViewController::ImportMode;

NSInteger tagOf(ImportMode mode) {
    switch (mode) {
        case ImportMode::UpdateExisting:
            return ReceiveContactViewController::kTagUpdateExisting;
        case ImportMode::NewContact:
            return ReceiveContactViewController::kTagNewContact;
        case ImportMode::MissingDetailsOnly:
            break;
    }
    return ReceiveContactViewController::kTagMissingDetailsOnly;
}

// The user's tap on the screen's row whose cell has the tag; false when no row has it.
bool tapRow(ReceiveContactViewController& screen, NSInteger tag) {
    const auto& sections = screen.sections();
    for (size_t s = 0; s < sections.size(); ++s) {
        for (size_t r = 0; r < sections[s].rows.size(); ++r) {
            if (sections[s].rows[r].cell && sections[s].rows[r].cell->tag() == tag) {
                return screen.table()->tapRowAtIndexPath(NSIndexPath::indexPathForRow(
                    static_cast<NSInteger>(r), static_cast<NSInteger>(s)));
            }
        }
    }
    return false;
}

struct Shown {
    std::string title;
    std::string body;
};

// The alerts raised, in the order they were raised.
std::vector<Shown> raisedAlerts() {
    std::vector<Shown> shown;
    for (const auto& alert : UIApplication::sharedApplication()->alerts())
        shown.push_back({alert->title().value_or(""), alert->message().value_or("")});
    return shown;
}

// Error alerts go to standard error; answers whether there was any.
bool reportErrors(const std::vector<Shown>& alerts) {
    bool any = false;
    for (const Shown& alert : alerts) {
        if (alert.title == kErrorAlertTitle) {
            std::fprintf(stderr, "%s\n", alert.body.c_str());
            any = true;
        }
    }
    return any;
}

}  // namespace

int runReceiveCommand(const std::vector<std::string>& args) {
    const std::string* source = nullptr;
    std::optional<ImportMode> mode;
    bool preview = false;
    bool json = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--preview" && !preview) {
            preview = true;
        } else if (arg == "--json" && !json) {
            json = true;
        } else if (arg == "--mode" && !mode) {
            mode = i + 1 < args.size() ? importModeNamed(args[++i]) : std::nullopt;
            if (!mode) {
                std::fputs(kUsage, stderr);
                return 2;
            }
        } else if (!source && (arg == "-" || arg.empty() || arg[0] != '-')) {
            source = &arg;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    // JSON describes a contact; an import's outcome is its confirmation line and exit status.
    if (!source || (json && !preview)) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    const ImportLinkReading reading = readLinkArgument(*source);
    if (reading.status == ImportLinkStatus::NotImportLink) {
        std::fputs("cardlet receive: not an import link (cardlet://add/...)\n", stderr);
        return 1;
    }
    if (reading.status != ImportLinkStatus::Read) {
        std::fprintf(stderr, "%s\n", kUnreadable);
        return 1;
    }

    // The screen on a navigation stack in a window, as link intake shows it.
    auto screen = make<ReceiveContactViewController>([&](ReceiveContactViewController& s) {
        return s.initWithPerson(reading.reader->person());
    });
    auto navigation = alloc<UINavigationController>();
    if (!screen || !navigation->initWithRootViewController(screen)) {
        std::fprintf(stderr, "%s\n", kUnreadable);
        return 1;
    }
    auto window = UIMakeView<UIWindow>(UIScreen::mainScreen()->bounds());
    window->addSubview(navigation->view());
    window->layoutIfNeeded();

    // With a match the mode rows are shown; without one the import always adds a new contact.
    if (mode && screen->existing())
        tapRow(*screen, tagOf(*mode));

    if (preview) {
        // The preview row with a match; without one the contact as it would be added.
        const NSInteger tag = screen->existing() ? ReceiveContactViewController::kTagPreviewImport
                                                 : ReceiveContactViewController::kTagViewReceived;
        if (!tapRow(*screen, tag)) {
            std::fputs("cardlet receive: the preview could not be started\n", stderr);
            return 1;
        }
    } else if (const auto& button = screen->navigationItem()->rightBarButtonItem();
               !button || !button->tap()) {
        std::fputs("cardlet receive: the import could not be started\n", stderr);
        return 1;
    }
    if (!NSRunLoop::mainRunLoop().runUntilWorkersDone()) {
        std::fputs("cardlet receive: the import did not finish\n", stderr);
        return 1;
    }

    const std::vector<Shown> alerts = raisedAlerts();
    if (reportErrors(alerts))
        return 1;
    std::string out;
    if (preview) {
        auto view =
            std::dynamic_pointer_cast<ABPersonViewController>(navigation->topViewController());
        auto writer = alloc<ABPersonSerializer>();
        if (!view || !writer->initWithPerson(view->displayedPerson())) {
            std::fputs("cardlet receive: nothing to preview\n", stderr);
            return 1;
        }
        if (json)
            return printJson(jsonPerson(view->displayedPerson())) ? 0 : 1;
        out = writer->description();
    } else {
        for (const Shown& alert : alerts) {
            if (alert.title == kContactImportedTitle)
                out = alert.body + "\n";
        }
        if (out.empty()) {
            std::fputs("cardlet receive: the import did not confirm\n", stderr);
            return 1;
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
