/*
 * Probes the file and its directory with access() and turns the answers into a name, flags and
 * read-only choice; nothing is opened or created here.
 */
#include "Foundation/SQLiteFileAccess.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

// The path as the path of a file: URI, with the characters a URI gives a meaning escaped.
std::string uriPath(const std::filesystem::path& path) {
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(path, ec).string();
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned bytes keep both indexes within kHex: a space (0x20) becomes %20, 0xC3 becomes %C3.
    for (const unsigned char c : absolute) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace

SQLiteFileAccess SQLiteFileAccessFor(const std::filesystem::path& file, bool readOnlyAsked) {
    SQLiteFileAccess access;
    const std::filesystem::path directory =
        file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    access.exists = ::access(file.c_str(), F_OK) == 0;
    const bool fileWritable = !access.exists || ::access(file.c_str(), W_OK) == 0;
    // errno is read only right after access() has failed.
    const bool directoryWritable = ::access(directory.c_str(), W_OK) == 0 || errno == ENOENT;
    access.creatable = directoryWritable;
    // A writable file in an unwritable directory still counts as read-only, since SQLite creates
    // its journal beside the database.
    access.readOnly = readOnlyAsked || (access.exists && (!fileWritable || !directoryWritable));
    access.name = file.string();
    const std::string shm = file.string() + "-shm";
    // Immutable makes SQLite skip locking and change detection, so an existing -shm file keeps the
    // plain name.
    if (access.exists && access.readOnly && !directoryWritable &&
        ::access(shm.c_str(), F_OK) != 0) {
        access.name = "file:" + uriPath(file) + "?immutable=1";
        access.extraFlags = SQLITE_OPEN_URI;
    }
    return access;
}
