/*
 * Gives the shared store tests one way to make a place and open stores on it, whether that is a
 * database file, a folder of cards or a book on a server. A backend's state is just the place,
 * kept as a path or UID: setUp makes it, or adopt takes it over from another process, and open
 * then builds a new store on it each time. The helpers at the end read stores back and compare
 * their quick name listings with the full records.
 */
#include "Books/StoreBackends.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "AddressBook/ABSQLiteStore.h"
#include "Books/EDSSession.h"
#include "Classes/ABVdirStore.h"
#include "Classes/CardletEDS.h"

namespace {

class SQLiteBackend : public StoreBackend {
  public:
    bool setUp(const std::filesystem::path& directory) override {
        // Just settles the path; nothing is created until a store is opened on it.
        path_ = directory / "AddressBook.sqlite";
        return true;
    }
    std::string place() const override { return path_.string(); }
    void adopt(const std::string& place) override { path_ = place; }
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
        // A folder that already exists is no error here, so it is accepted as it stands.
        std::filesystem::create_directory(folder_, ec);
        EXPECT_FALSE(ec) << ec.message();
        return !ec;
    }
    std::string place() const override { return folder_.string(); }
    void adopt(const std::string& place) override { folder_ = place; }
    std::unique_ptr<ABStore> open(CFErrorRef* error) override {
        auto store = std::make_unique<ABVdirStore>();
        if (!store->initWithDirectory(folder_, error))
            return nullptr;
        return store;
    }

  private:
    std::filesystem::path folder_;
};

// A new local book of the private session's Evolution Data Server for each test.
class EDSBackend : public StoreBackend {
  public:
    bool setUp(const std::filesystem::path&) override {
        std::string why;
        if (!edstest::startPrivateSession(&why)) {
            // A session that cannot start is a reason to skip, so no failure is recorded; a book
            // that does not appear is one.
            skipped_ = why;
            return false;
        }
        uid_ = edstest::newLocalSource();
        EXPECT_FALSE(uid_.empty()) << "the new address book did not appear";
        return !uid_.empty();
    }
    std::string place() const override { return uid_; }
    void adopt(const std::string& place) override { uid_ = place; }
    std::unique_ptr<ABStore> open(CFErrorRef* error) override {
        return CardletEDSOpenStore(uid_, error);
    }
    std::string skipped() const override { return skipped_; }

  private:
    std::string uid_;
    std::string skipped_;
};

}  // namespace

std::vector<ABStoredPerson> loadAll(ABStore& store) {
    std::vector<ABStoredPerson> all;
    CFErrorRef error;
    // A failed read is recorded but does not stop the caller, which gets whatever was loaded.
    EXPECT_TRUE(store.loadPeople(all, &error)) << CFErrorCopyDescription(error);
    return all;
}

// Each name here needs its branch in makeStoreBackend, which returns null for others.
std::vector<std::string> storeBackendNames() {
    return {"sqlite", "vdir", "eds"};
}

std::unique_ptr<StoreBackend> makeStoreBackend(const std::string& name) {
    if (name == "sqlite")
        return std::make_unique<SQLiteBackend>();
    if (name == "vdir")
        return std::make_unique<VdirBackend>();
    if (name == "eds")
        return std::make_unique<EDSBackend>();
    return nullptr;
}

void expectNamesMatchWholeRecords(ABStore& store, const std::string& why) {
    // The names are asked for before any whole record is read, so the store cannot answer from
    // people it has already loaded.
    std::vector<ABStoredName> names;
    CFErrorRef error;
    ASSERT_TRUE(store.loadCompositeNames(names, &error)) << why << CFErrorCopyDescription(error);
    ABPeopleList list;
    ASSERT_TRUE(store.loadPeopleList(list, &error)) << why << CFErrorCopyDescription(error);
    const std::vector<ABStoredPerson> people = loadAll(store);
    // The optional keeps a person without a composite name distinct from one whose name is empty.
    std::vector<std::pair<ABRecordID, std::optional<std::string>>> expected, got;
    for (const ABStoredPerson& person : people)
        expected.emplace_back(person.id, ABCompositeNameOf(person.data));
    for (const ABStoredName& name : names)
        got.emplace_back(name.id, name.compositeName);
    EXPECT_EQ(got, expected) << why << ": names in platform order";
    // The first comparison needs platform order, so sorting waits until here. If people 1 "Bob"
    // and 2 "Ada" are stored and the rule puts Ada first, the list must give 2, then 1.
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        return ABPeopleListOrderedBefore(a.second, a.first, b.second, b.first);
    });
    got.clear();
    for (size_t i = 0; i < list.size(); ++i) {
        const auto name = list.nameAt(i);
        got.emplace_back(list.idAt(i), name ? std::optional<std::string>(*name) : std::nullopt);
    }
    EXPECT_EQ(got, expected) << why << ": the list's order";
}
