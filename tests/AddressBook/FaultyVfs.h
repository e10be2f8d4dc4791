#pragma once
// An SQLite VFS that hands everything to SQLite's default VFS, except that it can be told to
// fail writes: from the Nth write on, every write answers an I/O error, as a disk that has gone
// bad would. Open a store through it with ABSQLiteStore::Options{.vfs = FaultyVfs::name()}.
namespace FaultyVfs {
// Registers the VFS on first use (not as the default) and answers its name.
const char* name();
// Counts writes from now; the nth of them and all later ones fail. 0 turns failing off.
void failFromWrite(int n);
// Writes seen since the last failFromWrite.
int writesSeen();
}  // namespace FaultyVfs
