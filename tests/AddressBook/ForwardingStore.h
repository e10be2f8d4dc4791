/*
 * Wraps another store and passes calls with their arguments, results and errors through unchanged,
 * so a book works on the wrapper as it would on the store inside. A derived class replaces single
 * calls and reaches the inner store through the ForwardingStore version of the same method, for
 * example to act only after a write that succeeded.
 */
#pragma once
// A store that hands every call to another one. Tests derive from it and override only the calls
// they watch, hold back or make fail (nearly always write).
#include <memory>
#include <utility>

#include "AddressBook/ABStore.h"

class ForwardingStore : public ABStore {
  public:
    // Takes over the inner store, which must not be null because the calls below use it without a
    // check.
    explicit ForwardingStore(std::unique_ptr<ABStore> inner) : inner_(std::move(inner)) {}

    bool loadPeople(std::vector<ABStoredPerson>& people, CFErrorRef* error) override {
        return inner_->loadPeople(people, error);
    }
    bool loadPerson(ABRecordID id, std::optional<ABStoredPerson>& person,
                    CFErrorRef* error) override {
        return inner_->loadPerson(id, person, error);
    }
    bool findFirstWithCompositeName(std::string_view name,
                                    const std::function<bool(ABRecordID)>& accept,
                                    std::optional<ABStoredPerson>& found,
                                    CFErrorRef* error) override {
        return inner_->findFirstWithCompositeName(name, accept, found, error);
    }
    bool loadCompositeNames(std::vector<ABStoredName>& names, CFErrorRef* error) override {
        return inner_->loadCompositeNames(names, error);
    }
    bool loadPeopleWithCompositeNames(const std::vector<std::string_view>& names,
                                      const std::function<bool(ABRecordID)>& accept,
                                      std::vector<ABStoredPerson>& people,
                                      CFErrorRef* error) override {
        return inner_->loadPeopleWithCompositeNames(names, accept, people, error);
    }
    bool containsPerson(ABRecordID id, bool& contains, CFErrorRef* error) override {
        return inner_->containsPerson(id, contains, error);
    }
    bool countPeople(CFIndex& count, CFErrorRef* error) override {
        return inner_->countPeople(count, error);
    }
    bool checkIntegrity(CFErrorRef* error) override { return inner_->checkIntegrity(error); }
    bool write(const ABStoreChanges& changes, ABStoreWritten& written, CFErrorRef* error) override {
        return inner_->write(changes, written, error);
    }
    // Passed on like the rest: a wrapper that left this out would hide what the inner store has to
    // tell about a write.
    std::vector<std::string> takeWriteNotices() override { return inner_->takeWriteNotices(); }

  private:
    // Sole owner, so the inner store lives exactly as long as its wrapper.
    std::unique_ptr<ABStore> inner_;
};
