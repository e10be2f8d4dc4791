#pragma once
// The embedded store: one SQLite file in WAL mode with synchronous=FULL, so that a save is one
// durable transaction and a crash at any moment leaves either the old or the new book.
//
// Schema (PRAGMA user_version 2): a `person` row per contact holding its single values, its
// composite name (indexed, for matching received contacts quickly), a bit per multi-valued
// property that it holds, even with no entries, its UID and its revision (a counter that every
// write of the row bumps: see ABStore.h for how writes are checked against it); a
// `multi_value_entry` row per entry with its position and label; a `multi_value_entry_key` row per
// key of a dictionary entry; the picture in `person_image`. Every statement binds its parameters.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "AddressBook/ABStore.h"

struct sqlite3;
struct sqlite3_stmt;

class ABSQLiteStore final : public ABStore {
  public:
    static constexpr int kSchemaVersion = 2;

    struct Options {
        // Opens the file for reading only: loads work, every write is refused. A file, directory
        // or file system that the process may not write is opened so whatever this says.
        bool readOnly = false;
        // The name of a registered SQLite VFS to open the file through (tests inject faults
        // this way); empty for SQLite's default.
        std::string vfs;
        std::chrono::milliseconds busyTimeout{5000};
    };

    ABSQLiteStore() = default;
    ~ABSQLiteStore() override;
    ABSQLiteStore(const ABSQLiteStore&) = delete;
    ABSQLiteStore& operator=(const ABSQLiteStore&) = delete;

    // Opens the file, creating it and any missing directory above it (mode 0700), and brings its
    // schema up to date. A file written by a newer schema is refused rather than misread; an
    // older one that may not be written is refused with the reason (it must be upgraded). Safe
    // when several processes create the same new book at once.
    [[nodiscard]] bool initWithPath(const std::filesystem::path& path, const Options& options,
                                    CFErrorRef* error);

    const std::filesystem::path& path() const { return path_; }
    // Whether the book is open for reading only: asked for, or the file, its directory or its
    // file system may not be written by this process.
    bool isReadOnly() const { return readOnly_; }

    bool loadPeople(std::vector<ABStoredPerson>& people, CFErrorRef* error) override;
    bool loadPerson(ABRecordID id, std::optional<ABStoredPerson>& person,
                    CFErrorRef* error) override;
    bool findFirstWithCompositeName(std::string_view name,
                                    const std::function<bool(ABRecordID)>& accept,
                                    std::optional<ABStoredPerson>& found,
                                    CFErrorRef* error) override;
    bool loadCompositeNames(std::vector<ABStoredName>& names, CFErrorRef* error) override;
    bool loadPeopleWithCompositeNames(const std::vector<std::string_view>& names,
                                      const std::function<bool(ABRecordID)>& accept,
                                      std::vector<ABStoredPerson>& people,
                                      CFErrorRef* error) override;
    bool containsPerson(ABRecordID id, bool& contains, CFErrorRef* error) override;
    bool countPeople(CFIndex& count, CFErrorRef* error) override;
    // SQLite's quick check of every page (about 80 ms for 100,000 contacts).
    bool checkIntegrity(CFErrorRef* error) override;
    bool write(const ABStoreChanges& changes, ABStoreWritten& written, CFErrorRef* error) override;
    bool supportsWriteSessions() const override { return true; }
    bool beginWriteSession(CFErrorRef* error) override;
    bool commitWriteSession(CFErrorRef* error) override;
    void abandonWriteSession() override;
    // In ABSQLiteStore-List.cpp: answered from the person table and its name index.
    bool loadPeopleList(ABPeopleList& list, CFErrorRef* error) override;
    bool loadPeopleSearchFields(ABPeopleSearchFields& fields, CFErrorRef* error) override;

  private:
    sqlite3_stmt* statement(std::string_view sql);
    bool execute(const char* sql);
    bool migrate(bool readOnly, std::chrono::steady_clock::time_point deadline, CFErrorRef* error);
    int journalMode(std::string& mode);
    bool readPeople(sqlite3_stmt* persons, sqlite3_stmt* images, sqlite3_stmt* entries,
                    std::vector<ABStoredPerson>& people, CFErrorRef* error);
    bool readPerson(ABRecordID id, std::optional<ABStoredPerson>& person, CFErrorRef* error);
    bool checkConflicts(const ABStoreChanges& changes, std::vector<int64_t>& revisions,
                        CFErrorRef* error);
    bool writePerson(ABRecordID id, const ABPersonData& person, std::string_view uid,
                     ABRecordID* newID, CFErrorRef* error);
    // Steps the by-name statement over the identifiers with the name, in platform order, adding
    // those that `accept` takes to matches (only the first when firstOnly); inside a transaction.
    bool walkByName(sqlite3_stmt* byName, std::string_view name,
                    const std::function<bool(ABRecordID)>& accept, bool firstOnly,
                    std::vector<ABRecordID>& matches, CFErrorRef* error);
    bool writeDetails(int64_t id, const ABPersonData& person);
    bool fail(CFErrorRef* error, std::string_view what);
    void rollback();
    // A read's own transaction, so that its queries see one moment; inside a write session the
    // session's transaction is that already (and SQLite nests none).
    bool beginRead() { return inSession_ || execute("BEGIN"); }
    void endRead() {
        if (!inSession_)
            execute("COMMIT");
    }
    bool inSession_ = false;  // a write session's BEGIN IMMEDIATE is open

    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
    bool readOnly_ = false;
    std::unordered_map<std::string_view, sqlite3_stmt*> statements_;
};
