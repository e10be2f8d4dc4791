/*
 * Decides which address book the process works on, opens the store for it, and turns such a choice
 * into text and back. CardletBooksInstall hands the address book an opener that resolves the
 * choice at the first open and keeps it from then on. A choice given on the command line or the
 * demo's own-book switch therefore has to be set before that first open to count. Those two
 * settings are shared state behind one mutex; the remembered choice lives in the user defaults.
 */
#include "Classes/CardletBooks.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABDefaultStore.h"
#include "AddressBook/ABSQLiteStore.h"
#include "Classes/ABVdirStore.h"
#include "Classes/CardletEDS.h"
#include "Foundation/CardletPaths.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSUserDefaults.h"

namespace {

// Guards the two variables below. It is held just long enough to set or copy them, never while
// settings are read or Evolution Data Server is asked.
std::mutex gBooksMutex;
std::optional<CardletBookChoice> gGiven;
bool gOwnBookOnly = false;

// The bytes are read as unsigned so that UTF-8 text passes: where char is signed, bytes from 0x80
// up would be negative and count as below 0x20.
bool printable(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

// Works on the text of the path alone, so the file need not exist and symbolic links are not
// followed. From /home/u, "cards/../book" becomes "/home/u/book". The problem is written only on
// failure.
std::optional<std::string> absolutePath(std::string_view text, std::string* problem) {
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(std::string(text), ec);
    if (ec) {
        if (problem)
            *problem = ec.message();
        return std::nullopt;
    }
    return path.lexically_normal().string();
}

std::string ownBookPath() {
    return ABAddressBookDefaultPath().string();
}

// The address books Evolution Data Server knows; false with the reason when it does not answer.
bool edsSources(std::vector<CardletEDSSource>& sources, std::string& reason) {
    if (!CardletEDSMayAnswer(&reason))
        return false;
    CFErrorRef error;
    if (CardletEDSListSources(sources, &error))
        return true;
    reason = CFErrorCopyDescription(error);
    return false;
}

}  // namespace

std::optional<CardletBookChoice> CardletBookChoiceParse(std::string_view text,
                                                        std::string* problem) {
    auto refuse = [&](std::string why) -> std::optional<CardletBookChoice> {
        if (problem)
            *problem = std::move(why);
        return std::nullopt;
    };
    // Length and control characters are checked first because the last refusal below quotes the
    // text back in its message.
    if (text.size() > kMaxBookChoiceLength)
        return refuse("the address book is longer than " + std::to_string(kMaxBookChoiceLength) +
                      " characters");
    if (!printable(text))
        return refuse("the address book holds control characters");
    // Only the first colon splits, so "vdir:/a:b" names the folder "/a:b". hasRest tells "sqlite",
    // which is valid, from "sqlite:", which is refused.
    const size_t colon = text.find(':');
    const std::string_view kind = text.substr(0, colon);
    const bool hasRest = colon != std::string_view::npos;
    const std::string_view rest = hasRest ? text.substr(colon + 1) : std::string_view();
    CardletBookChoice choice;
    if (kind == "eds") {
        if (hasRest && rest.empty())
            return refuse("eds: needs a source UID after the colon (see cardlet books)");
        // A source UID is kept as written, not made into a path. An empty location stands for the
        // desktop's default book.
        choice.kind = CardletBookKind::EDS;
        choice.location = std::string(rest);
        return choice;
    }
    if (kind == "vdir") {
        if (rest.empty())
            return refuse("vdir needs a folder: vdir:DIR");
        choice.kind = CardletBookKind::Vdir;
    } else if (kind == "sqlite") {
        if (hasRest && rest.empty())
            return refuse("sqlite: needs a file after the colon");
        choice.kind = CardletBookKind::SQLite;
        // Returns before the path step, so the location stays empty and CardletBooksOpenStore puts
        // in the own book's path.
        if (!hasRest)
            return choice;
    } else {
        return refuse("unknown address book \"" + std::string(text) +
                      "\": use eds[:SOURCE-UID], vdir:DIR or sqlite[:FILE]");
    }
    // A relative path is fixed against the current directory now, so a remembered choice means the
    // same place when a later run starts elsewhere.
    auto path = absolutePath(rest, problem);
    if (!path)
        return std::nullopt;
    choice.location = std::move(*path);
    return choice;
}

// The inverse of CardletBookChoiceParse. An empty location gives the bare word, because "eds:" or
// "sqlite:" would be refused when read back.
std::string CardletBookChoiceText(const CardletBookChoice& choice) {
    switch (choice.kind) {
        case CardletBookKind::EDS:
            return choice.location.empty() ? "eds" : "eds:" + choice.location;
        case CardletBookKind::Vdir:
            return "vdir:" + choice.location;
        case CardletBookKind::SQLite:
            return choice.location.empty() ? "sqlite" : "sqlite:" + choice.location;
    }
    return {};
}

void CardletBooksSetGiven(std::optional<CardletBookChoice> choice) {
    std::lock_guard lock(gBooksMutex);
    gGiven = std::move(choice);
}

void CardletBooksSetOwnBookOnly(bool ownBookOnly) {
    std::lock_guard lock(gBooksMutex);
    gOwnBookOnly = ownBookOnly;
}

std::optional<CardletBookChoice> CardletBooksRemembered() {
    // Without a settings file nothing was remembered; asking would make one (and its folder)
    // before the book decides how to make them.
    std::error_code ec;
    if (!std::filesystem::exists(CardletPaths::configDirectory() / "defaults.sqlite", ec))
        return std::nullopt;
    const Value stored =
        NSUserDefaults::standardUserDefaults()->objectForKey(kAddressBookSettingKey);
    if (stored.isNull())
        return std::nullopt;
    std::string problem;
    const auto text = stored.asText();
    // A stored value that is not text or does not parse counts as no choice. It is left in the
    // settings, so the log line comes back at each call.
    auto choice = text ? CardletBookChoiceParse(*text, &problem) : std::nullopt;
    if (!choice)
        NSLog(std::string(kAddressBookSettingKey) + ": the stored address book is not one (" +
              (text ? problem : std::string("not a text")) + "); choosing as if none were set");
    return choice;
}

// The first rule that applies wins: with --address-book vdir:/a and a remembered "sqlite", the
// folder is used. The data directory override comes before Evolution Data Server, so such a run
// does not fall through to the desktop's contacts, and the server is asked only when nothing
// earlier decided.
CardletBookInUse CardletBooksResolve() {
    std::optional<CardletBookChoice> given;
    bool ownBookOnly = false;
    {
        std::lock_guard lock(gBooksMutex);
        given = gGiven;
        ownBookOnly = gOwnBookOnly;
    }
    if (ownBookOnly)
        return {{CardletBookKind::SQLite, {}}, "the demo keeps its own book"};
    if (given)
        return {*given, "chosen with --address-book"};
    if (auto remembered = CardletBooksRemembered())
        return {*remembered, "remembered by cardlet books --use"};
    if (auto directory = CardletPaths::dataDirectoryOverride())
        return {{CardletBookKind::SQLite, {}},
                "--data-dir " + directory->string() + " keeps its own book"};
    std::string reason;
    std::vector<CardletEDSSource> sources;
    if (edsSources(sources, reason)) {
        for (const CardletEDSSource& source : sources) {
            if (source.isDefault)
                return {{CardletBookKind::EDS, {}},
                        "the desktop's default address book, \"" + source.name +
                            "\" (Evolution Data Server answers on the session bus)"};
        }
        // The server answered but marked no source as default; the own book is used here too, with
        // this as the reason.
        reason = "it has no default address book";
    }
    return {{CardletBookKind::SQLite, {}},
            "Cardlet's own book: Evolution Data Server does not answer (" + reason + ")"};
}

// Returns null when the store cannot be opened. It does not fall back to another book, so a wrong
// folder shows up as an error.
std::unique_ptr<ABStore> CardletBooksOpenStore(const CardletBookChoice& choice, CFErrorRef* error) {
    switch (choice.kind) {
        case CardletBookKind::EDS:
            return CardletEDSOpenStore(choice.location, error);
        case CardletBookKind::Vdir: {
            auto store = std::make_unique<ABVdirStore>();
            if (!store->initWithDirectory(choice.location, error))
                return nullptr;
            return store;
        }
        case CardletBookKind::SQLite: {
            auto store = std::make_unique<ABSQLiteStore>();
            const std::filesystem::path path =
                choice.location.empty() ? ownBookPath() : choice.location;
            if (!store->initWithPath(path, {}, error))
                return nullptr;
            return store;
        }
    }
    return nullptr;
}

void CardletBooksInstall() {
    // A once_flag cannot be copied, so it sits behind a shared pointer; copies of the opener then
    // share one decision.
    struct Decided {
        std::once_flag once;
        CardletBookInUse inUse;
    };
    auto decided = std::make_shared<Decided>();
    ABAddressBookSetDefaultStoreOpener([decided](CFErrorRef* error) {
        // Each open makes a new store, but all of them use the choice resolved here, so a book
        // remembered while the process runs does not switch it halfway.
        std::call_once(decided->once, [&] { decided->inUse = CardletBooksResolve(); });
        return CardletBooksOpenStore(decided->inUse.choice, error);
    });
}

// Returns nothing on success and the error text on failure. An empty choice forgets the setting.
std::optional<std::string> CardletBooksRemember(const std::optional<CardletBookChoice>& choice) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (!choice) {
        defaults->removeObjectForKey(kAddressBookSettingKey);
        return std::nullopt;
    }
    CFErrorRef error;
    // The store is opened only as a trial and dropped at once. If that fails, the setting
    // remembered before stays as it was.
    if (!CardletBooksOpenStore(*choice, &error))
        return CFErrorCopyDescription(error);
    defaults->setObject(Value(CardletBookChoiceText(*choice)), kAddressBookSettingKey);
    return std::nullopt;
}

std::vector<CardletBookListing> CardletBooksAvailable(std::string* edsProblem) {
    std::vector<CardletBookListing> books;
    std::string reason;
    std::vector<CardletEDSSource> sources;
    if (edsSources(sources, reason)) {
        for (const CardletEDSSource& source : sources) {
            std::string note = source.backend;
            if (source.isDefault)
                note += ", desktop default";
            if (!source.enabled)
                note += ", disabled";
            books.push_back({{CardletBookKind::EDS, source.uid}, source.name, note});
        }
    }
    // Has to come before the folders and the own book are added: at this point an empty list means
    // that the server contributed nothing.
    if (edsProblem)
        *edsProblem = books.empty() ? reason : std::string();
    std::optional<CardletBookChoice> given;
    {
        std::lock_guard lock(gBooksMutex);
        given = gGiven;
    }
    // Only folders are added here. When the given and the remembered choice name the same folder,
    // the second finds the first already in the list and is left out.
    for (const auto& configured : {given, CardletBooksRemembered()}) {
        if (configured && configured->kind == CardletBookKind::Vdir) {
            bool listed = false;
            for (const CardletBookListing& b : books)
                listed |= b.choice == *configured;
            if (!listed)
                books.push_back({*configured, "vCard folder", "the configured folder"});
        }
    }
    // The own book comes last and carries its full path instead of an empty location, so its text
    // form names the file.
    books.push_back({{CardletBookKind::SQLite, ownBookPath()}, "Cardlet's own book", "SQLite"});
    return books;
}
