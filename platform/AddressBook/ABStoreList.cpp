// The list calls of a store that has nothing better: every person read whole, then sorted.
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
    std::vector<ABStoredPerson> people;
    std::vector<size_t> order;
    std::vector<std::optional<std::string>> names;
    if (!sortedNames(*this, people, order, names, error))
        return false;
    list.clear();
    for (size_t i : order)
        list.append(people[i].id, names[i]);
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
