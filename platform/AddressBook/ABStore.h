#pragma once
// Where an address book keeps its people. The book talks only to this interface, so a store can
// be SQLite (ABSQLiteStore, the default), the desktop's own address book, or a test's wrapper
// that fails on purpose. A store is used by one book, under that book's mutex.
//
// Platform order is the order in which people were added; identifiers grow in that order, so
// a store answers people sorted by identifier.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AddressBook/ABPersonData.h"
#include "AddressBook/ABTypes.h"
#include "Foundation/CFError.h"

struct ABStoredPerson {
    ABRecordID id = kABRecordInvalidID;
    ABPersonData data;
    // The store's own revision of the record when it was read (a counter in SQLite, EDS's REV,
    // a file's content tag in a vCard folder). Opaque to the book: it only hands it back on save
    // so that the store can refuse a write over a record someone else changed meanwhile.
    std::string revision;
};

// One save's worth of changes, written all together or not at all.
struct ABStoreChanges {
    std::vector<ABStoredPerson> updated;  // whole new state of people already stored
    std::vector<ABPersonData> added;      // new people, in the order they were added
    std::vector<ABRecordID> removed;
    // Composite names that must still belong to nobody when the changes are written (an add that
    // was decided because no contact had the name); a stored person with one refuses the write.
    std::vector<std::string> absentNames;

    bool empty() const { return updated.empty() && added.empty() && removed.empty(); }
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
    [[nodiscard]] virtual bool loadPerson(ABRecordID id, std::optional<ABPersonData>& person,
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
    // Writes the changes in one transaction. On success `addedIDs` holds the new people's
    // identifiers in the order of changes.added; on failure nothing at all is written and *error
    // says what failed. Updating a person that is no longer stored is a failure. An updated
    // person whose stored revision is no longer the one it carries, or a stored person with one
    // of changes.absentNames, refuses the whole write with kABConflictError.
    [[nodiscard]] virtual bool write(const ABStoreChanges& changes,
                                     std::vector<ABRecordID>& addedIDs, CFErrorRef* error) = 0;
};
