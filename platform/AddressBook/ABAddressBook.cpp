#include "AddressBook/ABAddressBook.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "AddressBook/ABDefaultStore.h"
#include "AddressBook/ABRecordInternal.h"
#include "AddressBook/ABSQLiteStore.h"
#include "Foundation/CardletPaths.h"

// The book object. Its mutex guards everything below; record mutexes are taken inside it, never
// the other way round (see ABRecordInternal.h).
class ABAddressBook : public std::enable_shared_from_this<ABAddressBook> {
  public:
    explicit ABAddressBook(std::unique_ptr<ABStore> store) : store_(std::move(store)) {}
    ABAddressBook(const ABAddressBook&) = delete;
    ABAddressBook& operator=(const ABAddressBook&) = delete;

    std::vector<ABRecordRef> allPeople(CFErrorRef* error);
    std::vector<ABAddressBookName> allNames(CFErrorRef* error);
    CFIndex count();
    ABRecordRef firstWithCompositeName(std::string_view name, CFErrorRef* error);
    std::vector<ABRecordRef> allWithCompositeName(std::string_view name, CFErrorRef* error);
    bool prefetchCompositeNames(const std::vector<std::string>& names, CFErrorRef* error);
    ABRecordRef personWithID(ABRecordID id);
    bool add(const ABRecordRef& record, bool expectNameFree, CFErrorRef* error);
    bool remove(const ABRecordRef& record, CFErrorRef* error);
    bool hasUnsavedChanges();
    bool save(CFErrorRef* error);
    bool checkIntegrity(CFErrorRef* error);
    std::vector<std::string> lastSaveNotices() {
        std::lock_guard lock(mutex_);
        return saveNotices_;
    }
    void revert();
    bool canWriteInSession() {
        std::lock_guard lock(mutex_);
        return store_->supportsWriteSessions();
    }
    bool beginWriteSession(CFErrorRef* error);
    bool saveInSession(ABAddressBookAddedIDs* addedIDs, CFErrorRef* error);
    bool commitWriteSession(CFErrorRef* error);
    void abandonWriteSession();
    void recordDidChange(const ABRecord& record, ABRecordID id);
    // Runs the work on the store under the book's lock, when nothing is held unsaved (the store
    // would not know of it); answers false without running it otherwise.
    bool withSavedStore(const std::function<void(ABStore&)>& work) {
        std::lock_guard lock(mutex_);
        if (!changed_.empty() || !added_.empty() || !removed_.empty())
            return false;
        work(*store_);
        return true;
    }

  private:
    ABRecordRef hold(ABStoredPerson person);
    bool saveLocked(CFErrorRef* error);
    // Lets go of every record held and added: each is detached, and the name index and the
    // prefetched names are dropped with them.
    void dropAll();
    bool inSession_ = false;
    // The name index below: index files a held or added record under its current composite name,
    // unindex takes it out again.
    void index(const ABRecordRef& record);
    void unindex(const ABRecord* record);

    std::mutex mutex_;
    std::unique_ptr<ABStore> store_;
    std::vector<std::string> saveNotices_;       // what the store told of the last save
    std::map<ABRecordID, ABRecordRef> held_;     // stored people handed out, by identifier
    std::set<ABRecordID> changed_;               // held people changed since loaded or saved
    std::vector<ABRecordRef> added_;             // not yet saved, in the order of addition
    std::map<ABRecordID, ABRecordRef> removed_;  // stored people removed, not yet saved
    // The store's revision of each held person when this book read it (or last wrote it): what
    // a save hands back so that the store refuses to write over someone else's change.
    std::unordered_map<ABRecordID, std::string> revisions_;
    // Added records whose composite name must still be free when they are saved.
    std::unordered_set<const ABRecord*> expectingNameFree_;

    // Held and added records by their current composite name, kept current as records change,
    // so that finding a name does not walk every record handed out: an import that matches each
    // card against all the cards before it would otherwise take time growing with the square of
    // the file. Held records are filed by identifier (the first stored one wins), added ones by
    // the order of addition. Made at the first lookup, so that books only listed never pay.
    struct Indexed {
        ABRecordRef record;
        std::optional<std::string> name;
        ABRecordID id = kABRecordInvalidID;  // of a held one
        uint64_t order = 0;                  // of addition, from 1; 0 for a held one
        bool added() const { return order != 0; }
    };
    void buildNameIndex();
    bool nameIndexBuilt_ = false;
    // Names whose stored people are all held (prefetchCompositeNames), so that finding them
    // asks the store nothing more, until the next save or revert.
    std::unordered_set<std::string> prefetched_;
    bool known(const std::string& name) const { return prefetched_.count(name) != 0; }
    std::unordered_map<std::string, std::set<ABRecordID>> heldByName_;
    std::unordered_map<std::string, std::map<uint64_t, ABRecordRef>> addedByName_;
    std::unordered_map<const ABRecord*, Indexed> indexed_;
    uint64_t additions_ = 0;
};

void ABAddressBook::buildNameIndex() {
    nameIndexBuilt_ = true;
    for (const auto& [id, record] : held_)
        index(record);
    for (const ABRecordRef& record : added_)
        index(record);
}

void ABAddressBook::index(const ABRecordRef& record) {
    if (!nameIndexBuilt_)
        return;
    uint64_t order = 0;
    if (auto it = indexed_.find(record.get()); it != indexed_.end()) {
        if (it->second.added())
            order = it->second.order;  // a renamed record keeps its place among the added
        unindex(record.get());
    }
    Indexed entry{record, record->compositeName()};
    const ABRecordID id = record->recordID();
    if (auto held = held_.find(id); held != held_.end() && held->second == record) {
        entry.id = id;
        if (entry.name)
            heldByName_[*entry.name].insert(id);
    } else {
        entry.order = order ? order : ++additions_;
        if (entry.name)
            addedByName_[*entry.name].emplace(entry.order, record);
    }
    indexed_.emplace(record.get(), std::move(entry));
}

void ABAddressBook::unindex(const ABRecord* record) {
    auto it = indexed_.find(record);
    if (it == indexed_.end())
        return;
    const Indexed& entry = it->second;
    if (entry.name && entry.added()) {
        auto named = addedByName_.find(*entry.name);
        named->second.erase(entry.order);
        if (named->second.empty())
            addedByName_.erase(named);
    } else if (entry.name) {
        auto named = heldByName_.find(*entry.name);
        named->second.erase(entry.id);
        if (named->second.empty())
            heldByName_.erase(named);
    }
    indexed_.erase(it);
}

ABRecordRef ABAddressBook::hold(ABStoredPerson person) {
    auto record = std::make_shared<ABRecord>(std::move(person.data));
    record->attach(shared_from_this(), person.id);
    held_.emplace(person.id, record);
    revisions_[person.id] = std::move(person.revision);
    index(record);
    return record;
}

std::vector<ABRecordRef> ABAddressBook::allPeople(CFErrorRef* error) {
    std::lock_guard lock(mutex_);
    std::vector<ABStoredPerson> stored;
    if (!store_->loadPeople(stored, error))
        return {};
    std::vector<ABRecordRef> people;
    people.reserve(stored.size() + added_.size());
    for (ABStoredPerson& person : stored) {
        if (removed_.count(person.id))
            continue;
        // A record already handed out is this book's copy, unsaved changes and all.
        if (auto it = held_.find(person.id); it != held_.end()) {
            people.push_back(it->second);
        } else {
            people.push_back(hold(std::move(person)));
        }
    }
    people.insert(people.end(), added_.begin(), added_.end());
    return people;
}

std::vector<ABAddressBookName> ABAddressBook::allNames(CFErrorRef* error) {
    std::lock_guard lock(mutex_);
    std::vector<ABStoredName> stored;
    if (!store_->loadCompositeNames(stored, error))
        return {};
    std::vector<ABAddressBookName> names;
    names.reserve(stored.size() + added_.size());
    for (ABStoredName& name : stored) {
        if (removed_.count(name.id))
            continue;
        // A record already handed out may have been renamed since it was stored.
        if (auto it = held_.find(name.id); it != held_.end())
            names.push_back({name.id, it->second->compositeName()});
        else
            names.push_back({name.id, std::move(name.compositeName)});
    }
    for (const ABRecordRef& record : added_)
        names.push_back({kABRecordInvalidID, record->compositeName()});
    return names;
}

CFIndex ABAddressBook::count() {
    std::lock_guard lock(mutex_);
    CFIndex stored = 0;
    if (!store_->countPeople(stored, nullptr))
        stored = 0;
    return std::max<CFIndex>(0, stored - static_cast<CFIndex>(removed_.size())) +
           static_cast<CFIndex>(added_.size());
}

ABRecordRef ABAddressBook::firstWithCompositeName(std::string_view name, CFErrorRef* error) {
    std::lock_guard lock(mutex_);
    if (!nameIndexBuilt_)
        buildNameIndex();
    const std::string key(name);
    // The records handed out may have changed since they were stored, so their own names count
    // rather than the stored ones; the first of them that is still stored is one candidate.
    ABRecordRef heldMatch;
    ABRecordID heldID = kABRecordInvalidID;
    if (auto named = heldByName_.find(key); named != heldByName_.end()) {
        for (ABRecordID id : named->second) {
            if (held_.at(id)->compositeName() != name)
                continue;  // renamed by another thread a moment ago: it is about to be refiled
            bool stored = false;
            if (!store_->containsPerson(id, stored, error))
                return nullptr;
            if (!stored)
                continue;
            heldMatch = held_.at(id);
            heldID = id;
            break;
        }
    }
    // The other candidate: the first stored person that has not been handed out (nor removed),
    // found through the index on stored names.
    std::optional<ABStoredPerson> found;
    auto accept = [&](ABRecordID id) {
        if (heldMatch && id > heldID)
            return true;  // the held one comes first; stop looking
        return held_.count(id) == 0 && removed_.count(id) == 0;
    };
    if (!known(key) && !store_->findFirstWithCompositeName(name, accept, found, error))
        return nullptr;
    if (found && (!heldMatch || found->id < heldID))
        return hold(std::move(*found));
    if (heldMatch)
        return heldMatch;
    // Records added and not yet saved come after every stored one.
    if (auto named = addedByName_.find(key); named != addedByName_.end()) {
        for (const auto& [order, record] : named->second) {
            if (record->compositeName() == name)
                return record;
        }
    }
    return nullptr;
}

std::vector<ABRecordRef> ABAddressBook::allWithCompositeName(std::string_view name,
                                                             CFErrorRef* error) {
    std::lock_guard lock(mutex_);
    if (!nameIndexBuilt_)
        buildNameIndex();
    const std::string key(name);
    // Stored people, held or not, by identifier (platform order), found through the indexes: the
    // held ones under their current names, the others through the store's index on stored names.
    std::map<ABRecordID, ABRecordRef> stored;
    if (auto named = heldByName_.find(key); named != heldByName_.end()) {
        for (ABRecordID id : named->second) {
            bool contains = false;
            if (held_.at(id)->compositeName() != name)
                continue;  // renamed by another thread a moment ago: it is about to be refiled
            if (!store_->containsPerson(id, contains, error))
                return {};
            if (contains)
                stored.emplace(id, held_.at(id));
        }
    }
    // The others in one read of the store.
    std::vector<ABStoredPerson> found;
    auto accept = [&](ABRecordID id) { return held_.count(id) == 0 && removed_.count(id) == 0; };
    if (!known(key) && !store_->loadPeopleWithCompositeNames({name}, accept, found, error))
        return {};
    for (ABStoredPerson& person : found) {
        const ABRecordID id = person.id;
        stored.emplace(id, hold(std::move(person)));
    }
    std::vector<ABRecordRef> people;
    people.reserve(stored.size());
    for (auto& [id, record] : stored)
        people.push_back(std::move(record));
    // Records added and not yet saved come after every stored one.
    if (auto named = addedByName_.find(key); named != addedByName_.end()) {
        for (const auto& [order, record] : named->second) {
            if (record->compositeName() == name)
                people.push_back(record);
        }
    }
    return people;
}

bool ABAddressBook::prefetchCompositeNames(const std::vector<std::string>& names,
                                           CFErrorRef* error) {
    std::lock_guard lock(mutex_);
    if (!nameIndexBuilt_)
        buildNameIndex();
    std::unordered_set<std::string_view> seen;
    std::vector<std::string_view> wanted;
    for (const std::string& name : names) {
        if (!known(name) && seen.insert(name).second)
            wanted.push_back(name);
    }
    if (wanted.empty())
        return true;
    std::vector<ABStoredPerson> found;
    auto accept = [&](ABRecordID id) { return held_.count(id) == 0 && removed_.count(id) == 0; };
    if (!store_->loadPeopleWithCompositeNames(wanted, accept, found, error))
        return false;
    for (ABStoredPerson& person : found)
        hold(std::move(person));
    for (std::string_view name : wanted)
        prefetched_.emplace(name);
    return true;
}

ABRecordRef ABAddressBook::personWithID(ABRecordID id) {
    std::lock_guard lock(mutex_);
    if (auto it = held_.find(id); it != held_.end())
        return it->second;
    if (removed_.count(id))
        return nullptr;
    std::optional<ABStoredPerson> person;
    if (!store_->loadPerson(id, person, nullptr) || !person)
        return nullptr;
    return hold(std::move(*person));
}

bool ABAddressBook::add(const ABRecordRef& record, bool expectNameFree, CFErrorRef* error) {
    if (!record) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABInvalidValueError, "No record to add");
        return false;
    }
    std::lock_guard lock(mutex_);
    const std::shared_ptr<ABAddressBook> owner = record->book();
    if (owner.get() == this) {
        const ABRecordID id = record->recordID();
        if (auto it = removed_.find(id); it != removed_.end() && it->second == record) {
            // Removed and added again before a save: simply not removed any more.
            held_.emplace(id, record);
            removed_.erase(it);
            index(record);
        }
        return true;
    }
    if (owner) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABRecordInOtherBookError,
                   "The record belongs to another address book");
        return false;
    }
    record->attach(shared_from_this(), kABRecordInvalidID);
    added_.push_back(record);
    if (expectNameFree)
        expectingNameFree_.insert(record.get());
    index(record);
    return true;
}

bool ABAddressBook::remove(const ABRecordRef& record, CFErrorRef* error) {
    std::lock_guard lock(mutex_);
    if (!record || record->book().get() != this) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABRecordInOtherBookError,
                   "The record is not in this address book");
        return false;
    }
    if (auto it = std::find(added_.begin(), added_.end(), record); it != added_.end()) {
        unindex(record.get());
        expectingNameFree_.erase(record.get());
        added_.erase(it);
        record->detach();
        return true;
    }
    const ABRecordID id = record->recordID();
    if (auto it = held_.find(id); it != held_.end() && it->second == record) {
        unindex(record.get());
        held_.erase(it);
        changed_.erase(id);
        removed_.emplace(id, record);
    }
    return true;
}

bool ABAddressBook::hasUnsavedChanges() {
    std::lock_guard lock(mutex_);
    return !changed_.empty() || !added_.empty() || !removed_.empty();
}

bool ABAddressBook::save(CFErrorRef* error) {
    std::lock_guard lock(mutex_);
    return saveLocked(error);
}

bool ABAddressBook::saveLocked(CFErrorRef* error) {
    prefetched_.clear();  // others may have written since; a save is where that shows
    saveNotices_.clear();
    // Snapshots, each with the change count it was taken at: a record changed by another thread
    // while the save runs stays changed afterwards. Added records are snapshot one at a time as
    // the store writes them, so a large import is never held twice.
    ABStoreChanges changes;
    std::vector<uint64_t> updatedCounts, addedCounts;
    changes.updated.reserve(changed_.size());
    updatedCounts.reserve(changed_.size());
    for (ABRecordID id : changed_) {
        uint64_t changeCount = 0;
        ABPersonData data = held_.at(id)->data(&changeCount);
        changes.updated.push_back({id, std::move(data), revisions_[id]});
        updatedCounts.push_back(changeCount);
    }
    addedCounts.assign(added_.size(), 0);
    changes.added = ABStoreAddedPeople(
        added_.size(), [this, &addedCounts](size_t i) { return added_[i]->data(&addedCounts[i]); });
    for (const ABRecordRef& record : added_) {
        if (!expectingNameFree_.count(record.get()))
            continue;
        if (auto name = record->compositeName())
            changes.absentNames.push_back(std::move(*name));
    }
    changes.removed.reserve(removed_.size());
    for (const auto& [id, record] : removed_)
        changes.removed.push_back(id);
    if (changes.empty())
        return true;

    ABStoreWritten written;
    if (!store_->write(changes, written, error))
        return false;  // everything stays pending
    saveNotices_ = store_->takeWriteNotices();

    for (size_t i = 0; i < changes.updated.size(); ++i) {
        const ABRecordID id = changes.updated[i].id;
        revisions_[id] = std::move(written.updatedRevisions.at(i));
        if (held_.at(id)->changeCount() == updatedCounts[i])
            changed_.erase(id);
    }
    for (size_t i = 0; i < added_.size(); ++i) {
        const ABRecordRef& record = added_[i];
        const ABRecordID id = written.addedIDs.at(i);
        record->setRecordID(id);
        record->setStoredUID(std::move(written.addedUIDs.at(i)));
        held_.emplace(id, record);
        revisions_[id] = std::move(written.addedRevisions.at(i));
        index(record);
        if (record->changeCount() != addedCounts[i])
            changed_.insert(id);
    }
    added_.clear();
    expectingNameFree_.clear();
    for (const auto& [id, record] : removed_) {
        record->detach();
        revisions_.erase(id);
    }
    removed_.clear();
    return true;
}

bool ABAddressBook::checkIntegrity(CFErrorRef* error) {
    std::lock_guard lock(mutex_);
    return store_->checkIntegrity(error);
}

void ABAddressBook::revert() {
    std::lock_guard lock(mutex_);
    prefetched_.clear();
    for (auto& [id, record] : removed_)
        held_.emplace(id, record);
    for (const auto& [id, record] : removed_)
        changed_.insert(id);  // may have changed before
    removed_.clear();
    for (ABRecordID id : changed_) {
        const ABRecordRef record = held_.at(id);
        std::optional<ABStoredPerson> person;
        if (store_->loadPerson(id, person, nullptr) && person) {
            record->replaceData(std::move(person->data));
            revisions_[id] = std::move(person->revision);
            index(record);
        } else {
            // Gone from the store (or unreadable): no longer this book's.
            unindex(record.get());
            record->detach();
            held_.erase(id);
            revisions_.erase(id);
        }
    }
    changed_.clear();
    for (const ABRecordRef& record : added_) {
        unindex(record.get());
        record->detach();
    }
    added_.clear();
    expectingNameFree_.clear();
}

void ABAddressBook::dropAll() {
    for (const auto& [id, record] : held_)
        record->detach();
    for (const ABRecordRef& record : added_)
        record->detach();
    for (const auto& [id, record] : removed_)
        record->detach();
    held_.clear();
    changed_.clear();
    added_.clear();
    removed_.clear();
    revisions_.clear();
    expectingNameFree_.clear();
    prefetched_.clear();
    heldByName_.clear();
    addedByName_.clear();
    indexed_.clear();
    nameIndexBuilt_ = false;
}

bool ABAddressBook::beginWriteSession(CFErrorRef* error) {
    std::lock_guard lock(mutex_);
    if (inSession_ || !changed_.empty() || !added_.empty() || !removed_.empty()) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError,
                   inSession_ ? "A write session is open already"
                              : "The address book has unsaved changes");
        return false;
    }
    if (!store_->supportsWriteSessions()) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError,
                   "This address book cannot write in a session");
        return false;
    }
    if (!store_->beginWriteSession(error))
        return false;
    // What was read before the lock was taken may be stale by now.
    dropAll();
    inSession_ = true;
    return true;
}

bool ABAddressBook::saveInSession(ABAddressBookAddedIDs* addedIDs, CFErrorRef* error) {
    std::lock_guard lock(mutex_);
    if (!inSession_) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError, "No write session is open");
        return false;
    }
    const std::vector<ABRecordRef> adding = added_;
    const bool saved = saveLocked(error);
    if (saved && addedIDs) {
        addedIDs->clear();
        addedIDs->reserve(adding.size());
        for (const ABRecordRef& record : adding)
            addedIDs->emplace_back(record.get(), record->recordID());
    }
    if (!saved) {
        // The store has rolled the whole session back: nothing of it is written.
        store_->abandonWriteSession();
        inSession_ = false;
    }
    dropAll();
    return saved;
}

bool ABAddressBook::commitWriteSession(CFErrorRef* error) {
    std::lock_guard lock(mutex_);
    if (!inSession_) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError, "No write session is open");
        return false;
    }
    bool ok = saveLocked(error);
    inSession_ = false;
    if (ok)
        ok = store_->commitWriteSession(error);
    else
        store_->abandonWriteSession();
    dropAll();
    return ok;
}

void ABAddressBook::abandonWriteSession() {
    std::lock_guard lock(mutex_);
    if (!inSession_)
        return;
    inSession_ = false;
    store_->abandonWriteSession();
    dropAll();
}

void ABAddressBook::recordDidChange(const ABRecord& record, ABRecordID id) {
    std::lock_guard lock(mutex_);
    if (id != kABRecordInvalidID && held_.count(id))
        changed_.insert(id);
    // Its name may be another now.
    if (auto it = indexed_.find(&record); it != indexed_.end()) {
        const ABRecordRef kept = it->second.record;  // index() replaces the entry
        if (kept->compositeName() != it->second.name)
            index(kept);
    }
}

void ABAddressBookRecordDidChange(ABAddressBook& book, const ABRecord& record, ABRecordID id) {
    book.recordDidChange(record, id);
}

// ---- the functions -------------------------------------------------------------------------

std::filesystem::path ABAddressBookDefaultPath() {
    return CardletPaths::dataDirectory() / "AddressBook.sqlite";
}

ABAddressBookRef ABAddressBookCreate(CFErrorRef* error) {
    if (const ABDefaultStoreOpener open = ABAddressBookDefaultStoreOpener()) {
        std::unique_ptr<ABStore> store = open(error);
        return store ? ABAddressBookCreateWithStore(std::move(store)) : nullptr;
    }
    return ABAddressBookCreateWithPath(ABAddressBookDefaultPath(), error);
}

ABAddressBookRef ABAddressBookCreateWithPath(const std::filesystem::path& path, CFErrorRef* error) {
    auto store = std::make_unique<ABSQLiteStore>();
    if (!store->initWithPath(path, {}, error))
        return nullptr;
    return ABAddressBookCreateWithStore(std::move(store));
}

ABAddressBookRef ABAddressBookCreateWithStore(std::unique_ptr<ABStore> store) {
    if (!store)
        return nullptr;
    return std::make_shared<ABAddressBook>(std::move(store));
}

std::vector<ABRecordRef> ABAddressBookCopyArrayOfAllPeople(const ABAddressBookRef& book,
                                                           CFErrorRef* error) {
    return book ? book->allPeople(error) : std::vector<ABRecordRef>();
}

std::vector<ABAddressBookName> ABAddressBookCopyArrayOfAllNames(const ABAddressBookRef& book,
                                                                CFErrorRef* error) {
    return book ? book->allNames(error) : std::vector<ABAddressBookName>();
}

CFIndex ABAddressBookGetPersonCount(const ABAddressBookRef& book) {
    return book ? book->count() : 0;
}

ABRecordRef ABAddressBookCopyFirstPersonWithCompositeName(const ABAddressBookRef& book,
                                                          std::string_view compositeName,
                                                          CFErrorRef* error) {
    return book ? book->firstWithCompositeName(compositeName, error) : nullptr;
}

std::vector<ABRecordRef> ABAddressBookCopyPeopleWithCompositeName(const ABAddressBookRef& book,
                                                                  std::string_view compositeName,
                                                                  CFErrorRef* error) {
    return book ? book->allWithCompositeName(compositeName, error) : std::vector<ABRecordRef>();
}

bool ABAddressBookPrefetchCompositeNames(const ABAddressBookRef& book,
                                         const std::vector<std::string>& names, CFErrorRef* error) {
    return book && book->prefetchCompositeNames(names, error);
}

ABRecordRef ABAddressBookGetPersonWithRecordID(const ABAddressBookRef& book, ABRecordID id) {
    return book ? book->personWithID(id) : nullptr;
}

bool ABAddressBookAddRecord(const ABAddressBookRef& book, const ABRecordRef& record,
                            CFErrorRef* error) {
    if (!book) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError, "No address book");
        return false;
    }
    return book->add(record, false, error);
}

bool ABAddressBookAddRecordExpectingNameFree(const ABAddressBookRef& book,
                                             const ABRecordRef& record, CFErrorRef* error) {
    if (!book) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError, "No address book");
        return false;
    }
    return book->add(record, true, error);
}

bool ABAddressBookRemoveRecord(const ABAddressBookRef& book, const ABRecordRef& record,
                               CFErrorRef* error) {
    if (!book) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError, "No address book");
        return false;
    }
    return book->remove(record, error);
}

bool ABAddressBookHasUnsavedChanges(const ABAddressBookRef& book) {
    return book && book->hasUnsavedChanges();
}

bool ABAddressBookSave(const ABAddressBookRef& book, CFErrorRef* error) {
    if (!book) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError, "No address book");
        return false;
    }
    return book->save(error);
}

std::vector<std::string> ABAddressBookCopyLastSaveNotices(const ABAddressBookRef& book) {
    return book ? book->lastSaveNotices() : std::vector<std::string>{};
}

bool ABAddressBookCheckIntegrity(const ABAddressBookRef& book, CFErrorRef* error) {
    if (!book) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError, "No address book");
        return false;
    }
    return book->checkIntegrity(error);
}

void ABAddressBookRevert(const ABAddressBookRef& book) {
    if (book)
        book->revert();
}

bool ABAddressBookCanWriteInSession(const ABAddressBookRef& book) {
    return book && book->canWriteInSession();
}

bool ABAddressBookBeginWriteSession(const ABAddressBookRef& book, CFErrorRef* error) {
    if (!book) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError, "No address book");
        return false;
    }
    return book->beginWriteSession(error);
}

bool ABAddressBookSaveInSession(const ABAddressBookRef& book, ABAddressBookAddedIDs* addedIDs,
                                CFErrorRef* error) {
    if (!book) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError, "No address book");
        return false;
    }
    return book->saveInSession(addedIDs, error);
}

bool ABAddressBookCommitWriteSession(const ABAddressBookRef& book, CFErrorRef* error) {
    if (!book) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError, "No address book");
        return false;
    }
    return book->commitWriteSession(error);
}

void ABAddressBookAbandonWriteSession(const ABAddressBookRef& book) {
    if (book)
        book->abandonWriteSession();
}

bool ABAddressBookWithSavedStore(const ABAddressBookRef& book,
                                 const std::function<void(ABStore&)>& work) {
    return book && book->withSavedStore(work);
}
