/*
 * Keeps contacts in one SQLite file: a row per person, with images, multi-value entries and
 * dictionary keys in tables of their own. initWithPath has to succeed first; it opens the file,
 * switches it to write-ahead logging and brings the schema up to date. Whole persons are read
 * inside one read transaction and put together by readPeople. Saves go through write, which checks
 * for other programs' changes and then writes all or nothing, in its own transaction or an open
 * write session. Most statements are prepared once and shared, so each use has to reset them.
 */
#include "AddressBook/ABSQLiteStore.h"

#include <sqlite3.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <random>
#include <thread>

#include "AddressBook/ABRecord.h"
#include "Foundation/CardletPaths.h"
#include "Foundation/MultiValue.h"
#include "Foundation/SQLiteFileAccess.h"

namespace {

// The single-valued properties and their columns, in the column order of the person table.
struct Column {
    ABPropertyID property;
    const char* name;
};
// This order fixes the SQL text as well as the indexes used to read and bind, since the loops over
// the table count along with it. A new single-valued property needs a line here and a migration
// that adds its column.
constexpr Column kColumns[] = {
    {kABPersonKindProperty, "kind"},
    {kABPersonFirstNameProperty, "first_name"},
    {kABPersonLastNameProperty, "last_name"},
    {kABPersonMiddleNameProperty, "middle_name"},
    {kABPersonPrefixProperty, "prefix"},
    {kABPersonSuffixProperty, "suffix"},
    {kABPersonNicknameProperty, "nickname"},
    {kABPersonFirstNamePhoneticProperty, "first_name_phonetic"},
    {kABPersonLastNamePhoneticProperty, "last_name_phonetic"},
    {kABPersonMiddleNamePhoneticProperty, "middle_name_phonetic"},
    {kABPersonOrganizationProperty, "organization"},
    {kABPersonJobTitleProperty, "job_title"},
    {kABPersonDepartmentProperty, "department"},
    {kABPersonNoteProperty, "note"},
    {kABPersonBirthdayProperty, "birthday"},
};
// Person rows read as: id, multi_values, revision, uid, then kColumns; written as:
// composite_name, multi_values, uid, then kColumns (and id last for an update).
constexpr int kFirstColumnOnRead = 4;
// Result columns count from 0 and parameters from 1: four columns come first on reading (0 to 3)
// and three on writing (?1 to ?3). With the 15 lines of kColumns, properties are read from columns
// 4 to 18 and bound to ?4 to ?18, and an update's id is ?19.
constexpr int kFirstColumnOnWrite = 4;

struct Migration {
    int toVersion;
    const char* sql;
};
// Steps run in the order listed: a new file (version 0) gets both, a file at version 1 only the
// second. A file that is past a step does not run it again, so a schema change needs a new step at
// the end, with kSchemaVersion raised to match.
const Migration kMigrations[] = {
    {1, R"sql(
        CREATE TABLE person (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            composite_name TEXT,
            multi_values INTEGER NOT NULL DEFAULT 0,
            kind INTEGER,
            first_name TEXT,
            last_name TEXT,
            middle_name TEXT,
            prefix TEXT,
            suffix TEXT,
            nickname TEXT,
            first_name_phonetic TEXT,
            last_name_phonetic TEXT,
            middle_name_phonetic TEXT,
            organization TEXT,
            job_title TEXT,
            department TEXT,
            note TEXT,
            birthday REAL
        );
        CREATE INDEX person_by_composite_name ON person (composite_name);
        CREATE TABLE person_image (
            person_id INTEGER PRIMARY KEY REFERENCES person (id) ON DELETE CASCADE,
            data BLOB NOT NULL
        );
        CREATE TABLE multi_value_entry (
            id INTEGER PRIMARY KEY,
            person_id INTEGER NOT NULL REFERENCES person (id) ON DELETE CASCADE,
            property INTEGER NOT NULL,
            position INTEGER NOT NULL,
            label TEXT,
            text_value TEXT,
            date_value REAL,
            UNIQUE (person_id, property, position)
        );
        CREATE TABLE multi_value_entry_key (
            entry_id INTEGER NOT NULL REFERENCES multi_value_entry (id) ON DELETE CASCADE,
            key TEXT NOT NULL,
            value TEXT NOT NULL,
            PRIMARY KEY (entry_id, key)
        ) WITHOUT ROWID;
    )sql"},
    // Each person's revision, which every write of the row bumps, so that a save can tell that
    // someone else wrote the contact since it was read; and its UID, the identity a vCard or a
    // desktop address book knows it by. People already stored get a random (version 4) UUID.
    {2, R"sql(
        ALTER TABLE person ADD COLUMN revision INTEGER NOT NULL DEFAULT 1;
        ALTER TABLE person ADD COLUMN uid TEXT;
        UPDATE person SET uid = lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' ||
            substr(hex(randomblob(2)), 2) || '-' || substr('89ab', 1 + (abs(random()) % 4), 1) ||
            substr(hex(randomblob(2)), 2) || '-' || hex(randomblob(6)));
    )sql"},
};

// Each name has its comma in front (", kind, first_name"), so the list can follow the fixed
// columns directly.
std::string columnList() {
    std::string list;
    for (const Column& c : kColumns) {
        list += ", ";
        list += c.name;
    }
    return list;
}

// The statements built from the column table, made once; their text is fixed by this file.
struct PersonSQL {
    std::string selectAll, selectOne, insert, update;
    PersonSQL() {
        const std::string columns = columnList();
        // The order by id is needed: readPeople finds the owner of an image or entry by binary
        // search.
        selectAll = "SELECT id, multi_values, revision, uid" + columns + " FROM person ORDER BY id";
        selectOne =
            "SELECT id, multi_values, revision, uid" + columns + " FROM person WHERE id = ?1";
        insert = "INSERT INTO person (composite_name, multi_values, uid" + columns +
                 ") VALUES (?1, ?2, ?3";
        // A write that carries no UID keeps the stored one: a contact's identity never goes.
        update =
            "UPDATE person SET composite_name = ?1, multi_values = ?2, uid = coalesce(?3, uid), "
            "revision = revision + 1";
        // Counts in step with the binding loop of writePerson: the first column adds ", ?4" to the
        // insert and ", kind = ?4" to the update.
        int parameter = kFirstColumnOnWrite;
        for (const Column& c : kColumns) {
            insert += ", ?" + std::to_string(parameter);
            update += std::string(", ") + c.name + " = ?" + std::to_string(parameter);
            ++parameter;
        }
        insert += ")";
        update += " WHERE id = ?" + std::to_string(parameter);
    }
};
const PersonSQL& personSQL() {
    static const PersonSQL sql;
    return sql;
}

constexpr const char* kSelectAllImages =
    "SELECT person_id, data FROM person_image ORDER BY person_id";
constexpr const char* kSelectOneImage =
    "SELECT person_id, data FROM person_image WHERE person_id = ?1";
// The outer join keeps an entry without keys as one row with a null key; an inner join would lose
// text entries, date entries and empty dictionaries. The order keeps the rows of one person,
// property and position together, which readPeople relies on.
constexpr const char* kSelectAllEntries =
    "SELECT e.person_id, e.property, e.position, e.label, e.text_value, e.date_value, k.key, "
    "k.value FROM multi_value_entry e LEFT JOIN multi_value_entry_key k ON k.entry_id = e.id "
    "ORDER BY e.person_id, e.property, e.position";
constexpr const char* kSelectOneEntries =
    "SELECT e.person_id, e.property, e.position, e.label, e.text_value, e.date_value, k.key, "
    "k.value FROM multi_value_entry e LEFT JOIN multi_value_entry_key k ON k.entry_id = e.id "
    "WHERE e.person_id = ?1 ORDER BY e.property, e.position";
// An exact comparison, letter case included. People without a name have NULL here and are not
// found by any text.
constexpr const char* kSelectByName = "SELECT id FROM person WHERE composite_name = ?1 ORDER BY id";
constexpr const char* kSelectExists = "SELECT 1 FROM person WHERE id = ?1";
constexpr const char* kSelectAllNames = "SELECT id, composite_name FROM person ORDER BY id";
constexpr const char* kSelectRevision = "SELECT revision FROM person WHERE id = ?1";
constexpr const char* kSelectNameTaken = "SELECT 1 FROM person WHERE composite_name = ?1 LIMIT 1";
constexpr const char* kCount = "SELECT count(*) FROM person";
constexpr const char* kDeletePerson = "DELETE FROM person WHERE id = ?1";
constexpr const char* kDeleteEntries = "DELETE FROM multi_value_entry WHERE person_id = ?1";
constexpr const char* kDeleteImage = "DELETE FROM person_image WHERE person_id = ?1";
constexpr const char* kInsertImage = "INSERT INTO person_image (person_id, data) VALUES (?1, ?2)";
constexpr const char* kInsertEntry =
    "INSERT INTO multi_value_entry (person_id, property, position, label, text_value, date_value) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr const char* kInsertKey =
    "INSERT INTO multi_value_entry_key (entry_id, key, value) VALUES (?1, ?2, ?3)";

// Resets a cached statement when the scope that used it ends, whatever path it left by.
class Use {
  public:
    // A SELECT left without a reset would hold its read of the book open. Bindings left in place
    // would leak into the next use, where writePerson and writeDetails leave parameters unbound to
    // store NULL.
    explicit Use(sqlite3_stmt* statement) : statement_(statement) {}
    ~Use() {
        if (statement_) {
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
        }
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

  private:
    sqlite3_stmt* statement_;
};

// SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the text may be gone before the step:
// writePerson binds a name that lives only for its if statement.
void bindText(sqlite3_stmt* s, int index, std::string_view text) {
    sqlite3_bind_text64(s, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

std::string columnText(sqlite3_stmt* s, int index) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, index));
    // Asked for after the text, as fetching the text may convert the value and change its length.
    // Using the length also keeps text with a zero byte whole.
    const int length = sqlite3_column_bytes(s, index);
    return text ? std::string(text, static_cast<size_t>(length)) : std::string();
}

std::optional<std::string> columnOptionalText(sqlite3_stmt* s, int index) {
    if (sqlite3_column_type(s, index) == SQLITE_NULL)
        return std::nullopt;
    return columnText(s, index);
}

// Bit p says that multi-valued property p is held, even without entries: an empty multi-value has
// no rows in multi_value_entry and would otherwise load as unset. If the ones held had identifiers
// 3 and 4, the result would be 8 + 16 = 24. The mask has room for 64 identifiers at most.
int64_t multiValueBits(const ABPersonData& person) {
    int64_t bits = 0;
    for (ABPropertyID p = 0; p < kABPersonPropertyCount; ++p) {
        if ((ABPersonGetTypeOfProperty(p) & kABMultiValueMask) && person.values[p].hasValue()) {
            bits |= int64_t{1} << p;
        }
    }
    return bits;
}

// The book's directory and file, private to the user (CardletPaths): made when missing unless
// the book is only read, and never in a directory that another user could read or replace.
bool makePrivatePlace(const std::filesystem::path& path, bool readOnly, CFErrorRef* error) {
    std::string why;
    const std::filesystem::path directory = path.parent_path();
    // If the directory is refused the file is not touched, and why carries the reason of the step
    // that failed.
    const bool ok = readOnly ? CardletPaths::checkPrivateDirectory(directory, &why)
                             : CardletPaths::makePrivateDirectory(directory, &why);
    if (ok && CardletPaths::makePrivateFile(path, !readOnly, &why))
        return true;
    CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError,
               "Could not open the address book: " + why);
    return false;
}

// A random (version 4) UUID, as a contact's UID.
std::string makeUUID() {
    std::array<uint8_t, 16> bytes{};
    // The kernel's generator, one call: a std::random_device made for each UUID cost most of an
    // import's time (the CPU's seed instruction retries while its entropy is short).
    if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        // Reached when the kernel call fails or gives fewer than 16 bytes; all 16 are then filled
        // anew, in four words of 4 bytes.
        std::random_device random;
        for (size_t i = 0; i < bytes.size(); i += 4) {
            const uint32_t word = random();
            std::memcpy(bytes.data() + i, &word, 4);
        }
    }
    // The fixed bits of a version 4 UUID: byte 6 gets 4 as its first digit (0xB7 becomes 0x47),
    // and byte 8 a first digit from 8 to b (0xFF becomes 0xBF).
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, 36 characters
    // in all.
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace

// Statements go before the connection they belong to. A failed sqlite3_open_v2 can still leave a
// handle, so db_ is closed whenever it is set, not only after a successful open.
ABSQLiteStore::~ABSQLiteStore() {
    for (auto& [sql, statement] : statements_)
        sqlite3_finalize(statement);
    if (db_)
        sqlite3_close_v2(db_);
}

// Takes the reason from the connection's latest error, so it has to run before a rollback or
// another call on db_ replaces that message. It returns false so that callers can end with it in
// one line. After a failed open, a null db_ means that SQLite could not allocate a handle.
bool ABSQLiteStore::fail(CFErrorRef* error, std::string_view what) {
    std::string description = "Could not " + std::string(what) + " the address book at " +
                              path_.string() + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError, std::move(description));
    return false;
}

// Prepares each text once and keeps the handle until the store goes. Users of the same text share
// one cursor, so one has to be done with it before another steps it. A text that fails to prepare
// is not kept, and the next call tries again.
sqlite3_stmt* ABSQLiteStore::statement(std::string_view sql) {
    if (auto it = statements_.find(sql); it != statements_.end())
        return it->second;
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &prepared, nullptr) != SQLITE_OK) {
        return nullptr;
    }
    statements_.emplace(sql, prepared);
    return prepared;
}

bool ABSQLiteStore::execute(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Autocommit is off only while a transaction is open. SQLite ends a transaction by itself after
// some errors, such as a full disk, and a ROLLBACK would then be an error of its own.
void ABSQLiteStore::rollback() {
    if (db_ && !sqlite3_get_autocommit(db_))
        execute("ROLLBACK");
}

// The store is usable only after this returns true. The order is fixed: the place is checked
// before SQLite touches the file, the busy timeout is set before the first statement that can meet
// a lock, and the journal is switched before migrate opens its transaction, as SQLite cannot
// change to WAL inside one.
bool ABSQLiteStore::initWithPath(const std::filesystem::path& path, const Options& options,
                                 CFErrorRef* error) {
    path_ = path;
    // A book the process may not write (a read-only file, directory or file system) is still
    // read: opened for reading only, and never created, switched or upgraded.
    const SQLiteFileAccess access = SQLiteFileAccessFor(path, options.readOnly);
    readOnly_ = access.readOnly;
    // A missing book is an error when it is only to be read or cannot be created there. Caught
    // here, it gets a message that tells the two cases apart.
    if (!access.exists && (readOnly_ || !SQLiteFileAccessFor(path, false).creatable)) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError,
                   "Could not open the address book at " + path.string() +
                       (readOnly_ ? ": there is none" : ": its directory is read-only"));
        return false;
    }
    if (!makePrivatePlace(path, readOnly_, error))
        return false;
    // SQLITE_OPEN_NOMUTEX leaves out SQLite's own lock on the connection, so two threads must not
    // use one store at the same time. SQLITE_OPEN_EXRESCODE makes calls return extended codes,
    // which is why codes are cut to their low byte before a comparison with SQLITE_BUSY: 517 &
    // 0xFF is 5, which is SQLITE_BUSY.
    const int flags =
        (readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
        SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE | access.extraFlags;
    const std::string& name = access.name;
    const char* vfs = options.vfs.empty() ? nullptr : options.vfs.c_str();
    if (sqlite3_open_v2(name.c_str(), &db_, flags, vfs) != SQLITE_OK)
        return fail(error, "open");
    sqlite3_busy_timeout(db_, static_cast<int>(options.busyTimeout.count()));
    // Both settings belong to the connection and have to be made at each open. Without
    // foreign_keys the ON DELETE CASCADE clauses do nothing, and a deleted person would leave
    // entries, keys and an image behind. FULL makes a commit wait until its data is synced to
    // disk.
    if (!execute("PRAGMA foreign_keys = ON") || !execute("PRAGMA synchronous = FULL")) {
        return fail(error, "open");
    }
    // Several processes may be creating the same new book: switching the journal needs the file
    // to itself, and SQLite answers "busy" at once instead of waiting when another connection
    // holds it, so the switch is tried again until the busy timeout has passed.
    const auto deadline = std::chrono::steady_clock::now() + options.busyTimeout;
    if (!readOnly_) {
        std::string mode;
        int rc;
        // When the deadline passes, rc still says busy or locked, and the check after the loop
        // turns that into the error.
        while ((rc = journalMode(mode)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // SQLite can answer a switch it did not make with the mode still in force and no error, so
        // the name of the mode is checked as well.
        if (rc != SQLITE_OK || sqlite3_stricmp(mode.c_str(), "wal") != 0)
            return fail(error, "switch to write-ahead logging in");
    }
    // The same deadline is handed on, so the retries in migrate do not start a fresh timeout.
    return migrate(readOnly_, deadline, error);
}

// Asks for WAL and reports the mode now in force. A row counts as SQLITE_OK, so the caller has one
// success code to test. The text is copied into mode before sqlite3_finalize frees it; on an error
// mode keeps what it held.
int ABSQLiteStore::journalMode(std::string& mode) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode = WAL", -1, &s, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            mode = columnText(s, 0);
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(s);
    return rc & 0xFF;  // the primary code of an extended one
}

// A new file reads as version 0. The cases are taken in order: up to date, empty but read-only,
// too new, old but read-only. What is left is a writable file below kSchemaVersion, which is
// upgraded in a single transaction, so a failure at any step leaves the file as it was.
bool ABSQLiteStore::migrate(bool readOnly, std::chrono::steady_clock::time_point deadline,
                            CFErrorRef* error) {
    auto readVersion = [this](int& version) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &s, nullptr) != SQLITE_OK) {
            return false;
        }
        const bool ok = sqlite3_step(s) == SQLITE_ROW;
        if (ok)
            version = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        return ok;
    };
    int version = 0;
    if (!readVersion(version))
        return fail(error, "open");
    // The usual case ends here without a write lock, so opening a current book does not hold up
    // other processes.
    if (version == kSchemaVersion)
        return true;
    if (version == 0 && readOnly) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError,
                   "Could not open the address book at " + path_.string() +
                       ": it is not an address book, or is empty");
        return false;
    }
    if (version > kSchemaVersion) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError,
                   "Could not open the address book at " + path_.string() +
                       ": it was written by a newer version (schema " + std::to_string(version) +
                       ", this one knows up to " + std::to_string(kSchemaVersion) + ")");
        return false;
    }
    if (readOnly) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError,
                   "Could not open the address book at " + path_.string() +
                       ": it was written by an older version and must be upgraded, which needs "
                       "write access to it (it is read-only here)");
        return false;
    }
    // Another process may be setting up or upgrading the same file: take it for ourselves, then
    // look again; the one that got there first has done the work.
    int rc;
    // The code is cut to its primary part before it is compared; anything but busy or locked
    // leaves the loop at once.
    while ((rc = sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) & 0xFF) ==
               SQLITE_BUSY ||
           rc == SQLITE_LOCKED) {
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (rc != SQLITE_OK)
        return fail(error, "upgrade");
    // Read again under the lock: a process that waited while another one went from 0 to 2 now
    // finds 2, skips both steps and commits an empty transaction.
    if (!readVersion(version)) {
        fail(error, "upgrade");
        rollback();
        return false;
    }
    for (const Migration& m : kMigrations) {
        if (m.toVersion <= version)
            continue;
        const std::string setVersion = "PRAGMA user_version = " + std::to_string(m.toVersion);
        if (!execute(m.sql) || !execute(setVersion.c_str())) {
            fail(error, "upgrade");
            rollback();
            return false;
        }
    }
    if (!execute("COMMIT")) {
        fail(error, "upgrade");
        rollback();
        return false;
    }
    return true;
}

// Builds persons from three results: the person rows first, then images and entries, matched to
// them by id. The person rows have to come in ascending id order, and the caller has to hold a
// read transaction so that the three agree. After a failure people may hold half-read persons,
// which the callers drop.
bool ABSQLiteStore::readPeople(sqlite3_stmt* persons, sqlite3_stmt* images, sqlite3_stmt* entries,
                               std::vector<ABStoredPerson>& people, CFErrorRef* error) {
    int rc;
    while ((rc = sqlite3_step(persons)) == SQLITE_ROW) {
        ABStoredPerson& stored = people.emplace_back();
        stored.id = static_cast<ABRecordID>(sqlite3_column_int64(persons, 0));
        // The revision travels as text; checkConflicts turns the stored number into text to
        // compare the two.
        stored.revision = std::to_string(sqlite3_column_int64(persons, 2));
        stored.data.uid = columnText(persons, 3);
        const int64_t bits = sqlite3_column_int64(persons, 1);
        for (ABPropertyID p = 0; p < kABPersonPropertyCount; ++p) {
            if (bits & (int64_t{1} << p)) {
                // Holds the property; entries, if any, are filled in below.
                stored.data.values[p] =
                    Value(std::make_shared<const MultiValue>(ABPersonGetTypeOfProperty(p)));
            }
        }
        int index = kFirstColumnOnRead;
        for (const Column& c : kColumns) {
            const int column = index++;
            if (sqlite3_column_type(persons, column) == SQLITE_NULL)
                continue;
            Value& value = stored.data.values[c.property];
            switch (ABPersonGetTypeOfProperty(c.property)) {
                case kABIntegerPropertyType:
                    value = sqlite3_column_int64(persons, column);
                    break;
                case kABDateTimePropertyType:
                    value = NSDate{sqlite3_column_double(persons, column)};
                    break;
                default:
                    value = columnText(persons, column);
                    break;
            }
        }
    }
    if (rc != SQLITE_DONE)
        return fail(error, "read");

    // The pointers it gives stay good because people does not grow after the loop above; owner
    // keeps one from row to row.
    auto personAt = [&people](int64_t id) -> ABStoredPerson* {
        auto it = std::lower_bound(people.begin(), people.end(), id,
                                   [](const ABStoredPerson& p, int64_t i) { return p.id < i; });
        return it != people.end() && it->id == id ? &*it : nullptr;
    };
    auto damaged = [this, error](const char* what) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError,
                   "The address book at " + path_.string() + " is damaged: " + what);
        return false;
    };

    while ((rc = sqlite3_step(images)) == SQLITE_ROW) {
        ABStoredPerson* stored = personAt(sqlite3_column_int64(images, 0));
        if (!stored)
            continue;
        const void* bytes = sqlite3_column_blob(images, 1);
        const int length = sqlite3_column_bytes(images, 1);
        // SQLite gives a null pointer for a blob of length zero; the person then has an image of
        // no bytes rather than no image.
        stored->data.image = NSData(bytes, bytes ? static_cast<size_t>(length) : 0);
    }
    if (rc != SQLITE_DONE)
        return fail(error, "read");

    // Entry rows come grouped by person, property and position; a dictionary entry spans one
    // row per key (or a single row without a key when it is empty).
    ABStoredPerson* owner = nullptr;
    int64_t ownerID = -1;
    ABPropertyID property = kABPropertyInvalidID;
    ABPropertyType type = kABInvalidPropertyType;
    int64_t position = 0;
    std::shared_ptr<MultiValue> multi;
    std::optional<Value::Dictionary> dictionary;
    std::optional<std::string> dictionaryLabel;
    // Moving out of an optional leaves it engaged, so both are reset; otherwise the next call
    // would add a moved-from dictionary again. For text and date entries dictionary is never set,
    // and this adds nothing.
    auto closeEntry = [&] {
        if (dictionary)
            multi->add(Value(std::move(*dictionary)), std::move(dictionaryLabel));
        dictionary.reset();
        dictionaryLabel.reset();
    };
    // Puts the filled multi-value in place of the empty one made from the bits. It runs when the
    // person or property changes, and once after the loop for the last group, which no later row
    // closes.
    auto closeMultiValue = [&] {
        if (!multi)
            return;
        closeEntry();
        if (owner)
            owner->data.values[property] = Value(std::shared_ptr<const MultiValue>(multi));
        multi.reset();
    };
    // Take a dictionary property with the rows (position 0, key a), (0, b) and (1, no key). The
    // first opens a dictionary, the second adds b to it, the third closes it and opens an empty
    // one, and closeMultiValue adds that one at the end.
    while ((rc = sqlite3_step(entries)) == SQLITE_ROW) {
        const int64_t personID = sqlite3_column_int64(entries, 0);
        const auto rowProperty = static_cast<ABPropertyID>(sqlite3_column_int64(entries, 1));
        const int64_t rowPosition = sqlite3_column_int64(entries, 2);
        if (!multi || personID != ownerID || rowProperty != property) {
            closeMultiValue();
            type = ABPersonGetTypeOfProperty(rowProperty);
            if (!(type & kABMultiValueMask))
                return damaged("an entry of a single-valued property");
            owner = personAt(personID);
            ownerID = personID;
            property = rowProperty;
            multi = std::make_shared<MultiValue>(type);
            // One less than the row's own position, so that the first row of a group is taken as a
            // new entry.
            position = rowPosition - 1;
        }
        std::optional<std::string> label = columnOptionalText(entries, 3);
        switch (type) {
            case kABMultiStringPropertyType:
                // The table allows NULL in text_value and date_value because dictionary entries
                // use neither, so a missing one has to be caught here.
                if (sqlite3_column_type(entries, 4) == SQLITE_NULL) {
                    return damaged("a text entry without its text");
                }
                multi->add(columnText(entries, 4), std::move(label));
                break;
            case kABMultiDateTimePropertyType:
                if (sqlite3_column_type(entries, 5) == SQLITE_NULL) {
                    return damaged("a date entry without its date");
                }
                multi->add(NSDate{sqlite3_column_double(entries, 5)}, std::move(label));
                break;
            default:
                // The join repeats the label on each row of an entry; the first row's is the one
                // kept.
                if (rowPosition != position || !dictionary) {
                    closeEntry();
                    dictionary.emplace();
                    dictionaryLabel = std::move(label);
                }
                if (sqlite3_column_type(entries, 6) != SQLITE_NULL) {
                    (*dictionary)[columnText(entries, 6)] = columnText(entries, 7);
                }
                break;
        }
        position = rowPosition;
    }
    if (rc != SQLITE_DONE)
        return fail(error, "read");
    closeMultiValue();
    return true;
}

// Reads the whole book, in order of id. A failed load gives an empty list, never part of a book.
bool ABSQLiteStore::loadPeople(std::vector<ABStoredPerson>& people, CFErrorRef* error) {
    people.clear();
    const PersonSQL& sql = personSQL();
    sqlite3_stmt* persons = statement(sql.selectAll);
    sqlite3_stmt* images = statement(kSelectAllImages);
    sqlite3_stmt* entries = statement(kSelectAllEntries);
    if (!persons || !images || !entries)
        return fail(error, "read");
    // One read transaction, so that the three queries see the same moment.
    if (!beginRead())
        return fail(error, "read");
    bool ok;
    {
        // The inner scope resets the three statements before endRead; a SELECT still open would
        // keep its view of the book.
        Use p(persons), i(images), e(entries);
        ok = readPeople(persons, images, entries, people, error);
    }
    endRead();
    if (!ok)
        people.clear();
    return ok;
}

// Reads one person with the three statements limited to its id. The caller has to hold the read
// transaction: loadPerson opens one for it, and the name searches already have theirs. An id that
// is not stored is no error; the result is true with person empty.
bool ABSQLiteStore::readPerson(ABRecordID id, std::optional<ABStoredPerson>& person,
                               CFErrorRef* error) {
    person.reset();
    sqlite3_stmt* persons = statement(personSQL().selectOne);
    sqlite3_stmt* images = statement(kSelectOneImage);
    sqlite3_stmt* entries = statement(kSelectOneEntries);
    if (!persons || !images || !entries)
        return fail(error, "read");
    std::vector<ABStoredPerson> people;
    Use p(persons), i(images), e(entries);
    sqlite3_bind_int64(persons, 1, id);
    sqlite3_bind_int64(images, 1, id);
    sqlite3_bind_int64(entries, 1, id);
    if (!readPeople(persons, images, entries, people, error))
        return false;
    if (!people.empty())
        person = std::move(people.front());
    return true;
}

bool ABSQLiteStore::loadPerson(ABRecordID id, std::optional<ABStoredPerson>& person,
                               CFErrorRef* error) {
    if (!beginRead())
        return fail(error, "read");
    const bool ok = readPerson(id, person, error);
    endRead();
    return ok;
}

// Goes through the ids that have exactly this name, in ascending order, and keeps those that
// accept agrees to; with firstOnly it stops at the first. Finding none is still true. accept runs
// while the cursor is open, so it must not start another name search on this store.
bool ABSQLiteStore::walkByName(sqlite3_stmt* byName, std::string_view name,
                               const std::function<bool(ABRecordID)>& accept, bool firstOnly,
                               std::vector<ABRecordID>& matches, CFErrorRef* error) {
    Use use(byName);
    bindText(byName, 1, name);
    int rc;
    while ((rc = sqlite3_step(byName)) == SQLITE_ROW) {
        const auto id = static_cast<ABRecordID>(sqlite3_column_int64(byName, 0));
        if (!accept(id))
            continue;
        matches.push_back(id);
        if (firstOnly)
            return true;
    }
    return rc == SQLITE_DONE || fail(error, "search");
}

// The person is read after walkByName has reset its cursor but in the same transaction, so another
// program cannot delete or rename the match in between. No match gives true with found empty.
bool ABSQLiteStore::findFirstWithCompositeName(std::string_view name,
                                               const std::function<bool(ABRecordID)>& accept,
                                               std::optional<ABStoredPerson>& found,
                                               CFErrorRef* error) {
    found.reset();
    sqlite3_stmt* byName = statement(kSelectByName);
    if (!byName)
        return fail(error, "search");
    if (!beginRead())
        return fail(error, "search");
    std::vector<ABRecordID> matches;
    bool ok = walkByName(byName, name, accept, true, matches, error);
    const ABRecordID match = matches.empty() ? kABRecordInvalidID : matches.front();
    if (ok && match != kABRecordInvalidID) {
        ok = readPerson(match, found, error);  // in the same read transaction
    }
    endRead();
    return ok;
}

// People come in the order of names and, within one name, by id; a name listed twice gives its
// people twice. Any failure empties the result.
bool ABSQLiteStore::loadPeopleWithCompositeNames(const std::vector<std::string_view>& names,
                                                 const std::function<bool(ABRecordID)>& accept,
                                                 std::vector<ABStoredPerson>& people,
                                                 CFErrorRef* error) {
    people.clear();
    sqlite3_stmt* byName = statement(kSelectByName);
    if (!byName)
        return fail(error, "search");
    if (!beginRead())
        return fail(error, "search");
    bool ok = true;
    std::vector<ABRecordID> matches;
    // One index walk a name, all in the one read transaction.
    for (size_t n = 0; ok && n < names.size(); ++n)
        ok = walkByName(byName, names[n], accept, false, matches, error);
    for (size_t i = 0; ok && i < matches.size(); ++i) {
        std::optional<ABStoredPerson> person;
        ok = readPerson(matches[i], person, error);  // in the same read transaction
        if (ok && person)
            people.push_back(std::move(*person));
    }
    endRead();
    if (!ok)
        people.clear();
    return ok;
}

// A row means present and SQLITE_DONE absent; both are answers. When the query fails, contains
// keeps the value it had.
bool ABSQLiteStore::containsPerson(ABRecordID id, bool& contains, CFErrorRef* error) {
    sqlite3_stmt* s = statement(kSelectExists);
    if (!s)
        return fail(error, "read");
    Use use(s);
    sqlite3_bind_int64(s, 1, id);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return fail(error, "read");
    contains = rc == SQLITE_ROW;
    return true;
}

bool ABSQLiteStore::loadCompositeNames(std::vector<ABStoredName>& names, CFErrorRef* error) {
    names.clear();
    sqlite3_stmt* s = statement(kSelectAllNames);
    if (!s)
        return fail(error, "read");
    Use use(s);
    int rc;
    // One statement: it reads one snapshot of the book by itself.
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        ABStoredName name{static_cast<ABRecordID>(sqlite3_column_int64(s, 0)), std::nullopt};
        // NULL stays nullopt, so a person without a name is not mistaken for one with an empty
        // text.
        if (sqlite3_column_type(s, 1) != SQLITE_NULL) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
            name.compositeName.emplace(text, static_cast<size_t>(sqlite3_column_bytes(s, 1)));
        }
        names.push_back(std::move(name));
    }
    if (rc != SQLITE_DONE) {
        names.clear();
        return fail(error, "read");
    }
    return true;
}

bool ABSQLiteStore::countPeople(CFIndex& count, CFErrorRef* error) {
    sqlite3_stmt* s = statement(kCount);
    if (!s)
        return fail(error, "read");
    Use use(s);
    // count(*) gives a row even for an empty table, so no row here is an error.
    if (sqlite3_step(s) != SQLITE_ROW)
        return fail(error, "read");
    count = static_cast<CFIndex>(sqlite3_column_int64(s, 0));
    return true;
}

// Passes only when the first row is "ok" and no other follows. The text is copied into problem
// before sqlite3_finalize ends the statement that owns it. A check that cannot run at all is
// reported the same way, with SQLite's own message as the problem.
bool ABSQLiteStore::checkIntegrity(CFErrorRef* error) {
    sqlite3_stmt* s = nullptr;
    std::string problem;
    if (sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &s, nullptr) != SQLITE_OK) {
        problem = sqlite3_errmsg(db_);
    } else {
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW)
            problem = columnText(s, 0);
        else
            problem = sqlite3_errmsg(db_);
        // Only the first finding is told: a damaged book can have thousands.
        if (problem == "ok" && sqlite3_step(s) != SQLITE_DONE)
            problem = "more than one finding";
    }
    sqlite3_finalize(s);
    if (problem == "ok")
        return true;
    // A finding of 350 bytes is shown as its first 200 and three dots.
    constexpr size_t kMaxShown = 200;
    if (problem.size() > kMaxShown)
        problem = problem.substr(0, kMaxShown) + "...";
    CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError,
               "The address book at " + path_.string() + " is damaged and cannot be read (" +
                   problem + "); nothing was written");
    return false;
}

// Writes what lies outside the person row. No such rows may exist for the id yet: a new person has
// none, and writePerson deletes an updated person's first. Leftovers would break the unique
// position of an entry or the image's primary key. It sets no error itself; writePerson does that.
bool ABSQLiteStore::writeDetails(int64_t id, const ABPersonData& person) {
    sqlite3_stmt* insertEntry = statement(kInsertEntry);
    sqlite3_stmt* insertKey = statement(kInsertKey);
    sqlite3_stmt* insertImage = statement(kInsertImage);
    if (!insertEntry || !insertKey || !insertImage)
        return false;
    for (ABPropertyID p = 0; p < kABPersonPropertyCount; ++p) {
        const std::shared_ptr<const MultiValue> multi = person.values[p].asMultiValue();
        if (!multi)
            continue;
        for (size_t i = 0; i < multi->count(); ++i) {
            const MultiValueEntry& entry = multi->entry(i);
            {
                Use use(insertEntry);
                sqlite3_bind_int64(insertEntry, 1, id);
                sqlite3_bind_int(insertEntry, 2, p);
                // The index becomes the position, so the entries load in the order they have now.
                sqlite3_bind_int64(insertEntry, 3, static_cast<int64_t>(i));
                // A parameter left unbound is NULL, since Use cleared the bindings of the round
                // before. A missing label is so stored as NULL and read back as none, and a
                // dictionary entry leaves both value columns NULL.
                if (entry.label)
                    bindText(insertEntry, 4, *entry.label);
                if (const auto text = entry.value.asText())
                    bindText(insertEntry, 5, *text);
                if (const NSDate* date = entry.value.asDate()) {
                    sqlite3_bind_double(insertEntry, 6, date->timeIntervalSinceReferenceDate);
                }
                if (sqlite3_step(insertEntry) != SQLITE_DONE)
                    return false;
            }
            const Value::Dictionary* dictionary = entry.value.asDictionary();
            if (!dictionary)
                continue;
            // The key rows refer to the entry just inserted, so its rowid is taken before anything
            // else is inserted.
            const int64_t entryID = sqlite3_last_insert_rowid(db_);
            for (const auto& [key, value] : *dictionary) {
                Use use(insertKey);
                sqlite3_bind_int64(insertKey, 1, entryID);
                bindText(insertKey, 2, key);
                // The key table holds text alone, so the values of a dictionary have to be text by
                // the time it is saved.
                bindText(insertKey, 3, *value.asText());
                if (sqlite3_step(insertKey) != SQLITE_DONE)
                    return false;
            }
        }
    }
    if (person.image) {
        Use use(insertImage);
        sqlite3_bind_int64(insertImage, 1, id);
        sqlite3_bind_blob64(insertImage, 2, person.image->bytes(), person.image->length(),
                            SQLITE_TRANSIENT);
        if (sqlite3_step(insertImage) != SQLITE_DONE)
            return false;
    }
    return true;
}

// Inserts when id is kABRecordInvalidID and updates otherwise. It takes several statements, so it
// needs an open transaction. newID is written when adding and may be null for an update. uid comes
// apart from person because write makes one for an added person that has none.
bool ABSQLiteStore::writePerson(ABRecordID id, const ABPersonData& person, std::string_view uid,
                                ABRecordID* newID, CFErrorRef* error) {
    const PersonSQL& sql = personSQL();
    const bool adding = id == kABRecordInvalidID;
    sqlite3_stmt* s = statement(adding ? sql.insert : sql.update);
    if (!s)
        return fail(error, "save");
    {
        Use use(s);
        // The name is stored ready made, so that searches by name can be done in SQL; without a
        // name the column becomes NULL.
        if (auto name = ABCompositeNameOf(person))
            bindText(s, 1, *name);
        sqlite3_bind_int64(s, 2, multiValueBits(person));
        if (!uid.empty())
            bindText(s, 3, uid);
        int parameter = kFirstColumnOnWrite;
        for (const Column& c : kColumns) {
            const Value& value = person.values[c.property];
            // A null value takes none of the branches and stays unbound, so its column becomes
            // NULL; this is how a removed property leaves the book.
            if (const auto text = value.asText()) {
                bindText(s, parameter, *text);
            } else if (const NSDate* date = value.asDate()) {
                sqlite3_bind_double(s, parameter, date->timeIntervalSinceReferenceDate);
            } else if (auto integer = value.asInteger()) {
                sqlite3_bind_int64(s, parameter, *integer);
            }
            ++parameter;
        }
        // After the 15 columns parameter stands at 19, the id in the WHERE clause.
        if (!adding)
            sqlite3_bind_int64(s, parameter, id);
        if (sqlite3_step(s) != SQLITE_DONE)
            return fail(error, "save");
    }
    int64_t rowID = id;
    if (adding) {
        // Taken before writeDetails inserts entries, which would move the last rowid on.
        rowID = sqlite3_last_insert_rowid(db_);
        // Compared as 64 bits before the cast, which could otherwise cut the number down to a
        // different identifier. AUTOINCREMENT does not reuse the ids of deleted contacts, so the
        // numbers only go up.
        if (rowID > std::numeric_limits<ABRecordID>::max()) {
            CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError,
                       "Could not save the address book at " + path_.string() +
                           ": it has run out of contact identifiers");
            return false;
        }
        *newID = static_cast<ABRecordID>(rowID);
    } else {
        // Reports on the latest statement, the UPDATE, so it has to be asked before the deletes
        // below.
        if (sqlite3_changes(db_) == 0)
            return fail(error, "save");  // checkConflicts saw it a moment ago, in this transaction
        // Details are replaced whole instead of being compared with the stored ones. Deleting an
        // entry removes its keys by cascade.
        for (const char* clear : {kDeleteEntries, kDeleteImage}) {
            sqlite3_stmt* d = statement(clear);
            if (!d)
                return fail(error, "save");
            Use use(d);
            sqlite3_bind_int64(d, 1, id);
            if (sqlite3_step(d) != SQLITE_DONE)
                return fail(error, "save");
        }
    }
    if (!writeDetails(rowID, person))
        return fail(error, "save");
    return true;
}

// Has to run in write's transaction, before the updates. Each updated person must still have the
// revision it was read at: read at "3" and still 3 passes, and revisions gets 4, the number the
// UPDATE will give it. A missing row or another number is a conflict, and the first one ends the
// save. revisions lines up with changes.updated.
bool ABSQLiteStore::checkConflicts(const ABStoreChanges& changes, std::vector<int64_t>& revisions,
                                   CFErrorRef* error) {
    auto conflict = [&](const std::string& what) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABConflictError,
                   "Could not save the address book at " + path_.string() + ": " + what +
                       "; nothing was saved");
        return false;
    };
    sqlite3_stmt* revision = statement(kSelectRevision);
    sqlite3_stmt* taken = statement(kSelectNameTaken);
    if (!revision || !taken)
        return fail(error, "save");
    revisions.clear();
    revisions.reserve(changes.updated.size());
    for (const ABStoredPerson& person : changes.updated) {
        Use use(revision);
        sqlite3_bind_int64(revision, 1, person.id);
        const int rc = sqlite3_step(revision);
        if (rc == SQLITE_DONE) {
            return conflict("contact " + std::to_string(person.id) +
                            " has been deleted by another program");
        }
        if (rc != SQLITE_ROW)
            return fail(error, "save");
        const int64_t stored = sqlite3_column_int64(revision, 0);
        if (person.revision != std::to_string(stored)) {
            return conflict("contact " + std::to_string(person.id) +
                            " has been changed by another program since it was read");
        }
        revisions.push_back(stored + 1);
    }
    // The save counts on these names being free. The removals have already run, so a name that
    // this same save frees is no conflict.
    for (const std::string& name : changes.absentNames) {
        Use use(taken);
        bindText(taken, 1, name);
        const int rc = sqlite3_step(taken);
        if (rc == SQLITE_ROW)
            return conflict("another program has added a contact named " + name);
        if (rc != SQLITE_DONE)
            return fail(error, "save");
    }
    return true;
}

// Removes, checks, updates and then adds in one transaction. The results line up by index:
// addedIDs[i] belongs to added[i] and updatedRevisions[i] to updated[i]. A failure empties written
// as well as undoing the rows. An empty set of changes succeeds without touching the file.
bool ABSQLiteStore::write(const ABStoreChanges& changes, ABStoreWritten& written,
                          CFErrorRef* error) {
    written = ABStoreWritten();
    if (changes.empty())
        return true;
    // Take the write lock at once: the checks below must see the book as the writes that follow
    // change it, with no other writer in between. A session holds it already.
    if (!inSession_ && !execute("BEGIN IMMEDIATE"))
        return fail(error, "save");
    // With inSession_ cleared, a later commitWriteSession fails instead of reporting success. The
    // error is filled in before this runs, while SQLite's message is still the one that matters.
    auto abandon = [&] {
        rollback();  // in a session: all of it, so that a failed import writes nothing
        inSession_ = false;
        written = ABStoreWritten();
        return false;
    };
    sqlite3_stmt* remove = statement(kDeletePerson);
    if (!remove) {
        fail(error, "save");
        return abandon();
    }
    // An id that is already gone deletes no row and is no error.
    for (ABRecordID id : changes.removed) {
        Use use(remove);
        sqlite3_bind_int64(remove, 1, id);
        if (sqlite3_step(remove) != SQLITE_DONE) {
            fail(error, "save");
            return abandon();
        }
    }
    std::vector<int64_t> revisions;
    if (!checkConflicts(changes, revisions, error))
        return abandon();
    written.updatedRevisions.reserve(changes.updated.size());
    for (size_t i = 0; i < changes.updated.size(); ++i) {
        const ABStoredPerson& person = changes.updated[i];
        if (!writePerson(person.id, person.data, person.data.uid, nullptr, error))
            return abandon();
        // The number worked out by checkConflicts holds, because the UPDATE adds 1 and no other
        // writer can come in between.
        written.updatedRevisions.push_back(std::to_string(revisions[i]));
    }
    written.addedIDs.reserve(changes.added.size());
    written.addedRevisions.reserve(changes.added.size());
    written.addedUIDs.reserve(changes.added.size());
    // Each added person is made, written and dropped in turn: one at a time in memory.
    for (const ABPersonData& person : changes.added) {
        ABRecordID id = kABRecordInvalidID;
        // A UID the person already has is kept; an empty one is replaced by a new UUID, which
        // reaches the caller through addedUIDs.
        std::string uid = person.uid.empty() ? makeUUID() : person.uid;
        if (!writePerson(kABRecordInvalidID, person, uid, &id, error))
            return abandon();
        written.addedIDs.push_back(id);
        // The INSERT does not name the revision column, so a new row gets its default of 1; this
        // text has to agree with that default.
        written.addedRevisions.emplace_back("1");
        written.addedUIDs.push_back(std::move(uid));
    }
    // In a session the commit is left to commitWriteSession, so rows reported as written can still
    // be rolled back.
    if (!inSession_ && !execute("COMMIT")) {
        fail(error, "save");
        return abandon();
    }
    return true;
}

// Lets several calls of write share one transaction. There is one session at a time, as SQLite
// does not nest BEGIN.
bool ABSQLiteStore::beginWriteSession(CFErrorRef* error) {
    if (inSession_) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError,
                   "Could not save the address book at " + path_.string() +
                       ": a write session is open already");
        return false;
    }
    // IMMEDIATE takes the write lock now (waiting up to the busy timeout for another writer), so
    // that every read of the session is of a book nobody else changes until the commit.
    if (!execute("BEGIN IMMEDIATE"))
        return fail(error, "save");
    inSession_ = true;
    return true;
}

// Refuses when no session is open, which includes one that a failed write has rolled back; a
// caller that overlooked that failure learns of it here.
bool ABSQLiteStore::commitWriteSession(CFErrorRef* error) {
    if (!inSession_) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError,
                   "Could not save the address book at " + path_.string() +
                       ": the write session has ended without its changes");
        return false;
    }
    // Cleared before the COMMIT, so the session is over whichever way it goes. A COMMIT that fails
    // can leave the transaction open, hence the rollback.
    inSession_ = false;
    if (!execute("COMMIT")) {
        fail(error, "save");
        rollback();
        return false;
    }
    return true;
}

// Does nothing without a session, so it may also be called after a commit or after a write that
// failed.
void ABSQLiteStore::abandonWriteSession() {
    if (!inSession_)
        return;
    inSession_ = false;
    rollback();
}
