#include "Classes/ABPersonMerge.h"

#include <array>
#include <cstdint>
#include <optional>

#include "Classes/ABPersonDeserializer.h"
#include "Classes/ABPersonSerializer.h"
#include "Classes/ABUtilities.h"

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

// Every value and the picture of a record, to tell whether a merge changed it.
struct RecordState {
    std::array<Value, kABPersonPropertyCount> values;
    std::optional<NSData> image;

    static RecordState of(const ABRecordRef& record) {
        RecordState state;
        for (ABPropertyID p = 0; p < kABPersonPropertyCount; ++p)
            state.values[static_cast<size_t>(p)] = ABRecordCopyValue(record, p);
        state.image = ABPersonCopyImageData(record);
        return state;
    }
    // Values compare deeply (CFEqual).
    friend bool operator==(const RecordState&, const RecordState&) = default;
};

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
    return ABPersonMergeImage(from, to, preferReceived, &out.error);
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
        // Chosen as new although a contact has the name: a second one of it is what was asked.
        return existing ? ABAddressBookAddRecord(book, received, &out.error)
                        : ABAddressBookAddRecordExpectingNameFree(book, received, &out.error);
    }
    const RecordState before = RecordState::of(existing);
    if (!ABPersonMergeInto(received, existing, mode == ABPersonMergeMode::UpdateExisting, &out))
        return false;
    if (outcome) {
        *outcome = RecordState::of(existing) == before ? ABPersonMergeOutcome::Unchanged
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
                    ABPersonMergeFailure* failure) {
    return ABPersonSaveWithRetry(
        book,
        [&](int, ABPersonMergeFailure* f) {
            ABRecordRef existing;
            return ABPersonFindExisting(book, received, existing, &f->error) &&
                   ABPersonMerge(book, received, existing, mode, outcome, f);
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

std::string ABPersonImportedText(const ABRecordRef& received, bool added) {
    const std::optional<std::string> name = ABRecordCopyCompositeName(received);
    const std::string who = name ? *name : "The contact";
    return who +
           (added ? " has been added to your contacts." : " has been updated in your contacts.");
}
