// The list calls of a store that has nothing better: its names (or, for the search fields, every
// person read whole), then sorted.
#include <algorithm>
#include <numeric>

#include "AddressBook/ABPersonData.h"
#include "AddressBook/ABStore.h"

namespace {

bool sortedNames(ABStore& store, std::vector<ABStoredPerson>& people, std::vector<size_t>& order,
                 std::vector<std::optional<std::string>>& names, CFErrorRef* error) {
    if (!store.loadPeople(people, error))
        return false;
    names.clear();
    for (const auto& person : people)
        names.push_back(ABCompositeNameOf(person.data));
    order.resize(people.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return ABPeopleListOrderedBefore(names[a], people[a].id, names[b], people[b].id);
    });
    return true;
}

}  // namespace

bool ABStore::loadPeopleList(ABPeopleList& list, CFErrorRef* error) {
    // The store's own names-only read, sorted: the list needs nothing more than it.
    std::vector<ABStoredName> names;
    if (!loadCompositeNames(names, error))
        return false;
    std::stable_sort(names.begin(), names.end(), [](const ABStoredName& a, const ABStoredName& b) {
        return ABPeopleListOrderedBefore(a.compositeName, a.id, b.compositeName, b.id);
    });
    list.clear();
    for (const ABStoredName& name : names)
        list.append(name.id, name.compositeName);
    return true;
}

bool ABStore::loadPeopleSearchFields(ABPeopleSearchFields& fields, CFErrorRef* error) {
    std::vector<ABStoredPerson> people;
    std::vector<size_t> order;
    std::vector<std::optional<std::string>> names;
    if (!sortedNames(*this, people, order, names, error))
        return false;
    fields = {};
    for (size_t i : order)
        fields.append(people[i].id, ABPersonSearchFieldsText(people[i].data));
    return true;
}
