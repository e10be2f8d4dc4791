// The people list from SQLite: identifiers and stored composite names in the list's order, read
// through the name index without loading any record; the search fields in the same order.
#include <sqlite3.h>

#include "AddressBook/ABSQLiteStore.h"

namespace {

// The list's order (ABPeopleListOrderedBefore): people without a name last, NOCASE folds ASCII
// letters only and compares the rest as bytes, as the rule does.
constexpr const char* kListOrder =
    " ORDER BY composite_name IS NULL, composite_name COLLATE NOCASE, composite_name, id";

std::string_view columnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string_view(text,
                                   static_cast<size_t>(sqlite3_column_bytes(statement, column)))
                : std::string_view();
}

}  // namespace

bool ABSQLiteStore::loadPeopleList(ABPeopleList& list, CFErrorRef* error) {
    static const std::string sql =
        std::string("SELECT id, composite_name FROM person") + kListOrder;
    sqlite3_stmt* select = statement(sql);
    if (!select)
        return fail(error, "list the people of");
    list.clear();
    CFIndex count = 0;
    if (countPeople(count, nullptr))
        list.reserve(static_cast<size_t>(count), static_cast<size_t>(count) * 16);
    int step;
    while ((step = sqlite3_step(select)) == SQLITE_ROW) {
        const auto id = static_cast<ABRecordID>(sqlite3_column_int64(select, 0));
        if (sqlite3_column_type(select, 1) == SQLITE_NULL)
            list.append(id, std::nullopt);
        else
            list.append(id, columnText(select, 1));
    }
    sqlite3_reset(select);
    if (step != SQLITE_DONE)
        return fail(error, "list the people of");
    return true;
}

bool ABSQLiteStore::loadPeopleSearchFields(ABPeopleSearchFields& fields, CFErrorRef* error) {
    // One row per person and field, the people in the list's order; a person without any field
    // still has a row (the outer join), so that the fields line up with the list.
    static const std::string sql =
        "SELECT p.id, p.organization, e.property, e.text_value FROM (SELECT id, organization, "
        "composite_name FROM person" +
        std::string(kListOrder) +
        ") AS p LEFT JOIN multi_value_entry AS e ON e.person_id = p.id AND e.property IN (" +
        std::to_string(kABPersonEmailProperty) + ", " + std::to_string(kABPersonPhoneProperty) +
        ") AND e.text_value IS NOT NULL ORDER BY p.composite_name IS NULL, p.composite_name "
        "COLLATE NOCASE, p.composite_name, p.id, e.property, e.position";
    sqlite3_stmt* select = statement(sql);
    if (!select)
        return fail(error, "read the search fields of");
    fields = {};
    ABRecordID current = kABRecordInvalidID;
    std::string text;
    int step;
    while ((step = sqlite3_step(select)) == SQLITE_ROW) {
        const auto id = static_cast<ABRecordID>(sqlite3_column_int64(select, 0));
        if (id != current) {
            if (current != kABRecordInvalidID)
                fields.append(current, text);
            current = id;
            text.clear();
            ABAppendSearchField(text, columnText(select, 1), false);
        }
        if (sqlite3_column_type(select, 3) != SQLITE_NULL) {
            ABAppendSearchField(text, columnText(select, 3),
                                sqlite3_column_int(select, 2) == kABPersonPhoneProperty);
        }
    }
    sqlite3_reset(select);
    if (current != kABRecordInvalidID)
        fields.append(current, text);
    if (step != SQLITE_DONE)
        return fail(error, "read the search fields of");
    return true;
}
