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
    // A new store on the place.
    virtual std::unique_ptr<ABStore> open(CFErrorRef* error) = 0;
};

// The backends by row name: "sqlite", "vdir", and "eds" when Evolution Data Server is there.
std::vector<std::string> storeBackendNames();
std::unique_ptr<StoreBackend> makeStoreBackend(const std::string& name);
