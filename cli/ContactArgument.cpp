/*
 * Turns one CONTACT argument into records of an open book by trying an ID, then an exact composite
 * name, then a name in any letter case, stopping at the first step that finds something. A failure
 * prints its own message to standard error and gives an empty vector, so callers need only test
 * for empty and stop.
 */
#include "cli/ContactArgument.h"

#include <cstdio>

#include "Classes/ABPersonSearch.h"
#include "cli/CommandArguments.h"
#include "cli/PrintableText.h"

namespace {

// Longer than any name worth looking for.
constexpr size_t kMaxContactLength = 64 * 1024;
// Candidates listed for an argument that names several; the rest are counted.
constexpr size_t kMaxListed = 20;

void refuseSeveral(const std::vector<ABRecordRef>& found, std::string_view argument,
                   std::string_view command) {
    // A string_view need not end in a null character, so the command is printed with its length as
    // the precision.
    std::fprintf(stderr, "cardlet %.*s: %zu contacts match \"%s\"; give the ID of one:\n",
                 static_cast<int>(command.size()), command.data(), found.size(),
                 printableText(argument).c_str());
    for (size_t i = 0; i < found.size() && i < kMaxListed; ++i) {
        std::fprintf(stderr, "  %d\t%s\n", ABRecordGetRecordID(found[i]),
                     printableText(ABRecordCopyCompositeName(found[i]).value_or("")).c_str());
    }
    // With 25 matches, 20 are listed and this line says "... and 5 more".
    if (found.size() > kMaxListed)
        std::fprintf(stderr, "  ... and %zu more\n", found.size() - kMaxListed);
}

}  // namespace

std::vector<ABRecordRef> contactsForArgument(const ABAddressBookRef& book,
                                             std::string_view argument, std::string_view command,
                                             ContactNames names) {
    const auto fail = [&](const char* why) {
        std::fprintf(stderr, "cardlet %.*s: %s\n", static_cast<int>(command.size()), command.data(),
                     why);
        return std::vector<ABRecordRef>{};
    };
    if (argument.empty())
        return fail("an empty CONTACT names no contact");
    if (argument.size() > kMaxContactLength)
        return fail("the contact's name is too long");
    // An ID wins over a name. When no record has that ID the argument goes on to the name steps,
    // so a contact named "42" can still be found while no record 42 exists.
    if (const auto id = contactRecordID(argument)) {
        if (ABRecordRef person = ABAddressBookGetPersonWithRecordID(book, *id))
            return {person};
    }
    CFErrorRef error;
    std::vector<ABRecordRef> exact =
        ABAddressBookCopyPeopleWithCompositeName(book, argument, &error);
    std::vector<ABRecordRef> anyCase;
    // An error in the exact lookup skips this scan, and the check after it reports errors from
    // either step.
    if (!error && exact.empty()) {
        for (const ABAddressBookName& name : ABAddressBookCopyArrayOfAllNames(book, &error)) {
            if (!name.compositeName || !ABTextEqualsIgnoringCase(*name.compositeName, argument))
                continue;
            // Stored ones by identifier; one added and not saved cannot be named that way.
            if (ABRecordRef person = ABAddressBookGetPersonWithRecordID(book, name.id))
                anyCase.push_back(person);
        }
    }
    if (error)
        return fail(CFErrorCopyDescription(error).c_str());
    const bool byExactName = !exact.empty();
    std::vector<ABRecordRef>& found = byExactName ? exact : anyCase;
    if (found.empty()) {
        std::fprintf(
            stderr, "cardlet %.*s: no contact has the ID or name \"%s\" (see cardlet search)\n",
            static_cast<int>(command.size()), command.data(), printableText(argument).c_str());
        return {};
    }
    // Two contacts named "Ann Lee" are both returned for "Ann Lee" under EveryExact but refused
    // under One; "ann lee", matching both only by ignoring case, is refused either way.
    if (found.size() > 1 && !(byExactName && names == ContactNames::EveryExact)) {
        refuseSeveral(found, argument, command);
        return {};
    }
    return found;
}
