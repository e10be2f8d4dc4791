#pragma once
// The desktop's address books (Evolution Data Server), reached through a module that is loaded
// only when one is asked for: libebook and the GLib main loop it brings are large, and most runs of
// `cardlet` (help, show, a SQLite book) never need them, so they stay out of the libraries every
// start-up loads.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AddressBook/ABStore.h"

struct CardletEDSSource {
    std::string uid;
    std::string name;        // as the user named it in GNOME Contacts or Evolution
    std::string backend;     // "local", "carddav", "google", ...
    bool isDefault = false;  // the desktop's default address book
    bool readOnly = false;
    bool enabled = true;
};

// Whether the module and a session bus are there at all, without starting anything: false means
// Evolution Data Server cannot answer, with why in *reason.
bool CardletEDSMayAnswer(std::string* reason);

// The address books Evolution Data Server knows, the default first. False, with the reason in
// *error, when it does not answer.
[[nodiscard]] bool CardletEDSListSources(std::vector<CardletEDSSource>& sources, CFErrorRef* error);

// A store on the source with that UID, or on the desktop's default one when it is empty.
std::unique_ptr<ABStore> CardletEDSOpenStore(std::string_view sourceUID, CFErrorRef* error);

// The module's entry points (CardletEDSModule.cpp, built into libcardlet-eds.so). Same compiler
// and standard library on both sides, so C++ types cross.
struct CardletEDSModuleAPI {
    int version;
    bool (*listSources)(std::vector<CardletEDSSource>& sources, CFErrorRef* error);
    std::unique_ptr<ABStore> (*openStore)(std::string_view sourceUID, CFErrorRef* error);
};
inline constexpr int kCardletEDSModuleVersion = 1;
inline constexpr const char* kCardletEDSModuleEntry = "cardletEDSModule";
