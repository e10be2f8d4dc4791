#pragma once
// The person record itself, for the address book's own code. Everything above the AddressBook
// layer uses the ABRecord... and ABPerson... functions instead.
//
// Locking: a record's state is guarded by its own mutex. The book locks its mutex first and then
// a record's; a record never calls into its book while holding its own mutex, so the two orders
// cannot cross.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "AddressBook/ABPersonData.h"
#include "AddressBook/ABRecord.h"

class ABAddressBook;

class ABRecord {
  public:
    ABRecord() = default;
    explicit ABRecord(ABPersonData data);
    ABRecord(const ABRecord&) = delete;
    ABRecord& operator=(const ABRecord&) = delete;

    Value value(ABPropertyID property) const;
    // The value must already have been checked (ABCheckValueForProperty).
    void setCheckedValue(ABPropertyID property, Value value);
    std::optional<NSData> image() const;
    void setImage(std::optional<NSData> image);
    std::optional<std::string> compositeName() const;
    std::string uid() const;
    void setUID(std::string uid);

    // A snapshot for saving, with the change count it was taken at.
    ABPersonData data(uint64_t* changeCount = nullptr) const;
    void replaceData(ABPersonData data);
    uint64_t changeCount() const;

    ABRecordID recordID() const;
    std::shared_ptr<ABAddressBook> book() const;
    // Called by the book (which holds its own mutex) when it takes, saves or lets go of a record.
    void attach(const std::shared_ptr<ABAddressBook>& book, ABRecordID id);
    void setRecordID(ABRecordID id);
    // The UID the store gave the record on its first write; not a change of the record.
    void setStoredUID(std::string uid);
    void detach();

  private:
    // Tells the book, after the record's mutex has been released, that a held record changed.
    void noteChanged(ABRecordID id, const std::weak_ptr<ABAddressBook>& book) const;

    mutable std::mutex mutex_;
    ABPersonData data_;
    std::optional<std::string> compositeName_;
    uint64_t changeCount_ = 0;
    ABRecordID id_ = kABRecordInvalidID;
    std::weak_ptr<ABAddressBook> book_;
};

// The book's side of noteChanged (ABAddressBook.cpp).
void ABAddressBookRecordDidChange(ABAddressBook& book, const ABRecord& record, ABRecordID id);
