#include "Books/StoreBackends.h"

#include <gtest/gtest.h>

#include "AddressBook/ABSQLiteStore.h"
#include "Classes/ABVdirStore.h"

namespace {

class SQLiteBackend : public StoreBackend {
  public:
    bool setUp(const std::filesystem::path& directory) override {
        path_ = directory / "AddressBook.sqlite";
        return true;
    }
    std::unique_ptr<ABStore> open(CFErrorRef* error) override {
        auto store = std::make_unique<ABSQLiteStore>();
        if (!store->initWithPath(path_, {}, error))
            return nullptr;
        return store;
    }

  private:
    std::filesystem::path path_;
};

class VdirBackend : public StoreBackend {
  public:
    bool setUp(const std::filesystem::path& directory) override {
        folder_ = directory / "contacts";
        std::error_code ec;
        std::filesystem::create_directory(folder_, ec);
        EXPECT_FALSE(ec) << ec.message();
        return !ec;
    }
    std::unique_ptr<ABStore> open(CFErrorRef* error) override {
        auto store = std::make_unique<ABVdirStore>();
        if (!store->initWithDirectory(folder_, error))
            return nullptr;
        return store;
    }

  private:
    std::filesystem::path folder_;
};

}  // namespace

std::vector<std::string> storeBackendNames() {
    return {"sqlite", "vdir"};
}

std::unique_ptr<StoreBackend> makeStoreBackend(const std::string& name) {
    if (name == "sqlite")
        return std::make_unique<SQLiteBackend>();
    if (name == "vdir")
        return std::make_unique<VdirBackend>();
    return nullptr;
}
