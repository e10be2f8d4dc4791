#pragma once
// Where an address book keeps its people. The book talks only to this interface, so a store can
// be SQLite (ABSQLiteStore, the default), the desktop's own address book, or a test's wrapper
// that fails on purpose. A store is used by one book, under that book's mutex.
//
// Platform order is the order in which people were added; identifiers grow in that order, so
// a store answers people sorted by identifier.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AddressBook/ABPeopleList.h"
#include "AddressBook/ABPersonData.h"
#include "AddressBook/ABTypes.h"
#include "Foundation/CFError.h"

// The rules every store keeps, so that two programs (or two books in one) writing the same
// contacts never lose a detail in silence nor make two contacts of a name that had none:
//
// - Revisions. Every person a store hands out (loadPeople, loadPerson, findFirstWithCompositeName)
//   carries the store's revision of it at that read. Every write of the person gives it a new
//   revision, different from every one it had before (SQLite counts up; a vCard folder can use a
//   content hash with a counter, EDS its REV). The book never looks inside a revision.
// - Checked writes. write() re-reads, inside the same transaction or lock that its writes take,
//   the current revision of every person in changes.updated and whether any stored person has a
//   name of changes.absentNames. When a person's revision is not the one the update carries, the
//   person is gone, or a name is taken, the whole write is refused with kABConflictError and
//   nothing is written. Only the check and the writes together are atomic: a check done before
//   taking the lock does not count.
// - What a write answers. On success ABStoreWritten holds the new identifiers, revisions and
//   UIDs, so that the book's next save of the same people carries the right revisions.
// - UIDs. A person added without a UID gets a new one (a random UUID) on its first write, and a
//   stored person keeps its UID for good: an update that carries an empty UID keeps the stored
//   one.
// - Any other failure (the file is unreadable, the disk is full) is kABStoreError; nothing is
//   written then either.
struct ABStoredPerson {
    ABRecordID id = kABRecordInvalidID;
    ABPersonData data;
    // The store's own revision of the record when it was read (a counter in SQLite, EDS's REV,
    // a file's content tag in a vCard folder). Opaque to the book: it only hands it back on save
    // so that the store can refuse a write over a record someone else changed meanwhile.
    std::string revision;
};

// The people a save adds, in the order they were added. Each is made when the store asks for it
// (a snapshot of the book's record at that moment), so that a save of many added people streams
// them into the store instead of holding a second copy of them all. Read it like a vector:
// size(), empty(), [i] and a range-for, each element by value. The book's list is valid only for
// the write() it is handed to.
class ABStoreAddedPeople {
  public:
    ABStoreAddedPeople() = default;
    // People already made (tests and tools).
    ABStoreAddedPeople(std::vector<ABPersonData> people);
    ABStoreAddedPeople(std::initializer_list<ABPersonData> people)
        : ABStoreAddedPeople(std::vector<ABPersonData>(people)) {}
    // `count` people, the i-th made by make(i).
    ABStoreAddedPeople(size_t count, std::function<ABPersonData(size_t)> make)
        : count_(count), make_(std::move(make)) {}

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    ABPersonData operator[](size_t index) const { return make_(index); }

    class iterator {
      public:
        using value_type = ABPersonData;
        using difference_type = std::ptrdiff_t;
        iterator(const ABStoreAddedPeople* people, size_t index) : people_(people), index_(index) {}
        ABPersonData operator*() const { return (*people_)[index_]; }
        iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const iterator& other) const { return index_ == other.index_; }

      private:
        const ABStoreAddedPeople* people_;
        size_t index_;
    };
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, count_}; }

  private:
    size_t count_ = 0;
    std::function<ABPersonData(size_t)> make_;
};

inline ABStoreAddedPeople::ABStoreAddedPeople(std::vector<ABPersonData> people)
    : count_(people.size()) {
    make_ = [kept = std::make_shared<const std::vector<ABPersonData>>(std::move(people))](
                size_t index) { return kept->at(index); };
}

// One save's worth of changes, written all together or not at all.
struct ABStoreChanges {
    // Whole new state of people already stored, each with the revision it was read at.
    std::vector<ABStoredPerson> updated;
    ABStoreAddedPeople added;  // new people, in the order they were added
    std::vector<ABRecordID> removed;
    // Composite names that must still belong to nobody when the changes are written (an add that
    // was decided because no contact had the name); a stored person with one refuses the write.
    std::vector<std::string> absentNames;

    bool empty() const { return updated.empty() && added.empty() && removed.empty(); }
};

// What a successful write gave the people it wrote.
struct ABStoreWritten {
    std::vector<ABRecordID> addedIDs;           // in the order of changes.added
    std::vector<std::string> addedRevisions;    // in the order of changes.added
    std::vector<std::string> addedUIDs;         // the UID each added person has now
    std::vector<std::string> updatedRevisions;  // in the order of changes.updated
};

// A stored person's identifier and composite name (none for a person without one).
struct ABStoredName {
    ABRecordID id = kABRecordInvalidID;
    std::optional<std::string> compositeName;
};

class ABStore {
  public:
    virtual ~ABStore() = default;

    // Every stored person in platform order.
    [[nodiscard]] virtual bool loadPeople(std::vector<ABStoredPerson>& people,
                                          CFErrorRef* error) = 0;
    // The stored person with the identifier; `person` is left empty when there is none.
    [[nodiscard]] virtual bool loadPerson(ABRecordID id, std::optional<ABStoredPerson>& person,
                                          CFErrorRef* error) = 0;
    // Walks the stored people whose stored composite name is exactly `name`, in platform order,
    // and loads the first one that `accept` takes; `found` is left empty when none is taken.
    [[nodiscard]] virtual bool findFirstWithCompositeName(
        std::string_view name, const std::function<bool(ABRecordID)>& accept,
        std::optional<ABStoredPerson>& found, CFErrorRef* error) = 0;
    // Every stored person's identifier and composite name in platform order, for lists of names
    // that need nothing else. This default reads whole people; a store that keeps the names
    // apart reads only them.
    [[nodiscard]] virtual bool loadCompositeNames(std::vector<ABStoredName>& names,
                                                  CFErrorRef* error) {
        std::vector<ABStoredPerson> people;
        if (!loadPeople(people, error))
            return false;
        names.clear();
        names.reserve(people.size());
        for (const ABStoredPerson& person : people)
            names.push_back({person.id, ABCompositeNameOf(person.data)});
        return true;
    }
    // Loads every stored person whose stored composite name is one of `names` and that `accept`
    // takes, each once, name by name and in platform order for each name, at one moment of the
    // store. This default walks findFirstWithCompositeName once for each; a store with an index
    // reads them all in one go.
    [[nodiscard]] virtual bool loadPeopleWithCompositeNames(
        const std::vector<std::string_view>& names, const std::function<bool(ABRecordID)>& accept,
        std::vector<ABStoredPerson>& people, CFErrorRef* error) {
        people.clear();
        for (std::string_view name : names) {
            const size_t before = people.size();
            for (;;) {
                std::optional<ABStoredPerson> found;
                auto notYet = [&](ABRecordID id) {
                    for (size_t i = before; i < people.size(); ++i) {
                        if (people[i].id == id)
                            return false;
                    }
                    return accept(id);
                };
                if (!findFirstWithCompositeName(name, notYet, found, error))
                    return false;
                if (!found)
                    break;
                people.push_back(std::move(*found));
            }
        }
        return true;
    }
    [[nodiscard]] virtual bool containsPerson(ABRecordID id, bool& contains, CFErrorRef* error) = 0;
    [[nodiscard]] virtual bool countPeople(CFIndex& count, CFErrorRef* error) = 0;
    // Whether the whole store can be read back: false, with what is wrong, for a damaged one.
    // Asked before an import writes, so that nothing is written into a book that cannot be
    // read (a write would often succeed, touching only sound parts). A store that cannot tell
    // answers true.
    [[nodiscard]] virtual bool checkIntegrity(CFErrorRef* /*error*/) { return true; }
    // Writes the changes in one transaction, checked as the rules above say. On success
    // `written` says what the people got; on failure nothing at all is written, `written` is
    // empty and *error says what failed: kABConflictError when an updated person was changed or
    // deleted since it was read or a name of changes.absentNames is taken, kABStoreError else.
    [[nodiscard]] virtual bool write(const ABStoreChanges& changes, ABStoreWritten& written,
                                     CFErrorRef* error) = 0;
    // What the user should know about the last successful write although nothing failed (the
    // changes are on this computer but have not reached the book's server yet), each a sentence
    // naming the book; taken once. A store with nothing of the kind answers none.
    virtual std::vector<std::string> takeWriteNotices() { return {}; }

    // A write session, for an import too large to hold in memory until one write: between
    // beginWriteSession and commitWriteSession the store holds its write lock, every write() goes
    // into the one open transaction, and this store's own reads see what the session wrote, so
    // that the book can write people as it goes and drop them. Nobody else writes meanwhile (a
    // concurrent writer waits for the lock or is refused), so nothing read in the session can go
    // stale. Others see nothing of it until the commit, and nothing at all after
    // abandonWriteSession, a failed write() in the session (which ends it, writing nothing) or a
    // crash. A store that cannot hold such a lock says so with supportsWriteSessions, and an
    // import then saves everything in one write() at the end, retried on conflicts.
    virtual bool supportsWriteSessions() const { return false; }
    [[nodiscard]] virtual bool beginWriteSession(CFErrorRef* error) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError,
                   "This address book cannot write in a session");
        return false;
    }
    [[nodiscard]] virtual bool commitWriteSession(CFErrorRef* error) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError, "No write session is open");
        return false;
    }
    virtual void abandonWriteSession() {}

    // What a list of people shows: loadCompositeNames's people in ABPeopleList's order (the
    // default sorts them; a store whose index is in that order answers in it,
    // ABSQLiteStore-List.cpp). The search fields of the same people in the same order, without
    // whole records where the store can (the default reads every person).
    [[nodiscard]] virtual bool loadPeopleList(ABPeopleList& list, CFErrorRef* error);
    [[nodiscard]] virtual bool loadPeopleSearchFields(ABPeopleSearchFields& fields,
                                                      CFErrorRef* error);
};
