/*
 * Resolves the platform's data and configuration directories. An override, kept under a mutex,
 * wins for both; without one, each call reads the environment afresh, so nothing is cached. Only
 * paths are computed, and no directory is created here.
 */
#include "Foundation/CardletPaths.h"

#include <cstdlib>
#include <mutex>

namespace {

std::mutex gMutex;
std::optional<std::filesystem::path> gOverride;

std::filesystem::path xdgDirectory(const char* variable, const char* fallbackUnderHome) {
    // The XDG rule: a variable that is unset, empty or not absolute is ignored.
    if (const char* value = std::getenv(variable); value && value[0] == '/') {
        return std::filesystem::path(value) / "cardlet";
    }
    const char* home = std::getenv("HOME");
    // With XDG_DATA_HOME and HOME both unset, the data directory becomes
    // /tmp/.local/share/cardlet.
    std::filesystem::path base = (home && home[0]) ? home : "/tmp";
    return base / fallbackUnderHome / "cardlet";
}

}  // namespace

namespace CardletPaths {

std::filesystem::path dataDirectory() {
    {
        // The lock covers just the copy of the override, and is released before the environment is
        // read.
        std::lock_guard lock(gMutex);
        if (gOverride) return *gOverride;
    }
    return xdgDirectory("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path configDirectory() {
    {
        std::lock_guard lock(gMutex);
        if (gOverride) return *gOverride;
    }
    return xdgDirectory("XDG_CONFIG_HOME", ".config");
}

void setDataDirectory(std::optional<std::filesystem::path> directory) {
    std::lock_guard lock(gMutex);
    gOverride = std::move(directory);
}

std::optional<std::filesystem::path> dataDirectoryOverride() {
    std::lock_guard lock(gMutex);
    return gOverride;
}

}  // namespace CardletPaths
