/*
 * Builds the rows of a people list and the text they are searched by, each by one of two routes. A
 * book with nothing unsaved lets its store answer under the book's lock; otherwise the rows are
 * worked out from the book's own records. Both of these fallbacks sort with the same comparison,
 * so their rows line up as long as the book does not change between the calls.
 */
#include <algorithm>
#include <numeric>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABStore.h"
#include "Foundation/MultiValue.h"

namespace {

// The book's own records in the list's order, for a book that holds unsaved changes.
std::vector<std::pair<ABRecordRef, std::optional<std::string>>> sortedRecords(
    const ABAddressBookRef& book, CFErrorRef* error) {
    std::vector<std::pair<ABRecordRef, std::optional<std::string>>> people;
    for (auto& record : ABAddressBookCopyArrayOfAllPeople(book, error))
        people.emplace_back(record, ABRecordCopyCompositeName(record));
    // Added records not yet saved share kABRecordInvalidID, so two with the same name compare
    // equal; the stable sort keeps them in the order they were added.
    std::stable_sort(people.begin(), people.end(), [](const auto& a, const auto& b) {
        return ABPeopleListOrderedBefore(a.second, ABRecordGetRecordID(a.first), b.second,
                                         ABRecordGetRecordID(b.first));
    });
    return people;
}

}  // namespace

bool ABAddressBookCopyPeopleList(const ABAddressBookRef& book, ABPeopleList& list,
                                 CFErrorRef* error) {
    // Carries the store's result out of the callback, since the call itself only tells whether the
    // work ran. A failed store read thus returns false here instead of falling through to the
    // book's own records.
    bool ok = true;
    if (ABAddressBookWithSavedStore(
            book, [&](ABStore& store) { ok = store.loadPeopleList(list, error); }))
        return ok;
    // Unsaved changes count: the book's own names (renamed, removed and added records as they
    // are now), sorted.
    std::vector<ABAddressBookName> names = ABAddressBookCopyArrayOfAllNames(book, error);
    std::stable_sort(
        names.begin(), names.end(), [](const ABAddressBookName& a, const ABAddressBookName& b) {
            return ABPeopleListOrderedBefore(a.compositeName, a.id, b.compositeName, b.id);
        });
    list.clear();
    for (const ABAddressBookName& name : names)
        list.append(name.id, name.compositeName);
    return true;
}

bool ABAddressBookCopyPeopleSearchFields(const ABAddressBookRef& book, ABPeopleSearchFields& fields,
                                         CFErrorRef* error) {
    bool ok = true;
    if (ABAddressBookWithSavedStore(
            book, [&](ABStore& store) { ok = store.loadPeopleSearchFields(fields, error); }))
        return ok;
    fields = {};
    for (const auto& [record, name] : sortedRecords(book, error)) {
        std::string text;
        if (auto organization = ABRecordCopyValue(record, kABPersonOrganizationProperty).asText())
            ABAppendSearchField(text, *organization, false);
        // Emails go in before phones, after the organization; the flag is true for phone values
        // alone.
        for (ABPropertyID property : {kABPersonEmailProperty, kABPersonPhoneProperty}) {
            auto values = ABRecordCopyValue(record, property).asMultiValue();
            for (CFIndex i = 0; i < ABMultiValueGetCount(values); ++i) {
                if (auto value = ABMultiValueCopyValueAtIndex(values, i).asText())
                    ABAppendSearchField(text, *value, property == kABPersonPhoneProperty);
            }
        }
        // A record with none of these values still gets a row, with empty text.
        fields.append(ABRecordGetRecordID(record), text);
    }
    return true;
}
