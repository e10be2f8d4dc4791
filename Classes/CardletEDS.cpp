#include "Classes/CardletEDS.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "AddressBook/ABTypes.h"
#include "Classes/ABEDSStore.h"

namespace {

constexpr const char* kModuleName = "libcardlet-eds.so";

// Next to the program (the build tree), where cmake --install puts it, then the build tree of
// the tests, whose programs live in a directory of their own.
std::vector<std::filesystem::path> moduleCandidates() {
    std::vector<std::filesystem::path> candidates;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        candidates.push_back(self.parent_path() / kModuleName);
#ifdef CARDLET_EDS_MODULE_INSTALL_DIR
        candidates.push_back(self.parent_path().parent_path() / CARDLET_EDS_MODULE_INSTALL_DIR /
                             kModuleName);
#endif
    }
#ifdef CARDLET_EDS_MODULE_BUILD_PATH
    candidates.emplace_back(CARDLET_EDS_MODULE_BUILD_PATH);
#endif
    return candidates;
}

std::optional<std::filesystem::path> modulePath() {
    for (const std::filesystem::path& candidate : moduleCandidates()) {
        struct stat s {};
        if (::stat(candidate.c_str(), &s) == 0 && S_ISREG(s.st_mode))
            return candidate;
    }
    return std::nullopt;
}

bool sessionBusMayBeThere() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat s {};
    return runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &s) == 0 &&
           S_ISSOCK(s.st_mode);
}

// Loaded once and never unloaded: stores and GLib's threads from it live until the process ends.
const CardletEDSModuleAPI* module(std::string* problem) {
    static std::once_flag once;
    static const CardletEDSModuleAPI* api = nullptr;
    static std::string why;
    std::call_once(once, [] {
        const auto path = modulePath();
        if (!path) {
            why = std::string("the module ") + kModuleName + " is not installed";
            return;
        }
        void* handle = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* message = ::dlerror();
            why = "cannot load " + path->string() + ": " + (message ? message : "unknown error");
            return;
        }
        using Entry = const CardletEDSModuleAPI* (*)();
        auto entry = reinterpret_cast<Entry>(::dlsym(handle, kCardletEDSModuleEntry));
        const CardletEDSModuleAPI* loaded = entry ? entry() : nullptr;
        if (!loaded || loaded->version != kCardletEDSModuleVersion) {
            why = path->string() + " is not a module of this version of Cardlet";
            return;
        }
        api = loaded;
    });
    if (!api && problem)
        *problem = why;
    return api;
}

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
    if (!modulePath()) {
        if (reason)
            *reason = std::string("the module ") + kModuleName + " is not installed";
        return false;
    }
    return true;
}

bool CardletEDSListSources(std::vector<CardletEDSSource>& sources, CFErrorRef* error) {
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
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError,
                   "The address book " +
                       (sourceUID.empty() ? std::string("eds") : "eds:" + std::string(sourceUID)) +
                       " cannot be opened: " + why);
        return nullptr;
    }
    auto store = std::make_unique<ABEDSStore>();
    if (!store->initWithBook(std::move(book), error))
        return nullptr;
    return store;
}
