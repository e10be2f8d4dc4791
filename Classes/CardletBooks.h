#pragma once
// Which address book Cardlet works on: the desktop's (Evolution Data Server), a folder of vCard
// files, or Cardlet's own SQLite book. Chosen, in this order, by --address-book for one run, by
// the remembered setting (`cardlet books --use`), by --data-dir and the demo (which keep their
// own book in their directory), else the desktop's default address book when Evolution Data
// Server answers on the session bus, else Cardlet's own book.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AddressBook/ABStore.h"

enum class CardletBookKind { EDS, Vdir, SQLite };

struct CardletBookChoice {
    CardletBookKind kind = CardletBookKind::SQLite;
    // The EDS source UID (empty: the desktop's default), the folder, or the SQLite file (empty:
    // the default file of the data directory).
    std::string location;
    friend bool operator==(const CardletBookChoice&, const CardletBookChoice&) = default;
};

inline constexpr std::string_view kAddressBookSettingKey = "cardlet_addressBook";
inline constexpr size_t kMaxBookChoiceLength = 4096;

// "eds", "eds:SOURCE-UID", "vdir:DIR", "sqlite" or "sqlite:FILE"; a folder or file is made
// absolute. Nothing, with the reason in *problem, for anything else.
std::optional<CardletBookChoice> CardletBookChoiceParse(std::string_view text,
                                                        std::string* problem);
// The choice as it is written on the command line.
std::string CardletBookChoiceText(const CardletBookChoice& choice);

struct CardletBookInUse {
    CardletBookChoice choice;
    std::string why;
};

// The choice given for this run (--address-book); nothing to drop it again.
void CardletBooksSetGiven(std::optional<CardletBookChoice> choice);
// The demo keeps its own book whatever is chosen or remembered.
void CardletBooksSetOwnBookOnly(bool ownBookOnly);
// Decides which book is in use now (asks Evolution Data Server when nothing else decides).
CardletBookInUse CardletBooksResolve();
// Makes ABAddressBookCreate open the book in use, decided at its first call and kept for the
// rest of the process.
void CardletBooksInstall();

// A store on the chosen book, or nothing with an error that names the book.
std::unique_ptr<ABStore> CardletBooksOpenStore(const CardletBookChoice& choice, CFErrorRef* error);

// The remembered choice, or nothing (a bad stored value is logged and ignored).
std::optional<CardletBookChoice> CardletBooksRemembered();
// Remembers the choice after checking that it opens; nothing remembers none again. The problem,
// or nothing when it was stored.
std::optional<std::string> CardletBooksRemember(const std::optional<CardletBookChoice>& choice);

struct CardletBookListing {
    CardletBookChoice choice;
    std::string name;
    std::string note;  // its backend, "desktop default", "the configured folder", ...
};
// What is available: the EDS sources (or why there are none), the configured folder, the own
// book. `edsProblem` is set when Evolution Data Server does not answer.
std::vector<CardletBookListing> CardletBooksAvailable(std::string* edsProblem);
