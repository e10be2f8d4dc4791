/*
 * Reaches the desktop's address books through a module loaded on first need, and turns its
 * plain-text failures into CFErrors. Listing and opening both go through one lookup that loads the
 * module and checks its version, then call the function table it returns. Opening wraps the
 * connected book in a store. The session bus check stays apart from this and loads nothing.
 */
#include "Classes/CardletEDS.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "AddressBook/ABTypes.h"
#include "Classes/ABEDSStore.h"
#include "Foundation/CardletModule.h"

namespace {

bool sessionBusMayBeThere() {
    // A non-empty address is taken at its word, without connecting. Otherwise a socket named "bus"
    // in the runtime directory counts; a plain file there does not.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat s {};
    return runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &s) == 0 &&
           S_ISSOCK(s.st_mode);
}

// Loaded once and never unloaded: stores and GLib's threads from it live until the process ends.
const CardletEDSModuleAPI* module(std::string* problem) {
    static CardletModule eds = CardletModule::ours("eds", "the desktop's address books");
    using Entry = const CardletEDSModuleAPI*();
    Entry* entry = eds.function<Entry>(kCardletEDSModuleEntry);
    const CardletEDSModuleAPI* api = entry ? entry() : nullptr;
    // Checked before either function pointer is used, since a table of another version may be laid
    // out differently.
    if (api && api->version == kCardletEDSModuleVersion)
        return api;
    if (problem) {
        std::string why =
            entry ? eds.path() + " is not a module of this version of Cardlet" : eds.error();
        // The reason is put after a colon in a longer message, so "cardlet: no such file\n" is cut
        // to "no such file".
        while (!why.empty() && why.back() == '\n')
            why.pop_back();
        if (why.starts_with("cardlet: "))
            why.erase(0, 9);
        *problem = why;
    }
    return nullptr;
}

// Returns false in every case, so that a bool caller can fail in one statement.
bool failNoModule(CFErrorRef* error, const std::string& problem) {
    CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError,
               "The desktop's address book cannot be reached: " + problem);
    return false;
}

}  // namespace

bool CardletEDSMayAnswer(std::string* reason) {
    if (!sessionBusMayBeThere()) {
        if (reason)
            *reason = "there is no session bus";
        return false;
    }
    return true;
}

bool CardletEDSListSources(std::vector<CardletEDSSource>& sources, CFErrorRef* error) {
    // Cleared before the module is looked up, so a failed load leaves no old entries behind.
    sources.clear();
    std::string problem;
    const CardletEDSModuleAPI* api = module(&problem);
    if (!api)
        return failNoModule(error, problem);
    std::string why;
    if (!api->listSources(sources, &why)) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError, why);
        return false;
    }
    return true;
}

std::unique_ptr<ABStore> CardletEDSOpenStore(std::string_view sourceUID, CFErrorRef* error) {
    std::string problem;
    const CardletEDSModuleAPI* api = module(&problem);
    if (!api) {
        failNoModule(error, problem);
        return nullptr;
    }
    std::string why;
    std::shared_ptr<CardletEDSBook> book = api->openBook(std::string(sourceUID), &why);
    if (!book) {
        // Names the book as the command line writes it: "eds" for the default, "eds:abc" for UID
        // "abc".
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError,
                   "The address book " +
                       (sourceUID.empty() ? std::string("eds") : "eds:" + std::string(sourceUID)) +
                       " cannot be opened: " + why);
        return nullptr;
    }
    auto store = std::make_unique<ABEDSStore>();
    // Here the store itself is handed the error to fill in, so no text is added.
    if (!store->initWithBook(std::move(book), error))
        return nullptr;
    return store;
}
