/*
 * Holds a person's data behind the record's own mutex and offers it through free functions that
 * accept null references. setCheckedValue, setImage and setUID share one pattern: change the data
 * and raise changeCount_ under the lock, copy the identifier and the book, and tell the book
 * through noteChanged once the lock is released. A save takes its snapshot with data, while
 * attach, setRecordID and detach tie the record to a book or let it go. The multi-value functions
 * check the reference and index before they reach an entry.
 */
#include "AddressBook/ABRecord.h"

#include "AddressBook/ABRecordInternal.h"
#include "Foundation/MultiValue.h"

// ---- the record ------------------------------------------------------------------------------

ABRecord::ABRecord(ABPersonData data)
    : data_(std::move(data)), compositeName_(ABCompositeNameOf(data_)) {}

// An unknown identifier gives null; the check comes before the indexing, which has no bounds check
// of its own.
Value ABRecord::value(ABPropertyID property) const {
    std::lock_guard lock(mutex_);
    return ABPropertyIsKnown(property) ? data_.values[property] : Value();
}

// The composite name is worked out again under the same lock, so no reader sees new parts with an
// old name. id and book are copied out because noteChanged has to run unlocked: the book takes its
// own mutex before a record's, and calling it with this one held could deadlock. The property has
// to be a known one, as it is used as an index.
void ABRecord::setCheckedValue(ABPropertyID property, Value value) {
    ABRecordID id;
    std::weak_ptr<ABAddressBook> book;
    {
        std::lock_guard lock(mutex_);
        data_.values[property] = std::move(value);
        if (ABPropertyAffectsCompositeName(property))
            compositeName_ = ABCompositeNameOf(data_);
        ++changeCount_;
        id = id_;
        book = book_;
    }
    noteChanged(id, book);
}

std::optional<NSData> ABRecord::image() const {
    std::lock_guard lock(mutex_);
    return data_.image;
}

// nullopt removes the image. Setting or removing counts as a change even when the image was
// already the same.
void ABRecord::setImage(std::optional<NSData> image) {
    ABRecordID id;
    std::weak_ptr<ABAddressBook> book;
    {
        std::lock_guard lock(mutex_);
        data_.image = std::move(image);
        ++changeCount_;
        id = id_;
        book = book_;
    }
    noteChanged(id, book);
}

std::optional<std::string> ABRecord::compositeName() const {
    std::lock_guard lock(mutex_);
    return compositeName_;
}

std::string ABRecord::uid() const {
    std::lock_guard lock(mutex_);
    return data_.uid;
}

void ABRecord::setUID(std::string uid) {
    ABRecordID id;
    std::weak_ptr<ABAddressBook> book;
    {
        std::lock_guard lock(mutex_);
        data_.uid = std::move(uid);
        ++changeCount_;
        id = id_;
        book = book_;
    }
    noteChanged(id, book);
}

// Data and count are taken under one lock, so they belong together. If a snapshot was taken at
// count 4 and someone edits the record during the save, changeCount() then gives 5 and shows that
// the saved state is no longer the latest.
ABPersonData ABRecord::data(uint64_t* changeCount) const {
    std::lock_guard lock(mutex_);
    if (changeCount)
        *changeCount = changeCount_;
    return data_;
}

// Swaps the whole state but keeps the identifier and the book. It raises the count, yet unlike the
// setters it does not tell the book.
void ABRecord::replaceData(ABPersonData data) {
    std::lock_guard lock(mutex_);
    data_ = std::move(data);
    compositeName_ = ABCompositeNameOf(data_);
    ++changeCount_;
}

uint64_t ABRecord::changeCount() const {
    std::lock_guard lock(mutex_);
    return changeCount_;
}

ABRecordID ABRecord::recordID() const {
    std::lock_guard lock(mutex_);
    return id_;
}

// The record holds its book weakly, so it does not keep the book alive; null means no book or one
// that is gone.
std::shared_ptr<ABAddressBook> ABRecord::book() const {
    std::lock_guard lock(mutex_);
    return book_.lock();
}

void ABRecord::attach(const std::shared_ptr<ABAddressBook>& book, ABRecordID id) {
    std::lock_guard lock(mutex_);
    book_ = book;
    id_ = id;
}

void ABRecord::setRecordID(ABRecordID id) {
    std::lock_guard lock(mutex_);
    id_ = id;
}

// Leaves changeCount_ alone and tells no one, so a count taken with the snapshot still matches
// after the store has supplied the UID.
void ABRecord::setStoredUID(std::string uid) {
    std::lock_guard lock(mutex_);
    data_.uid = std::move(uid);
}

// The values stay, so the record can still be read and changed; later changes find no book to
// tell.
void ABRecord::detach() {
    std::lock_guard lock(mutex_);
    book_.reset();
    id_ = kABRecordInvalidID;
}

// The locked pointer keeps the book alive for the length of the call. Must not be called with
// mutex_ held.
void ABRecord::noteChanged(ABRecordID id, const std::weak_ptr<ABAddressBook>& book) const {
    // Also for a record added and not yet saved (no identifier): the book writes it whole anyway,
    // but finds it by name.
    if (auto holder = book.lock())
        ABAddressBookRecordDidChange(*holder, *this, id);
}

// ---- records ---------------------------------------------------------------------------------

ABRecordRef ABPersonCreate() {
    return std::make_shared<ABRecord>();
}

Value ABRecordCopyValue(const ABRecordRef& record, ABPropertyID property) {
    return record ? record->value(property) : Value();
}

// Everything is checked before the record is touched, so a refusal leaves the old value in place.
bool ABRecordSetValue(const ABRecordRef& record, ABPropertyID property, const Value& value,
                      CFErrorRef* error) {
    if (!record) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABInvalidValueError, "No record to change");
        return false;
    }
    if (!ABCheckValueForProperty(property, value, error))
        return false;
    if (auto multi = value.asMultiValue()) {
        // The caller may go on changing a mutable multi-value; the record keeps its own copy.
        record->setCheckedValue(property, Value(std::make_shared<const MultiValue>(*multi)));
    } else {
        record->setCheckedValue(property, value);
    }
    return true;
}

bool ABRecordRemoveValue(const ABRecordRef& record, ABPropertyID property, CFErrorRef* error) {
    return ABRecordSetValue(record, property, Value(), error);
}

std::optional<std::string> ABRecordCopyCompositeName(const ABRecordRef& record) {
    return record ? record->compositeName() : std::nullopt;
}

ABRecordID ABRecordGetRecordID(const ABRecordRef& record) {
    return record ? record->recordID() : kABRecordInvalidID;
}

ABPropertyType ABPersonGetTypeOfProperty(ABPropertyID property) {
    const ABPropertyInfo* info = ABPropertyInfoFor(property);
    return info ? info->type : kABInvalidPropertyType;
}

std::string_view ABPersonPropertyName(ABPropertyID property) {
    const ABPropertyInfo* info = ABPropertyInfoFor(property);
    return info ? info->name : std::string_view();
}

bool ABPersonHasImageData(const ABRecordRef& person) {
    return person && person->image();
}

std::optional<NSData> ABPersonCopyImageData(const ABRecordRef& person) {
    return person ? person->image() : std::nullopt;
}

bool ABPersonSetImageData(const ABRecordRef& person, const NSData& imageData, CFErrorRef* error) {
    if (!person) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABInvalidImageError, "No record to change");
        return false;
    }
    if (!ABCheckImageData(imageData, error))
        return false;
    person->setImage(imageData);
    return true;
}

// Removing an image that is not there succeeds too.
bool ABPersonRemoveImageData(const ABRecordRef& person, CFErrorRef* error) {
    if (!person) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABInvalidImageError, "No record to change");
        return false;
    }
    person->setImage(std::nullopt);
    return true;
}

// ---- multi-values ----------------------------------------------------------------------------

namespace {
// With two entries, indexes 0 and 1 pass, while -1, 2 and any index into a null reference do not.
bool inRange(const ABMultiValueRef& multiValue, CFIndex index) {
    return multiValue && index >= 0 && static_cast<size_t>(index) < multiValue->count();
}
}  // namespace

CFIndex ABMultiValueGetCount(const ABMultiValueRef& multiValue) {
    return multiValue ? static_cast<CFIndex>(multiValue->count()) : 0;
}

// nullopt stands both for an index out of range and for an entry without a label; a caller that
// has to tell them apart checks the count first.
std::optional<std::string> ABMultiValueCopyLabelAtIndex(const ABMultiValueRef& multiValue,
                                                        CFIndex index) {
    if (!inRange(multiValue, index))
        return std::nullopt;
    return multiValue->entry(static_cast<size_t>(index)).label;
}

Value ABMultiValueCopyValueAtIndex(const ABMultiValueRef& multiValue, CFIndex index) {
    if (!inRange(multiValue, index))
        return Value();
    return multiValue->entry(static_cast<size_t>(index)).value;
}

ABMultiValueIdentifier ABMultiValueGetIdentifierAtIndex(const ABMultiValueRef& multiValue,
                                                        CFIndex index) {
    if (!inRange(multiValue, index))
        return kABMultiValueInvalidIdentifier;
    return multiValue->entry(static_cast<size_t>(index)).identifier;
}

ABPropertyType ABMultiValueGetPropertyType(const ABMultiValueRef& multiValue) {
    return multiValue ? multiValue->propertyType() : kABInvalidPropertyType;
}

ABMutableMultiValueRef ABMultiValueCreateMutable(ABPropertyType type) {
    return std::make_shared<MultiValue>(type);
}

ABMutableMultiValueRef ABMultiValueCreateMutableCopy(const ABMultiValueRef& multiValue) {
    // A missing multi-value copies as an empty one: callers treat the two alike.
    if (!multiValue)
        return std::make_shared<MultiValue>(kABInvalidPropertyType);
    return std::make_shared<MultiValue>(*multiValue);
}

// A null reference or null value is refused with outIdentifier left as it was. The label is
// copied, so the caller's text may go afterwards.
bool ABMultiValueAddValueAndLabel(const ABMutableMultiValueRef& multiValue, const Value& value,
                                  std::optional<std::string_view> label,
                                  ABMultiValueIdentifier* outIdentifier) {
    if (!multiValue || value.isNull())
        return false;
    std::optional<std::string> ownLabel;
    if (label)
        ownLabel.emplace(*label);
    const int32_t identifier = multiValue->add(value, std::move(ownLabel));
    if (outIdentifier)
        *outIdentifier = identifier;
    return true;
}
