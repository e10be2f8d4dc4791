#pragma once
// How to open an SQLite file (the address book, the user defaults) so that one this process may
// not write is still read: a read-only file, directory or file system is opened for reading only,
// and where nothing can be made beside the file (the shared-memory file a write-ahead-log
// database is read through) it is opened as immutable: nobody can be writing it either.
#include <filesystem>
#include <string>

struct SQLiteFileAccess {
    bool exists = false;
    // Whether to open for reading only: asked for, or the existing file or its directory may not
    // be written.
    bool readOnly = false;
    // Whether a missing file could be created (its directory exists and may be written, or is
    // missing and would be made).
    bool creatable = false;
    // What to hand sqlite3_open_v2 and the flags to add to it (SQLITE_OPEN_URI for immutable).
    std::string name;
    int extraFlags = 0;
};

SQLiteFileAccess SQLiteFileAccessFor(const std::filesystem::path& file, bool readOnlyAsked);
