/*
 * Reads and writes the contacts of one Evolution Data Server book as person records. Stores over
 * the same book object share one Source, which holds the number given to each contact UID and the
 * parsed cards; initWithBook attaches it and has to succeed before a read or write. Reads fetch
 * cards from the book first and take the Source's mutex only afterwards, to turn them into people
 * through the cache. A write checks names, builds its batch under the mutex, hands it to the book
 * unlocked, then reads back the new revisions and drops the cached cards it replaced. Failures go
 * through Source::fail, which puts the book's name before the message.
 */
#include "Classes/ABEDSStore.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

#include "AddressBook/ABDefaultStore.h"
#include "Classes/ABStoredCard.h"
#include "Classes/CardletServerProbe.h"
#include "Foundation/NSLog.h"

// What this process knows of one source, shared by every store over it.
struct ABEDSStore::Source {
    // One parsed card. The text is kept beside the person because a later save passes it to
    // ABStoredCardWrite as the previous card.
    struct Cached {
        std::string revision;
        std::string text;
        std::optional<ABPersonData> person;  // none when the card cannot be read
        std::optional<std::string> name;
    };

    std::shared_ptr<CardletEDSBook> book;
    std::mutex mutex;
    // This map and the next are inverses and are filled together in identifierFor. Entries are not
    // removed when a contact goes, so a number is never given to a second UID, and a UID that
    // comes back gets its old number.
    std::unordered_map<std::string, ABRecordID> idOfUID;
    std::map<ABRecordID, std::string> uidOfID;
    std::unordered_map<std::string, Cached> cache;  // by UID
    ABRecordID nextID = 1;

    std::string bookName() const {
        return "The address book \"" + book->source().name + "\" (Evolution Data Server)";
    }
    // A book kept on a server is also refused while the server cannot be reached before it was
    // ever synced: the server tells the two apart, Evolution Data Server does not.
    std::string readOnlyReason() const {
        if (book->source().backend == "local")
            return "is read-only: nothing was saved";
        return "takes no changes (it is read-only, or its server cannot be reached): nothing was "
               "saved";
    }
    // Always answers false, so that a caller can set the error and leave in one return statement.
    bool fail(CFErrorRef* error, int64_t code, const std::string& what) const {
        CFErrorSet(error, kABAddressBookErrorDomain, code, bookName() + " " + what);
        return false;
    }
    // Needs the mutex held, as read does. Numbers start at 1 and follow the order in which UIDs
    // are first seen.
    ABRecordID identifierFor(const std::string& uid) {
        if (auto it = idOfUID.find(uid); it != idOfUID.end())
            return it->second;
        const ABRecordID id = nextID++;
        idOfUID.emplace(uid, id);
        uidOfID.emplace(id, uid);
        return id;
    }
    // The card read into a person, from the cache when its revision is the one cached.
    const Cached& read(const CardletEDSCard& card) {
        auto it = cache.find(card.uid);
        // A card with another revision is parsed again and replaces the entry. The reference
        // returned points into the cache, so it may be used only while the mutex stays locked.
        if (it != cache.end() && it->second.revision == card.revision)
            return it->second;
        Cached entry;
        entry.revision = card.revision;
        entry.text = card.text;
        ABPersonData person;
        std::string reason;
        // A card that cannot be read is cached too, without a person. It is therefore logged once
        // for a revision while its entry lasts, not at every load.
        if (ABStoredCardRead(card.text, person, &reason)) {
            if (person.uid.empty())
                person.uid = card.uid;
            // The name has to be taken before the person is moved into the entry.
            entry.name = ABCompositeNameOf(person);
            entry.person = std::move(person);
        } else {
            NSLog(bookName() + ": skipped contact " + card.uid + ": " + reason);
        }
        return cache.insert_or_assign(card.uid, std::move(entry)).first->second;
    }
};

namespace {

std::mutex gSourcesMutex;
std::map<const CardletEDSBook*, std::shared_ptr<ABEDSStore::Source>>& sources() {
    // Allocated once and never freed, so the map outlives other statics at exit. Each Source holds
    // its book, so a book's address, the key here, cannot be reused by another book while the
    // entry stands.
    static auto* all = new std::map<const CardletEDSBook*, std::shared_ptr<ABEDSStore::Source>>;
    return *all;
}

}  // namespace

ABEDSStore::~ABEDSStore() = default;

void ABEDSStore::forgetParsedCards() {
    // The registry is locked before a source, and no method here takes the two in the opposite
    // order; doing so could deadlock.
    std::lock_guard lock(gSourcesMutex);
    for (auto& [book, source] : sources()) {
        std::lock_guard sourceLock(source->mutex);
        source->cache.clear();
    }
}

bool ABEDSStore::initWithBook(std::shared_ptr<CardletEDSBook> book, CFErrorRef* error) {
    if (!book) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError,
                   "The desktop's address book cannot be reached");
        return false;
    }
    std::lock_guard lock(gSourcesMutex);
    auto& all = sources();
    // Sharing goes by the address of the book object. A second store over it takes the existing
    // Source, with its identifiers and cache, and the change handler is not installed again.
    if (auto it = all.find(book.get()); it != all.end()) {
        source_ = it->second;
        return true;
    }
    auto source = std::make_shared<Source>();
    source->book = book;
    // Other programs' changes reach the screens; the book is told once per burst.
    book->setChangeHandler([] { ABAddressBookPostExternalChange(); });
    all.emplace(book.get(), source);
    source_ = std::move(source);
    return true;
}

bool ABEDSStore::loadPeople(std::vector<ABStoredPerson>& people, CFErrorRef* error) {
    people.clear();
    std::vector<CardletEDSCard> cards;
    std::string why;
    if (!source_->book->allCards(cards, &why))
        return source_->fail(error, kABStoreError, "cannot be read: " + why);
    // Locked only after the book has answered, so a slow read does not hold up other stores over
    // the same source.
    std::lock_guard lock(source_->mutex);
    std::set<std::string> present;
    people.reserve(cards.size());
    for (const CardletEDSCard& card : cards) {
        // Noted even when the card turns out unreadable; otherwise its entry would be dropped
        // below and the card parsed and logged again at the next load.
        present.insert(card.uid);
        const Source::Cached& cached = source_->read(card);
        if (cached.person)
            people.push_back({source_->identifierFor(card.uid), *cached.person, cached.revision});
    }
    // Only the parsed cards of vanished contacts go; their identifiers stay.
    std::erase_if(source_->cache, [&](const auto& entry) { return !present.count(entry.first); });
    // Identifier order stays the same from load to load, whatever order the book answers in: if X
    // and Y were first seen as 1 and 2, a later answer of Y, X still gives X, Y.
    std::sort(people.begin(), people.end(),
              [](const ABStoredPerson& a, const ABStoredPerson& b) { return a.id < b.id; });
    return true;
}

bool ABEDSStore::loadPerson(ABRecordID id, std::optional<ABStoredPerson>& person,
                            CFErrorRef* error) {
    person.reset();
    std::string uid;
    {
        // The UID is copied out so that the lock can be released before the book is asked. An
        // identifier never given out is not an error: the answer is true with no person, as it is
        // below for a card that is gone or unreadable.
        std::lock_guard lock(source_->mutex);
        auto it = source_->uidOfID.find(id);
        if (it == source_->uidOfID.end())
            return true;
        uid = it->second;
    }
    std::optional<CardletEDSCard> card;
    std::string why;
    if (!source_->book->card(uid, card, &why))
        return source_->fail(error, kABStoreError, "cannot be read: " + why);
    if (!card)
        return true;
    std::lock_guard lock(source_->mutex);
    const Source::Cached& cached = source_->read(*card);
    if (cached.person)
        person = ABStoredPerson{id, *cached.person, cached.revision};
    return true;
}

bool ABEDSStore::findFirstWithCompositeName(std::string_view name,
                                            const std::function<bool(ABRecordID)>& accept,
                                            std::optional<ABStoredPerson>& found,
                                            CFErrorRef* error) {
    found.reset();
    std::vector<CardletEDSCard> cards;
    std::string why;
    if (!source_->book->cardsWithFullName(name, cards, &why))
        return source_->fail(error, kABStoreError, "cannot be read: " + why);
    std::lock_guard lock(source_->mutex);
    std::vector<ABStoredPerson> named;
    for (const CardletEDSCard& card : cards) {
        const Source::Cached& cached = source_->read(card);
        // The query only narrows the candidates. A card without a readable person has no name and
        // so never matches, and only real matches are given identifiers.
        if (cached.person && cached.name == name)
            named.push_back({source_->identifierFor(card.uid), *cached.person, cached.revision});
    }
    std::sort(named.begin(), named.end(),
              [](const ABStoredPerson& a, const ABStoredPerson& b) { return a.id < b.id; });
    // Candidates are offered lowest identifier first. accept runs with the source's mutex held, so
    // it must not call back into a store over this source: the mutex is not recursive. When none
    // is accepted the answer is still true, with found empty.
    for (ABStoredPerson& person : named) {
        if (accept(person.id)) {
            found = std::move(person);
            return true;
        }
    }
    return true;
}

// A contact whose card cannot be read counts as not contained, since loadPerson gives no person
// for it. On failure contains is left as it was.
bool ABEDSStore::containsPerson(ABRecordID id, bool& contains, CFErrorRef* error) {
    std::optional<ABStoredPerson> person;
    if (!loadPerson(id, person, error))
        return false;
    contains = person.has_value();
    return true;
}

bool ABEDSStore::countPeople(CFIndex& count, CFErrorRef* error) {
    std::vector<std::string> uids;
    std::string why;
    if (!source_->book->allUIDs(uids, &why))
        return source_->fail(error, kABStoreError, "cannot be read: " + why);
    // Counts UIDs without parsing cards, so unreadable cards that loadPeople leaves out are
    // included.
    count = static_cast<CFIndex>(uids.size());
    return true;
}

namespace {

// Long enough for a server across the world, short enough that a save to one that is gone does
// not keep the user waiting: it is only the bound of the failure case.
constexpr std::chrono::seconds kServerProbeBound{3};

}  // namespace

std::vector<std::string> ABEDSStore::takeWriteNotices() {
    // Hands the notices over and leaves the list empty, so each is given out once.
    return std::exchange(notices_, {});
}

bool ABEDSStore::write(const ABStoreChanges& changes, ABStoreWritten& written, CFErrorRef* error) {
    written = {};
    // Cleared before the test for an empty save, so that a notice of an earlier write cannot be
    // taken for this one's.
    notices_.clear();
    if (changes.empty())
        return true;
    // The name checks below run before the mutex is taken, because findFirstWithCompositeName
    // locks it itself.
    Source& s = *source_;
    std::string why;
    // Names an add was decided on must still belong to nobody.
    for (const std::string& name : changes.absentNames) {
        std::optional<ABStoredPerson> taken;
        if (!findFirstWithCompositeName(
                name, [](ABRecordID) { return true; }, taken, error))
            return false;
        if (taken)
            return s.fail(error, kABConflictError,
                          "was not changed: someone else has added \"" + name + "\" meanwhile");
    }

    CardletEDSChanges out;
    std::vector<std::string> addedUIDs;
    std::map<size_t, std::string> unchanged;  // updated people saved as they are: their revision
    {
        std::lock_guard lock(s.mutex);
        for (const ABStoredPerson& person : changes.updated) {
            auto uid = s.uidOfID.find(person.id);
            if (uid == s.uidOfID.end())
                return s.fail(error, kABConflictError,
                              "was not changed: contact " + std::to_string(person.id) +
                                  " has been deleted by another program");
            ABPersonData data = person.data;
            data.uid = uid->second;
            auto cached = s.cache.find(uid->second);
            const std::string previous = cached == s.cache.end() ? "" : cached->second.text;
            // Saved as the server already has it: only its revision is checked, nothing is
            // written (and a read-only book takes such a save).
            if (cached != s.cache.end() && cached->second.person == data &&
                cached->second.revision == person.revision) {
                // The position in changes.updated, found by pointer distance. This holds only
                // because the loop variable is a reference into the vector; with a copy the result
                // would be meaningless.
                unchanged.emplace(&person - changes.updated.data(), person.revision);
                // An empty text marks an entry that is only checked; the loops after the write
                // skip such entries by it. Pushing it also keeps out.updated in step with
                // changes.updated.
                out.updated.push_back({uid->second, {}, person.revision});
                continue;
            }
            out.updated.push_back(
                {uid->second, ABStoredCardWrite(data, previous), person.revision});
        }
        for (ABRecordID id : changes.removed) {
            // An unknown identifier is passed over here, whereas among the updates it fails the
            // whole save.
            if (auto uid = s.uidOfID.find(id); uid != s.uidOfID.end())
                out.removed.push_back(uid->second);
        }
    }
    // A UID the book already has would replace that contact: a new contact is a new card.
    std::set<std::string> taken;
    if (!changes.added.empty()) {
        std::vector<std::string> stored;
        if (!s.book->allUIDs(stored, &why))
            return s.fail(error, kABStoreError, "was not changed: " + why);
        taken.insert(stored.begin(), stored.end());
    }
    for (ABPersonData data : changes.added) {
        // The set grows with every add, so UIDs repeated within one save are caught too: with "a"
        // stored, adds of "a", "b" and "b" become a new UID, "b" and another new UID.
        if (data.uid.empty() || taken.count(data.uid))
            data.uid = ABStoredCardNewUID();
        taken.insert(data.uid);
        addedUIDs.push_back(data.uid);
        out.added.push_back(ABStoredCardWrite(data, {}));
    }

    // Every failure leaves before the cache or the result is touched, so written stays empty.
    switch (s.book->write(out, &why)) {
        case CardletEDSFailure::None:
            break;
        case CardletEDSFailure::Conflict:
            return s.fail(error, kABConflictError, "was not changed: " + why);
        case CardletEDSFailure::ReadOnly:
            return s.fail(error, kABStoreError, s.readOnlyReason() + " (" + why + ")");
        case CardletEDSFailure::Store:
            return s.fail(error, kABStoreError, "could not be saved: " + why);
    }
    // The revisions the server gave what was written, read back: one by one for a few, in one
    // read of the book for many.
    std::map<std::string, std::string> revisions;
    // Unchanged people count here too: 14 unchanged, 1 edited and 6 added make 21, so the book is
    // read whole, although one by one only 7 cards would be fetched. Exactly 20 still goes one by
    // one.
    const size_t writtenCount = out.updated.size() + addedUIDs.size();
    if (writtenCount > 20) {
        std::vector<CardletEDSCard> cards;
        if (s.book->allCards(cards, &why)) {
            for (CardletEDSCard& card : cards)
                revisions.emplace(card.uid, std::move(card.revision));
        }
    } else {
        auto fetch = [&](const std::string& uid) {
            std::optional<CardletEDSCard> card;
            if (s.book->card(uid, card, &why) && card)
                revisions.emplace(uid, card->revision);
        };
        for (const CardletEDSChanges::Update& update : out.updated) {
            if (!update.text.empty())
                fetch(update.uid);
        }
        for (const std::string& uid : addedUIDs)
            fetch(uid);
    }
    // A revision that could not be read back stays empty: the book's next save of that person
    // then finds it changed and merges afresh.
    auto revisionOf = [&](const std::string& uid) {
        auto it = revisions.find(uid);
        return it == revisions.end() ? std::string() : it->second;
    };
    std::unique_lock lock(s.mutex);
    for (size_t i = 0; i < changes.updated.size(); ++i) {
        const CardletEDSChanges::Update& update = out.updated.at(i);  // one for each, in order
        if (auto kept = unchanged.find(i); kept != unchanged.end())
            written.updatedRevisions.push_back(kept->second);
        else
            written.updatedRevisions.push_back(revisionOf(update.uid));
    }
    // The next read then parses the card as the book now holds it.
    for (const CardletEDSChanges::Update& update : out.updated) {
        if (!update.text.empty())
            s.cache.erase(update.uid);
    }
    for (const std::string& uid : out.removed)
        s.cache.erase(uid);
    // The three lists run parallel to changes.added, in its order.
    for (const std::string& uid : addedUIDs) {
        written.addedIDs.push_back(s.identifierFor(uid));
        written.addedRevisions.push_back(revisionOf(uid));
        written.addedUIDs.push_back(uid);
    }
    lock.unlock();  // the probe may take seconds; other books of the source go on meanwhile
    const CardletEDSSource& source = s.book->source();
    // With 3 updates of which 2 are unchanged, no adds and 1 removal this is 3 - 2 + 1 = 2. At
    // zero the server is not probed, so a save that changed nothing never waits for it.
    const size_t changed = writtenCount - unchanged.size() + out.removed.size();
    if (changed > 0 && !source.serverHost.empty() &&
        !CardletServerAnswers(source.serverHost, source.serverPort, kServerProbeBound)) {
        // A save of removals only has no contact to send on.
        const char* what = writtenCount == unchanged.size() ? "the change goes"
                           : changed == 1                   ? "the contact goes"
                                                            : "the contacts go";
        // The contacts are already saved in the book, so a silent server adds a notice but does
        // not make the write fail.
        notices_.push_back("Saved in the address book \"" + source.name +
                           "\" on this computer, but its server " + source.serverHost +
                           " cannot be reached now: " + what +
                           " to your other devices once it can.");
    }
    return true;
}
