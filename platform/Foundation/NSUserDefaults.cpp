/*
 * Keeps typed settings in one SQLite table with an in-memory cache in front of it. Reads and
 * writes take the store's mutex and then work in Impl: a read goes through lookup, which empties
 * the cache if another connection has committed, and a write goes through write or increment,
 * which cache a new value only once SQLite has accepted it. The file is opened when the store is
 * made; if that fails, db stays null, reads answer null and writes fail with the remembered
 * openProblem. The typed getters convert what they find and answer 0 or false when it does not
 * convert.
 */
#include "Foundation/NSUserDefaults.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "Foundation/CardletPaths.h"
#include "Foundation/NSLog.h"
#include "Foundation/SQLiteFileAccess.h"

namespace {

// The schema this code writes; a file of a later schema is left alone.
constexpr int kSchemaVersion = 1;

// How a value is kept: its kind beside it, the value in SQLite's own storage class (booleans as
// 0 or 1, dates as seconds since 2001-01-01 like everywhere else on the platform).
constexpr const char* kCreateSchema =
    "CREATE TABLE IF NOT EXISTS defaults ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " kind TEXT NOT NULL CHECK (kind IN ('boolean','integer','real','text','date','data')),"
    " value"
    ") WITHOUT ROWID";

// The names must agree with the CHECK list of the table and with the comparisons in readStored.
// Answering nullopt marks a kind that cannot be stored; setObject tests for that before anything
// reaches store, which dereferences the result unchecked.
std::optional<const char*> storedKindName(Value::Kind kind) {
    switch (kind) {
        case Value::Kind::Boolean:
            return "boolean";
        case Value::Kind::Integer:
            return "integer";
        case Value::Kind::Real:
            return "real";
        case Value::Kind::Text:
            return "text";
        case Value::Kind::Date:
            return "date";
        case Value::Kind::Data:
            return "data";
        default:
            return std::nullopt;
    }
}

// The whole text has to be a decimal integer within 64 bits: "42" and "-7" are read, while "42 ",
// "+42", "4.5", the empty text and a number out of range give nullopt.
std::optional<int64_t> parseWholeInteger(std::string_view text) {
    int64_t n = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, n);
    if (ec != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    return n;
}

// Never fails: a value that none of the conversions below fits, null included, counts as 0, which
// is also what a missing key reads as.
int64_t integerOf(const Value& value) {
    if (auto i = value.asInteger())
        return *i;
    if (auto b = value.asBool())
        return *b ? 1 : 0;
    if (auto r = value.asReal()) {
        if (std::isnan(*r))
            return 0;
        // Clamp before converting: a real outside the integer range has no defined conversion.
        constexpr double kMax = 9223372036854775807.0;  // rounds to 2^63
        // The test is >= because 2^63 is already one more than the largest int64_t. At the other
        // end -2^63 is exactly the smallest int64_t, so clamping it changes nothing.
        if (*r >= kMax)
            return std::numeric_limits<int64_t>::max();
        if (*r <= -kMax)
            return std::numeric_limits<int64_t>::min();
        // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<int64_t>(*r);
    }
    if (const auto t = value.asText())
        return parseWholeInteger(*t).value_or(0);
    return 0;
}

// With both end iterators given, std::equal answers false for texts of different length instead of
// running past the shorter one. Only A to Z are folded, whatever the locale.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

bool boolOf(const Value& value) {
    if (auto b = value.asBool())
        return *b;
    if (auto i = value.asInteger())
        return *i != 0;
    // NaN compares unequal to 0 and would count as true without the second test.
    if (auto r = value.asReal())
        return *r != 0 && !std::isnan(*r);
    // "YES" and "True" are true, and so is a whole integer other than zero such as "2"; "no", "on"
    // and "1.5" are false.
    if (const auto t = value.asText()) {
        if (equalsIgnoringCase(*t, "yes") || equalsIgnoringCase(*t, "true"))
            return true;
        return parseWholeInteger(*t).value_or(0) != 0;
    }
    return false;
}

int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    // A sum can only overflow when both operands have the same sign, so the sign of b tells which
    // end was passed: the maximum plus 1 stays the maximum, the minimum plus -1 stays the minimum.
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// A prepared statement that is reset (and its bindings cleared) whenever a use of it ends.
class Statement {
  public:
    Statement() = default;
    ~Statement() { finalize(); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // The persistent flag tells SQLite that the statement will be kept and reused; -1 means the
    // SQL text runs to its terminating zero.
    [[nodiscard]] bool prepare(sqlite3* db, const char* sql) {
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) ==
               SQLITE_OK;
    }
    // SQLite ignores a null statement, and the pointer is cleared here, so close() and later the
    // destructor can both call this.
    void finalize() {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }

    // Guards one execution of the statement. The reset ends the execution, so that it holds no
    // lock or open read afterwards, and clearing the bindings drops pointers to the caller's
    // bytes. Anything bound with SQLITE_STATIC must therefore outlive this object.
    class Use {
      public:
        explicit Use(sqlite3_stmt* stmt) : stmt_(stmt) {}
        ~Use() {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        sqlite3_stmt* operator*() const { return stmt_; }

      private:
        sqlite3_stmt* stmt_;
    };
    // Use can be neither copied nor moved; returning it relies on C++17's guaranteed elision, so
    // each use resets the statement exactly once.
    Use use() const { return Use(stmt_); }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

// One store: its connection, statements and cache. The methods do not lock; the public calls hold
// the mutex around them, while open() runs before the store is handed to anyone.
struct NSUserDefaults::Impl {
    std::filesystem::path file;
    std::chrono::milliseconds busyTimeout{};
    bool readOnly = false;  // the file, its directory or file system may not be written

    std::mutex mutex;  // guards everything below
    sqlite3* db = nullptr;
    Statement select, upsert, remove, dataVersion, begin, commit, rollback;
    // The data_version at the last look; -1 stands for none, so the next successful look starts
    // with an empty cache.
    int64_t seenDataVersion = -1;
    // Values read or written through this connection; a null value records a missing key.
    std::map<std::string, Value, std::less<>> cache;

    ~Impl() { close(); }

    // Statements go first, because sqlite3_close_v2 keeps a connection alive as long as a
    // statement on it remains. Null statements and a null connection are accepted, so this may
    // follow a failed open and run again from the destructor.
    void close() {
        for (Statement* s : {&select, &upsert, &remove, &dataVersion, &begin, &commit, &rollback}) {
            s->finalize();
        }
        sqlite3_close_v2(db);
        db = nullptr;
    }

    // Why the store is not open, for the error of every write tried while it is not.
    std::string openProblem;
    // The last failure logged, as the error of the write that met it.
    std::string lastProblem;

    // sqlite3_errmsg describes the latest call on the connection, so a failure is logged before
    // any rollback or further SQL. lastProblem leaves out the path because refuse() adds it.
    void logFailure(std::string_view what) {
        std::string line = "user defaults: " + std::string(what) + " (" + file.string() + ")";
        lastProblem = std::string(what);
        std::error_code ec;
        if (std::filesystem::is_directory(file, ec)) {
            lastProblem += ": it is a directory";
        } else if (db) {
            line += ": " + std::string(sqlite3_errmsg(db));
            lastProblem += ": " + std::string(sqlite3_errmsg(db));
        }
        NSLog(line);
    }

    // Answers false so that a failing write can return it directly. Code 1 stands for a failure to
    // save; setObject uses 2 for a kind that cannot be stored.
    bool refuse(CFErrorRef* error, const std::string& description) {
        CFErrorSet(error, "NSUserDefaults", 1,
                   "Could not save the settings at " + file.string() + ": " + description);
        return false;
    }

    bool notOpen(std::string_view key, CFErrorRef* error) {
        NSLog("user defaults: not stored, the store is not open: " + std::string(key));
        return refuse(error, openProblem.empty() ? "cannot open" : openProblem);
    }

    bool exec(const char* sql) {
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // Opens the file and makes sure it holds the schema; on failure the store stays closed.
    void open() {
        // Settings that may not be written are still read (a read-only data directory): opened
        // for reading only, never created or set up; every write then fails and says so.
        const SQLiteFileAccess access = SQLiteFileAccessFor(file, false);
        readOnly = access.readOnly;
        // Private like the address book, which may share the directory (CardletPaths).
        std::string why;
        const bool placed = readOnly ? CardletPaths::checkPrivateDirectory(file.parent_path(), &why)
                                     : CardletPaths::makePrivateDirectory(file.parent_path(), &why);
        // This has to come before sqlite3_open_v2, which would otherwise create a missing file
        // itself, with its own default permissions.
        if (!placed || !CardletPaths::makePrivateFile(file, !readOnly, &why)) {
            openProblem = why;
            NSLog("user defaults: " + openProblem);
            return;
        }
        // SQLITE_OPEN_NOMUTEX turns off SQLite's own lock on the connection, so Impl::mutex is
        // what keeps threads apart here.
        const int flags =
            (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
            SQLITE_OPEN_NOMUTEX | access.extraFlags;
        if (sqlite3_open_v2(access.name.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            logFailure("cannot open");
            openProblem = lastProblem;
            // A failed open can still leave a handle that has to be closed. This also sets db to
            // null, which is how the other methods know that the store is not open.
            close();
            return;
        }
        sqlite3_extended_result_codes(db, 1);
        // While another connection holds the lock, a statement is retried for up to this long
        // before it fails, so a call can block for that time with the mutex held.
        sqlite3_busy_timeout(db, static_cast<int>(busyTimeout.count()));
        // WAL lets readers go on while another process writes; without it (a file system that
        // cannot share memory) the store still works, only with more waiting.
        if (!readOnly && !exec("PRAGMA journal_mode=WAL"))
            logFailure("cannot switch to WAL");
        // The schema comes first: the statements name the defaults table and cannot be prepared
        // until it exists.
        if (!(readOnly ? checkSchema() : createSchema()) || !prepareStatements())
            close();
        // The connection is gone by now, so the reason comes from the text that logFailure saved.
        if (!db && openProblem.empty())
            openProblem = lastProblem;
    }

    // A read-only store is read only when it holds this schema.
    bool checkSchema() {
        // The version has to match exactly. An older file is refused as well, since setting it up
        // would mean writing. If nothing can be read the version stays -1, which selects the
        // "cannot read" message.
        Statement userVersion;
        int version = -1;
        if (userVersion.prepare(db, "PRAGMA user_version")) {
            auto s = userVersion.use();
            if (sqlite3_step(*s) == SQLITE_ROW)
                version = sqlite3_column_int(*s, 0);
        }
        if (version == kSchemaVersion)
            return true;
        logFailure(version < 0 ? "cannot read" : "cannot use this schema, read-only");
        return false;
    }

    // The write lock is taken before the version is read, so two processes starting together
    // cannot both set up the file: the second waits, then finds the version already written. A new
    // file reports version 0; the table and the new version number are committed together or not
    // at all.
    bool createSchema() {
        if (!exec("BEGIN IMMEDIATE")) {
            logFailure("cannot open");
            return false;
        }
        int version = -1;
        {
            // The enclosing block finalizes this query before the transaction is committed or
            // rolled back.
            Statement userVersion;
            if (userVersion.prepare(db, "PRAGMA user_version")) {
                auto s = userVersion.use();
                if (sqlite3_step(*s) == SQLITE_ROW)
                    version = sqlite3_column_int(*s, 0);
            }
        }
        bool ok = version >= 0;
        if (ok && version > kSchemaVersion) {
            NSLog("user defaults: " + file.string() + " was written by a later version; not used");
            lastProblem = "written by a later version";
            ok = false;
        } else if (ok && version < kSchemaVersion) {
            ok = exec(kCreateSchema) &&
                 exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
        }
        if (ok && exec("COMMIT"))
            return true;
        // A later version has already been logged with its own message. Other failures are logged
        // here, before ROLLBACK replaces SQLite's error text.
        if (version <= kSchemaVersion)
            logFailure("cannot set up");
        exec("ROLLBACK");
        return false;
    }

    bool prepareStatements() {
        // Preparing stops at the first failure, and open() then finalizes the earlier ones through
        // close(). The upsert replaces kind along with value, so a key can change from, say, text
        // to integer.
        const bool ok =
            select.prepare(db, "SELECT kind, value FROM defaults WHERE key = ?1") &&
            upsert.prepare(db,
                           "INSERT INTO defaults (key, kind, value) VALUES (?1, ?2, ?3) "
                           "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, "
                           "value = excluded.value") &&
            remove.prepare(db, "DELETE FROM defaults WHERE key = ?1") &&
            dataVersion.prepare(db, "PRAGMA data_version") &&
            begin.prepare(db, "BEGIN IMMEDIATE") && commit.prepare(db, "COMMIT") &&
            rollback.prepare(db, "ROLLBACK");
        if (!ok)
            logFailure("cannot prepare");
        return ok;
    }

    // Forgets every cached value when another connection has committed since the last look.
    void validateCache() {
        auto s = dataVersion.use();
        if (sqlite3_step(*s) != SQLITE_ROW) {
            cache.clear();  // cannot tell: trust nothing
            seenDataVersion = -1;
            return;
        }
        const int64_t version = sqlite3_column_int64(*s, 0);
        if (version != seenDataVersion)
            cache.clear();
        seenDataVersion = version;
    }

    // The stored value, or null; nothing is cached when the read fails.
    std::optional<Value> readStored(std::string_view key) {
        auto s = select.use();
        // The length is passed, so the key needs no terminating zero. SQLITE_STATIC makes SQLite
        // use the caller's bytes without a copy; key outlives s, which clears the binding.
        sqlite3_bind_text(*s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(*s);
        if (rc == SQLITE_DONE)
            return Value();
        // Callers must tell this nullopt from the null Value above: one is a failed read, the
        // other a key that is not there.
        if (rc != SQLITE_ROW) {
            logFailure("cannot read " + std::string(key));
            return std::nullopt;
        }
        const auto* kindText = reinterpret_cast<const char*>(sqlite3_column_text(*s, 0));
        const std::string_view kind = kindText ? kindText : "";
        if (kind == "boolean")
            return Value::fromBool(sqlite3_column_int64(*s, 1) != 0);
        if (kind == "integer")
            return Value(static_cast<int64_t>(sqlite3_column_int64(*s, 1)));
        if (kind == "real")
            return Value(sqlite3_column_double(*s, 1));
        if (kind == "date")
            return Value(NSDate{sqlite3_column_double(*s, 1)});
        if (kind == "text") {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(*s, 1));
            // Taking the length from SQLite keeps text with zero bytes inside it whole. It is
            // asked for after sqlite3_column_text, which may convert the value and so change its
            // length.
            return Value(std::string(text ? text : "", sqlite3_column_bytes(*s, 1)));
        }
        if (kind == "data") {
            const void* bytes = sqlite3_column_blob(*s, 1);
            const int length = sqlite3_column_bytes(*s, 1);
            // SQLite gives a null pointer for an empty blob, so the length decides and not the
            // address.
            return Value(length > 0 ? NSData(bytes, static_cast<size_t>(length)) : NSData());
        }
        return Value();  // the check constraint keeps other kinds out
    }

    Value lookup(std::string_view key) {
        if (!db)
            return Value();
        // Comes before the cache is searched, so that a value changed by another process is not
        // answered from memory.
        validateCache();
        if (auto it = cache.find(key); it != cache.end())
            return it->second;
        std::optional<Value> value = readStored(key);
        // A failed read looks like a missing key to the caller, but it is not cached, so the next
        // lookup tries the file again.
        if (!value)
            return Value();
        cache.emplace(std::string(key), *value);
        return *value;
    }

    bool store(std::string_view key, const Value& value) {
        // The caller must have ruled out null and the kinds that cannot be stored: write() turns
        // null into a removal, setObject refuses the other kinds, and increment passes only
        // integers.
        const char* kind = *storedKindName(value.kind());
        auto s = upsert.use();
        sqlite3_bind_text(*s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_text(*s, 2, kind, -1, SQLITE_STATIC);
        switch (value.kind()) {
            case Value::Kind::Boolean:
                sqlite3_bind_int(*s, 3, *value.asBool() ? 1 : 0);
                break;
            case Value::Kind::Integer:
                sqlite3_bind_int64(*s, 3, *value.asInteger());
                break;
            case Value::Kind::Real:
                sqlite3_bind_double(*s, 3, *value.asReal());
                break;
            case Value::Kind::Date:
                sqlite3_bind_double(*s, 3, value.asDate()->timeIntervalSinceReferenceDate);
                break;
            case Value::Kind::Text: {
                const std::string_view t = *value.asText();
                sqlite3_bind_text64(*s, 3, t.data(), t.size(), SQLITE_STATIC, SQLITE_UTF8);
                break;
            }
            case Value::Kind::Data: {
                // An empty buffer may have no address, which SQLite would store as NULL.
                static const uint8_t kNoBytes = 0;
                const NSData& d = *value.asData();
                sqlite3_bind_blob64(*s, 3, d.empty() ? &kNoBytes : d.bytes(), d.length(),
                                    SQLITE_STATIC);
                break;
            }
            default:
                return false;
        }
        // An upsert yields no rows, so SQLITE_DONE is success. Outside a transaction this step
        // also commits; within increment the change waits for the COMMIT.
        if (sqlite3_step(*s) != SQLITE_DONE) {
            logFailure("cannot store " + std::string(key));
            return false;
        }
        return true;
    }

    // Every write goes through here: the cache learns the new value only once it is committed.
    bool write(std::string_view key, const Value& value, CFErrorRef* error) {
        if (!db)
            return notOpen(key, error);
        bool ok = false;
        // A null value means removal. Deleting a key that is not there changes no rows and still
        // ends in SQLITE_DONE, so it counts as success.
        if (value.isNull()) {
            auto s = remove.use();
            sqlite3_bind_text(*s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            ok = sqlite3_step(*s) == SQLITE_DONE;
            if (!ok)
                logFailure("cannot remove " + std::string(key));
        } else {
            ok = store(key, value);
        }
        if (ok) {
            // After a removal this caches null, and the next lookup knows that the key is missing
            // without running the select.
            cache.insert_or_assign(std::string(key), value);
            return true;
        }
        // The next lookup then takes the value from the file instead of trusting what was cached
        // before the failure.
        cache.erase(std::string(key));
        return refuse(error, lastProblem);
    }

    // Answers the new value, or on failure the value as it reads now, with *error set.
    int64_t increment(std::string_view key, int64_t delta, CFErrorRef* error) {
        if (!db) {
            NSLog("user defaults: not counted, the store is not open: " + std::string(key));
            notOpen(key, error);
            return 0;
        }
        // BEGIN IMMEDIATE takes the write lock before the read, so no other connection can
        // slip a write between our read and our store.
        bool begun = false;
        {
            auto s = begin.use();
            begun = sqlite3_step(*s) == SQLITE_DONE;
        }
        if (!begun) {
            logFailure("cannot count " + std::string(key));
            // The error is filled in before lookup runs, because a failing lookup would overwrite
            // lastProblem. The cached entry is dropped so that the answer is read from the file.
            refuse(error, lastProblem);
            cache.erase(std::string(key));
            return integerOf(lookup(key));
        }
        // Goes past the cache to the row itself, which cannot be changed by others while this
        // transaction holds the write lock.
        std::optional<Value> current = readStored(key);
        bool ok = current.has_value();
        // A missing key counts from 0, and another kind is converted first: stored text "5" with a
        // delta of 2 becomes the integer 7. A failed read has no value to add to, so nothing is
        // stored.
        const int64_t sum = ok ? saturatingAdd(integerOf(*current), delta) : 0;
        ok = ok && store(key, Value(sum));
        if (ok) {
            auto s = commit.use();
            ok = sqlite3_step(*s) == SQLITE_DONE;
            if (!ok)
                logFailure("cannot commit " + std::string(key));
        }
        // Reached when the read, the store or the commit failed. The rollback comes before the
        // lookup, so the value answered is the committed one and not the sum just given up.
        if (!ok) {
            refuse(error, lastProblem);
            auto s = rollback.use();
            sqlite3_step(*s);  // a failed COMMIT may already have rolled back
            cache.erase(std::string(key));
            return integerOf(lookup(key));
        }
        // Waits for the COMMIT, so the cache does not hold a sum that was rolled back.
        cache.insert_or_assign(std::string(key), Value(sum));
        return sum;
    }
};

namespace {

std::mutex gStandardMutex;
std::shared_ptr<NSUserDefaults> gStandard;  // guarded by gStandardMutex

}  // namespace

NSUserDefaults::NSUserDefaults(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NSUserDefaults::~NSUserDefaults() = default;

// A store is answered even if its file could not be opened; the failure shows in the writes, which
// carry the reason.
std::shared_ptr<NSUserDefaults> NSUserDefaults::defaultsAtPath(
    const std::filesystem::path& file, std::chrono::milliseconds busyTimeout) {
    auto impl = std::make_unique<Impl>();
    impl->file = file;
    impl->busyTimeout = busyTimeout;
    impl->open();
    return std::make_shared<NSUserDefaults>(std::move(impl));
}

// The lock is held while the file is opened, so threads that ask at the same time get one shared
// store and not one each.
std::shared_ptr<NSUserDefaults> NSUserDefaults::standardUserDefaults() {
    std::lock_guard lock(gStandardMutex);
    if (!gStandard)
        gStandard = defaultsAtPath(CardletPaths::configDirectory() / "defaults.sqlite");
    return gStandard;
}

void NSUserDefaults::resetStandardUserDefaults() {
    // Declared before the lock and so destroyed after it is released: if this was the last
    // reference, the database is closed without holding up other callers. Whoever still holds the
    // earlier store can go on using it, and the next standardUserDefaults() opens a new one.
    std::shared_ptr<NSUserDefaults> old;
    std::lock_guard lock(gStandardMutex);
    old.swap(gStandard);
}

// Null stands for a missing key, a failed read and a store that is not open alike; only the log
// tells them apart.
Value NSUserDefaults::objectForKey(std::string_view key) {
    std::lock_guard lock(impl_->mutex);
    return impl_->lookup(key);
}

bool NSUserDefaults::boolForKey(std::string_view key) {
    // objectForKey returns its own Value, so the conversion runs after the lock is released.
    return boolOf(objectForKey(key));
}

int64_t NSUserDefaults::integerForKey(std::string_view key) {
    return integerOf(objectForKey(key));
}

void NSUserDefaults::setBool(bool value, std::string_view key) {
    setObject(Value::fromBool(value), key);
}

void NSUserDefaults::setInteger(int64_t value, std::string_view key) {
    setObject(Value(value), key);
}

void NSUserDefaults::setObject(const Value& value, std::string_view key) {
    (void)setObject(value, key, nullptr);  // logged
}

bool NSUserDefaults::setObject(const Value& value, std::string_view key, CFErrorRef* error) {
    // Null passes because it asks for removal. The kind is checked before the lock and the state
    // of the store, so an array is refused with code 2 even when the store is not open.
    if (value.hasValue() && !storedKindName(value.kind())) {
        const std::string what = "cannot store " + std::string(Value::kindName(value.kind())) +
                                 " under " + std::string(key);
        NSLog("user defaults: " + what);
        CFErrorSet(error, "NSUserDefaults", 2, what);
        return false;
    }
    std::lock_guard lock(impl_->mutex);
    return impl_->write(key, value, error);
}

bool NSUserDefaults::setBool(bool value, std::string_view key, CFErrorRef* error) {
    return setObject(Value::fromBool(value), key, error);
}

void NSUserDefaults::removeObjectForKey(std::string_view key) {
    // A null value takes the removal branch of write(), so removing shares its logging and cache
    // handling.
    setObject(Value(), key);
}

// After a failure the answer is the value as it reads now, or 0 if the store is not open, so the
// number alone does not show whether the count went through.
int64_t NSUserDefaults::incrementIntegerForKey(std::string_view key, int64_t delta) {
    std::lock_guard lock(impl_->mutex);
    return impl_->increment(key, delta, nullptr);
}

bool NSUserDefaults::incrementIntegerForKey(std::string_view key, CFErrorRef* error,
                                            int64_t delta) {
    // increment answers a number on failure too, so success is judged by whether this error was
    // filled in. Being local, it works when the caller passes no error, and *error is written only
    // on failure.
    CFErrorRef failure;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->increment(key, delta, &failure);
    }
    if (!failure)
        return true;
    if (error)
        *error = failure;
    return false;
}
