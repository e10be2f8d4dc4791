#pragma once
// The desktop's address books (Evolution Data Server), reached through a module that is loaded
// only when one is asked for: libebook and the GLib main loop it brings are large, and most runs of
// `cardlet` (help, show, a SQLite book) never need them, so they stay out of the libraries every
// start-up loads.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AddressBook/ABStore.h"

struct CardletEDSSource {
    std::string uid;
    std::string name;        // as the user named it in GNOME Contacts or Evolution
    std::string backend;     // "local", "carddav", "google", ...
    bool isDefault = false;  // the desktop's default address book
    bool enabled = true;
    // Where a book synced with a server (CardDAV) uploads its changes; empty for one kept only on
    // this computer. The port is the scheme's own when the address names none.
    std::string serverHost;
    int serverPort = 0;
};

// Whether there is a session bus at all, without loading or starting anything: false means
// Evolution Data Server cannot answer, with why in *reason.
bool CardletEDSMayAnswer(std::string* reason);

// The address books Evolution Data Server knows, the default first. False, with the reason in
// *error, when it does not answer.
[[nodiscard]] bool CardletEDSListSources(std::vector<CardletEDSSource>& sources, CFErrorRef* error);

// A store on the source with that UID, or on the desktop's default one when it is empty.
std::unique_ptr<ABStore> CardletEDSOpenStore(std::string_view sourceUID, CFErrorRef* error);

// ---- what the module offers (eds/CardletEDSModule.cpp, libcardlet-eds.so, loaded through
// Foundation/CardletModule) ------------------------------------------------------------------
// Only vCard texts and standard-library types cross: the module links no Cardlet code, so that
// it carries no second copy of the application's state, and everything about person records
// stays on this side (ABEDSStore).

struct CardletEDSCard {
    std::string uid;
    // vCard 3.0, pictures that Evolution Data Server keeps as files in its own folders put back
    // inline.
    std::string text;
    // A tag of the contact as stored (its REV and content): Evolution Data Server keeps REV to
    // the second and does not itself refuse a write made from an old copy.
    std::string revision;
};

struct CardletEDSChanges {
    struct Update {
        std::string uid;
        std::string text;      // empty: only checked, not written (saved as it is)
        std::string revision;  // as read
    };
    std::vector<Update> updated;
    std::vector<std::string> added;    // cards with their UID
    std::vector<std::string> removed;  // UIDs
};

enum class CardletEDSFailure { None, Conflict, ReadOnly, Store };

// One address book of Evolution Data Server, connected. Thread-safe.
class CardletEDSBook {
  public:
    virtual ~CardletEDSBook() = default;
    virtual const CardletEDSSource& source() const = 0;
    virtual bool readOnly() const = 0;
    [[nodiscard]] virtual bool allCards(std::vector<CardletEDSCard>& cards, std::string* error) = 0;
    [[nodiscard]] virtual bool allUIDs(std::vector<std::string>& uids, std::string* error) = 0;
    // The cards whose full name (FN) is the text, as Evolution Data Server compares it (letter
    // case aside); the caller checks its own name rule on them.
    [[nodiscard]] virtual bool cardsWithFullName(std::string_view name,
                                                 std::vector<CardletEDSCard>& cards,
                                                 std::string* error) = 0;
    [[nodiscard]] virtual bool card(std::string_view uid, std::optional<CardletEDSCard>& card,
                                    std::string* error) = 0;
    // Adds, then modifies (refusing any contact whose stored revision is no longer the one
    // read), then removes; a failure before the removals takes the added contacts out again.
    [[nodiscard]] virtual CardletEDSFailure write(const CardletEDSChanges& changes,
                                                  std::string* error) = 0;
    // Called on the module's own thread whenever contacts of the book change, by any program.
    virtual void setChangeHandler(std::function<void()> handler) = 0;
};

struct CardletEDSModuleAPI {
    int version;
    bool (*listSources)(std::vector<CardletEDSSource>& sources, std::string* error);
    // Connects to the source with the UID (empty: the desktop's default address book); the
    // module keeps it for the rest of the process.
    std::shared_ptr<CardletEDSBook> (*openBook)(const std::string& sourceUID, std::string* error);
};
inline constexpr int kCardletEDSModuleVersion = 2;
inline constexpr const char* kCardletEDSModuleEntry = "cardletEDSModule";
