// The email of a contact whose name and note are arbitrary bytes (the input up to its first NUL
// byte is the first name, the rest the note): either the "mailto:" URL reaches the mail
// application and reads back to exactly the subject and body the screen composed, with an import
// link that reads back the contact, or no URL goes out and the user sees one alert.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Classes/ABPersonSerializer.h"
#include "Classes/ChoosePropertiesViewController.h"
#include "Classes/ImportLink.h"
#include "Foundation/CardletPaths.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSURL.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"

namespace {

class KeepingOpener : public UIURLOpener {
  public:
    bool openURL(const NSURL& url) override {
        kept = url.absoluteString();
        return true;
    }
    std::optional<std::string> kept;
};

std::shared_ptr<KeepingOpener> setUp() {
    char pattern[] = "/tmp/cardlet-fuzz-mail-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    CardletPaths::setDataDirectory(std::filesystem::path(pattern));
    NSUserDefaults::standardUserDefaults()->setBool(true, kIncludeNotesKey);
    auto opener = std::make_shared<KeepingOpener>();
    UIApplication::setURLOpener(opener);
    return opener;
}

void check(bool condition) {
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::shared_ptr<KeepingOpener> opener = setUp();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string first(input.substr(0, nul));
    const std::string note(nul == std::string_view::npos ? "" : input.substr(nul + 1));

    ABRecordRef person = ABPersonCreate();
    CFErrorRef error;
    if (!first.empty() && !ABRecordSetValue(person, kABPersonFirstNameProperty, first, &error))
        return 0;
    if (!note.empty() && !ABRecordSetValue(person, kABPersonNoteProperty, note, &error))
        return 0;
    auto screen = alloc<ChoosePropertiesViewController>();
    check(screen->initWithPerson(person));

    NSLogCapture quiet;
    opener->kept.reset();
    screen->doSend();
    NSRunLoop::mainRunLoop().runUntilIdle();
    auto app = UIApplication::sharedApplication();
    if (!opener->kept) {
        check(app->alerts().size() == 1);
        app->reset();
        return 0;
    }
    check(app->alerts().empty());

    // Exactly one "&" separates the two values, and each decodes to what was composed.
    const std::string& url = *opener->kept;
    constexpr std::string_view kStart = "mailto:?subject=";
    check(url.starts_with(kStart));
    const size_t separator = url.find('&');
    check(separator != std::string::npos && url.find('&', separator + 1) == std::string::npos);
    check(std::string_view(url).substr(separator + 1).starts_with("body="));
    auto subject = stringByRemovingPercentEncoding(
        std::string_view(url).substr(kStart.size(), separator - kStart.size()));
    auto body = stringByRemovingPercentEncoding(std::string_view(url).substr(separator + 6));
    check(subject && body);
    const std::string& model = UIDevice::currentDevice()->model();
    const std::optional<std::string> name = ABRecordCopyCompositeName(person);
    check(*subject == (name ? "Contact details for " + *name + " from my " + model
                            : "Contact details from my " + model));
    auto writer = alloc<ABPersonSerializer>();
    check(writer->initWithPerson(screen->createFilteredPerson()));
    check(body->ends_with("\n\n\nCONTACT DETAILS\n" + writer->description()));

    // The import link, read as link intake reads it, gives the name and note back.
    // The link is the whole of the body's third line.
    constexpr std::string_view kBefore =
        "Cardlet users:\nImport the contact details with Cardlet:\n";
    check(body->starts_with(kBefore));
    const std::string link =
        body->substr(kBefore.size(), body->find('\n', kBefore.size()) - kBefore.size());
    check(link == importLinkWithPayload(writer->serialized().value()));
    ImportLinkReading reading = readImportLink(link);
    check(reading.status == ImportLinkStatus::Read);
    check(ABRecordCopyValue(reading.reader->person(), kABPersonFirstNameProperty) ==
          ABRecordCopyValue(person, kABPersonFirstNameProperty));
    check(ABRecordCopyValue(reading.reader->person(), kABPersonNoteProperty) ==
          ABRecordCopyValue(person, kABPersonNoteProperty));
    return 0;
}
