#pragma once
// The stores a book can sit on, as rows of the tests that every store must pass alike. Each row
// makes a fresh place of its own (a file, a folder, an address book of a private Evolution Data
// Server) and opens as many stores on it as a test asks for, as separate programs would.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AddressBook/ABStore.h"

class StoreBackend {
  public:
    virtual ~StoreBackend() = default;
    // Makes the place under the directory; false (with a test failure) when it cannot.
    virtual bool setUp(const std::filesystem::path& directory) = 0;
    // The place, for another process to adopt (it then opens stores on the same place).
    virtual std::string place() const = 0;
    virtual void adopt(const std::string& place) = 0;
    // Why setUp could not make the place although nothing failed (a server that is not
    // installed); the test is skipped then.
    virtual std::string skipped() const { return {}; }
    // A new store on the place.
    virtual std::unique_ptr<ABStore> open(CFErrorRef* error) = 0;
};

// Every person the store holds, in platform order; a test failure when it cannot be read.
std::vector<ABStoredPerson> loadAll(ABStore& store);

// Checks the store's names-only answers (loadCompositeNames, loadPeopleList), asked first, against
// the names of its whole records read afterwards: the same people with the same identifiers, in
// platform order and in the list's order. `why` names the case in failures.
void expectNamesMatchWholeRecords(ABStore& store, const std::string& why);

// The backends by row name: "sqlite", "vdir", and "eds" (on a private session; its tests skip
// when Evolution Data Server is not installed).
std::vector<std::string> storeBackendNames();
std::unique_ptr<StoreBackend> makeStoreBackend(const std::string& name);
