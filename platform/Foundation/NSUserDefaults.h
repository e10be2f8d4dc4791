#pragma once
// The user-defaults store: thread-safe, kept in SQLite at $XDG_CONFIG_HOME/cardlet/defaults.sqlite
// (or in the data directory when one is set), read through a cache, each write committed at once.
// Missing booleans read NO, missing integers 0.
#include <cstdint>
#include <memory>
#include <string_view>

#include "Foundation/NSObject.h"
#include "Foundation/Value.h"

class NSUserDefaults : public NSObject {
public:
    static std::shared_ptr<NSUserDefaults> standardUserDefaults();
    // Tests and the command line: forget the shared store so that the next standardUserDefaults()
    // opens the one of the current data directory.
    static void resetStandardUserDefaults();

    Value objectForKey(std::string_view key);
    bool boolForKey(std::string_view key);
    int64_t integerForKey(std::string_view key);
    void setBool(bool value, std::string_view key);
    void setInteger(int64_t value, std::string_view key);
    void setObject(const Value& value, std::string_view key);
    void removeObjectForKey(std::string_view key);
    // One atomic read-add-store, in this process and across processes; answers the new value.
    int64_t incrementIntegerForKey(std::string_view key, int64_t delta = 1);

    struct Impl;
    explicit NSUserDefaults(std::unique_ptr<Impl> impl);
    ~NSUserDefaults() override;

private:
    std::unique_ptr<Impl> impl_;
};
