#pragma once
// The user-defaults store: thread-safe, kept in SQLite at $XDG_CONFIG_HOME/cardlet/defaults.sqlite
// (or in the data directory when one is set), read through a cache, each write committed at once.
// Missing booleans read NO, missing integers 0.
//
// Several processes may use the same file at once: the cache is dropped whenever another
// connection has committed, so a read never answers a value that another process has replaced.
// A store that cannot be opened or written logs the failure and goes on: reads then give the
// missing-key values and writes change nothing. Callers that must tell the user (the command line
// exits non-zero) use the writes that answer whether they were stored and why not: the file is
// damaged, is a directory, may not be written, or the disk is full.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "Foundation/CFError.h"
#include "Foundation/NSObject.h"
#include "Foundation/Value.h"

class NSUserDefaults : public NSObject {
  public:
    static std::shared_ptr<NSUserDefaults> standardUserDefaults();
    // Tests and the command line: forget the shared store so that the next standardUserDefaults()
    // opens the one of the current data directory. Holders of the old one keep a working store.
    static void resetStandardUserDefaults();
    // A store on the given file (its directory is created), for tests and tools. The busy timeout
    // is how long a write waits for another connection's transaction to end.
    static std::shared_ptr<NSUserDefaults> defaultsAtPath(
        const std::filesystem::path& file,
        std::chrono::milliseconds busyTimeout = std::chrono::seconds(10));

    // Null when nothing is stored under the key.
    Value objectForKey(std::string_view key);
    // Booleans as stored; a number reads YES when not zero; text reads YES when it is "yes" or
    // "true" in any case, or a whole decimal number other than 0.
    bool boolForKey(std::string_view key);
    // Integers as stored; a boolean reads 0 or 1, a real its whole part (clamped), text that is a
    // whole decimal number that number; anything else 0.
    int64_t integerForKey(std::string_view key);
    void setBool(bool value, std::string_view key);
    void setInteger(int64_t value, std::string_view key);
    // Stores a boolean, integer, real, text, date or data value; null removes the key. Arrays,
    // dictionaries and multi-values are refused (logged, nothing changes).
    void setObject(const Value& value, std::string_view key);
    // The same, answering whether the value was stored; *error says why not. A failed write
    // changes nothing stored.
    [[nodiscard]] bool setObject(const Value& value, std::string_view key, CFErrorRef* error);
    [[nodiscard]] bool setBool(bool value, std::string_view key, CFErrorRef* error);
    void removeObjectForKey(std::string_view key);
    // One atomic read-add-store, in this process and across processes; answers the new value (the
    // sum saturates at the integer limits). On failure, logged, answers the value as it reads now.
    int64_t incrementIntegerForKey(std::string_view key, int64_t delta = 1);
    // The same, answering whether the count was stored; *error says why not.
    [[nodiscard]] bool incrementIntegerForKey(std::string_view key, CFErrorRef* error,
                                              int64_t delta = 1);

    struct Impl;
    explicit NSUserDefaults(std::unique_ptr<Impl> impl);
    ~NSUserDefaults() override;

  private:
    std::unique_ptr<Impl> impl_;
};
