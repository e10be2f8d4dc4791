#include "Classes/ABPersonMerge.h"

#include <cstdint>
#include <optional>

#include "AddressBook/ABPersonUID.h"
#include "Classes/ABPersonDeserializer.h"
#include "Classes/ABPersonSerializer.h"
#include "Classes/ABUtilities.h"
#include "Classes/ABVCardUID.h"

namespace {

// Appends to the target every entry of the source with the label, in the source's order, except
// those that the exception multi-value (when given) holds with the same label and an equal value.
void copy(const ABMultiValueRef& source, const ABLabel& label, const ABMutableMultiValueRef& target,
          const ABMultiValueRef& exception) {
    for (CFIndex index = ABMultiFindLabel(source, label, 0); index >= 0;
         index = ABMultiFindLabel(source, label, index + 1)) {
        const Value value = ABMultiValueCopyValueAtIndex(source, index);
        if (exception && ABMultiFind(exception, label, value, 0) >= 0)
            continue;
        ABMultiValueAddValueAndLabel(target, value, label, nullptr);
    }
}

}  // namespace

bool ABPersonMergeProperty(ABPropertyID property, const ABRecordRef& from, const ABRecordRef& to,
                           bool preferReceived, CFErrorRef* error) {
    if (!preferReceived && !ABRecordCopyValue(to, property).isNull())
        return true;
    const Value received = ABRecordCopyValue(from, property);
    if (received.isNull())
        return true;
    return ABRecordSetValue(to, property, received, error);
}

bool ABPersonMergeMultiProperty(ABPropertyID property, const ABRecordRef& from,
                                const ABRecordRef& to, bool preferReceived, CFErrorRef* error) {
    const ABMultiValueRef received = ABRecordCopyValue(from, property).asMultiValue();
    if (!received)
        return true;
    // A target without the property counts as one with no entries.
    const ABMultiValueRef existing = ABRecordCopyValue(to, property).asMultiValue();
    const CFIndex receivedCount = ABMultiValueGetCount(received);
    const CFIndex existingCount = ABMultiValueGetCount(existing);

    ABMutableMultiValueRef result;
    if (!preferReceived && existing) {
        // Existing entries stay as they are; a received label the contact lacks comes in whole,
        // and an other-labelled value comes in when the contact does not hold it yet.
        result = ABMultiValueCreateMutableCopy(existing);
        for (CFIndex i = 0; i < receivedCount; ++i) {
            const ABLabel label = ABMultiValueCopyLabelAtIndex(received, i);
            const Value value = ABMultiValueCopyValueAtIndex(received, i);
            if (ABMultiFindLabel(existing, label, 0) < 0 ||
                (ABOtherLabel(label) && ABMultiFind(existing, label, value, 0) < 0)) {
                ABMultiValueAddValueAndLabel(result, value, label, nullptr);
            }
        }
    } else {
        result = ABMultiValueCreateMutable(ABPersonGetTypeOfProperty(property));
        for (CFIndex i = 0; i < existingCount; ++i) {
            const ABLabel label = ABMultiValueCopyLabelAtIndex(existing, i);
            const Value value = ABMultiValueCopyValueAtIndex(existing, i);
            const bool first = ABMultiFindLabel(existing, label, 0) == i;
            if (ABOtherLabel(label)) {
                // New received values go before the first existing one; all existing ones stay.
                if (first)
                    copy(received, label, result, existing);
                ABMultiValueAddValueAndLabel(result, value, label, nullptr);
            } else if (ABMultiFindLabel(received, label, 0) < 0) {
                ABMultiValueAddValueAndLabel(result, value, label, nullptr);
            } else if (first) {
                // The received entries take the place of every existing one with the label.
                copy(received, label, result, nullptr);
            }
        }
        for (CFIndex i = 0; i < receivedCount; ++i) {
            const ABLabel label = ABMultiValueCopyLabelAtIndex(received, i);
            if (ABMultiFindLabel(existing, label, 0) < 0) {
                ABMultiValueAddValueAndLabel(result, ABMultiValueCopyValueAtIndex(received, i),
                                             label, nullptr);
            }
        }
    }
    return ABRecordSetValue(to, property, Value(ABMultiValueRef(result)), error);
}

bool ABPersonMergeImage(const ABRecordRef& from, const ABRecordRef& to, bool preferReceived,
                        CFErrorRef* error) {
    if (!preferReceived && ABPersonHasImageData(to))
        return true;
    const std::optional<NSData> picture = ABPersonCopyImageData(from);
    if (!picture)
        return true;
    return ABPersonSetImageData(to, *picture, error);
}

bool ABPersonMergeInto(const ABRecordRef& from, const ABRecordRef& to, bool preferReceived,
                       ABPersonMergeFailure* failure) {
    ABPersonMergeFailure local;
    ABPersonMergeFailure& out = failure ? *failure : local;
    for (const auto& [key, property] : ABPersonSerializer::serializedProperties()) {
        const bool merged =
            (ABPersonGetTypeOfProperty(property) & kABMultiValueMask)
                ? ABPersonMergeMultiProperty(property, from, to, preferReceived, &out.error)
                : ABPersonMergeProperty(property, from, to, preferReceived, &out.error);
        if (!merged) {
            out.property = property;
            return false;
        }
    }
    out.property = kABPropertyInvalidID;
    if (!ABPersonMergeImage(from, to, preferReceived, &out.error))
        return false;
    // A contact that has no identity yet takes the received one, so that the program it came
    // from knows it again; one it has is kept, whatever the mode.
    if (const std::string uid = ABPersonCopyUID(from); !uid.empty() && ABPersonCopyUID(to).empty())
        return ABPersonSetUID(to, uid, &out.error);
    return true;
}

bool ABPersonFindExisting(const ABAddressBookRef& book, const ABRecordRef& received,
                          ABRecordRef& existing, CFErrorRef* error) {
    existing = nullptr;
    const std::optional<std::string> name = ABRecordCopyCompositeName(received);
    if (!name || !book)
        return true;
    CFErrorRef failure;
    existing = ABAddressBookCopyFirstPersonWithCompositeName(book, *name, &failure);
    // No match and no error is simply no match; an error is a book that cannot be read.
    if (!existing && failure) {
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

bool ABPersonMerge(const ABAddressBookRef& book, const ABRecordRef& received,
                   const ABRecordRef& existing, ABPersonMergeMode mode,
                   ABPersonMergeOutcome* outcome, ABPersonMergeFailure* failure) {
    ABPersonMergeFailure local;
    ABPersonMergeFailure& out = failure ? *failure : local;
    out.property = kABPropertyInvalidID;
    if (!existing || mode == ABPersonMergeMode::NewContact) {
        if (outcome)
            *outcome = ABPersonMergeOutcome::Added;
        // A UID names one contact: the received one's, when the contact of its name has it
        // already, is not given to a second contact, which gets a new one.
        if (existing && !ABPersonCopyUID(received).empty() &&
            ABPersonCopyUID(received) == ABPersonCopyUID(existing) &&
            !ABPersonSetUID(received, ABVCardNewUID(), &out.error))
            return false;
        // Chosen as new although a contact has the name: a second one of it is what was asked.
        return existing ? ABAddressBookAddRecord(book, received, &out.error)
                        : ABAddressBookAddRecordExpectingNameFree(book, received, &out.error);
    }
    const ABPersonState before = ABPersonState::of(existing);
    if (!ABPersonMergeInto(received, existing, mode == ABPersonMergeMode::UpdateExisting, &out))
        return false;
    if (outcome) {
        *outcome = ABPersonState::of(existing) == before ? ABPersonMergeOutcome::Unchanged
                                                         : ABPersonMergeOutcome::Updated;
    }
    return true;
}

bool ABPersonSaveWithRetry(const ABAddressBookRef& book, const ABPersonApply& apply,
                           ABPersonMergeFailure* failure) {
    ABPersonMergeFailure local;
    ABPersonMergeFailure& out = failure ? *failure : local;
    out = ABPersonMergeFailure();
    // Writing into a damaged book would seem to work and leave it worse.
    if (!ABAddressBookCheckIntegrity(book, &out.error))
        return false;
    for (int attempt = 1; attempt <= kABImportAttempts; ++attempt) {
        if (attempt > 1)
            ABAddressBookRevert(book);  // drops the stale merge; changed contacts read again
        out = ABPersonMergeFailure();
        if (!apply(attempt, &out)) {
            ABAddressBookRevert(book);
            return false;
        }
        if (ABAddressBookSave(book, &out.error))
            return true;
        if (!out.error || out.error->code() != kABConflictError) {
            ABAddressBookRevert(book);
            return false;
        }
    }
    ABAddressBookRevert(book);
    return false;
}

bool ABPersonImport(const ABAddressBookRef& book, const ABRecordRef& received,
                    ABPersonMergeMode mode, ABPersonMergeOutcome* outcome,
                    ABPersonMergeFailure* failure, ABRecordRef* into) {
    return ABPersonSaveWithRetry(
        book,
        [&](int, ABPersonMergeFailure* f) {
            ABRecordRef existing;
            if (into)
                *into = nullptr;
            if (!ABPersonFindExisting(book, received, existing, &f->error))
                return false;
            if (into && mode != ABPersonMergeMode::NewContact)
                *into = existing;
            return ABPersonMerge(book, received, existing, mode, outcome, f);
        },
        failure);
}

ABRecordRef ABPersonMergePreview(const ABRecordRef& received, const ABRecordRef& existing,
                                 ABPersonMergeMode mode, ABPersonMergeFailure* failure) {
    ABPersonMergeFailure local;
    ABPersonMergeFailure& out = failure ? *failure : local;
    out = ABPersonMergeFailure();
    if (!existing || mode == ABPersonMergeMode::NewContact)
        return received;
    // A duplicate through the payload: a new record in no address book with the existing
    // contact's values. The contact is the user's own, so its picture may be larger than any
    // received one: the reader's bound is lifted.
    std::optional<std::string> payload;
    auto writer = alloc<ABPersonSerializer>();
    if (writer->initWithPerson(existing))
        payload = writer->serialized();
    auto reader = alloc<ABPersonDeserializer>();
    if (!payload || !reader->initWithSerialized(*payload, SIZE_MAX))
        return nullptr;
    ABRecordRef duplicate = reader->person();
    if (!ABPersonMergeInto(received, duplicate, mode == ABPersonMergeMode::UpdateExisting, &out))
        return nullptr;
    return duplicate;
}

std::string ABPersonImportedText(const ABRecordRef& received, ABPersonMergeOutcome outcome,
                                 const ABRecordRef& into) {
    const std::optional<std::string> name = ABRecordCopyCompositeName(received);
    const std::string who = name ? *name : "The contact";
    if (outcome == ABPersonMergeOutcome::Added || !into)
        return who + " has been added to your contacts.";
    // The words of the file import for the same outcomes, and what the contact did not take.
    const bool unchanged = outcome == ABPersonMergeOutcome::Unchanged;
    const ABVCardLeftOut notTaken =
        ABDetailsNotIn(ABPersonState::of(received), ABPersonState::of(into));
    if (!notTaken.empty()) {
        return who + (unchanged ? " is unchanged" : " has been updated") +
               ": the contact keeps its own " + ABDetailsList(notTaken) + ".";
    }
    return who + (unchanged ? " is unchanged: your contacts already have all its details."
                            : " has been updated in your contacts.");
}
