#pragma once
// Where the platform keeps its files. By default the XDG directories:
// $XDG_DATA_HOME/cardlet (~/.local/share/cardlet) for the address book and
// $XDG_CONFIG_HOME/cardlet (~/.config/cardlet) for the user defaults. A data directory set here
// (tests, the command line's --data-dir, the demo) holds both instead.
//
// The address book and the settings are private: every directory Cardlet makes is 0700 and every
// file 0600, whatever the umask, and a directory someone else owns (or could swap) is never used.
// Every opener goes through makePrivateDirectory / makePrivateFile.
#include <filesystem>
#include <optional>
#include <string>

namespace CardletPaths {
std::filesystem::path dataDirectory();
std::filesystem::path configDirectory();
void setDataDirectory(std::optional<std::filesystem::path> directory);
std::optional<std::filesystem::path> dataDirectoryOverride();

// The user's home: $HOME when it is an absolute path, otherwise the password database's entry
// for this user; empty when there is neither.
std::filesystem::path homeDirectory();

// Makes the directory and its missing parents, each 0700, and checks that it is safe to keep
// private files in: the directory itself is ours (a directory that others may read or write is
// made 0700; one that cannot be made so while others may write into it is refused), and no
// directory above it belongs to another user (root aside) or lets everybody replace what it
// holds (world-writable without the sticky bit). False with a message that names the directory.
[[nodiscard]] bool makePrivateDirectory(const std::filesystem::path& directory, std::string* why);
// The same checks without making anything, for a store opened to read only: false also when the
// directory does not exist.
[[nodiscard]] bool checkPrivateDirectory(const std::filesystem::path& directory, std::string* why);
// Creates the file empty with mode 0600 when it is missing (create = true), and makes an existing
// one and the SQLite files beside it (-wal, -shm, -journal) 0600 when others may read them. A
// file of another user, or anything but a regular file, is refused. When a file cannot be made
// private (a read-only file system) that is logged, not refused.
[[nodiscard]] bool makePrivateFile(const std::filesystem::path& file, bool create,
                                   std::string* why);
}  // namespace CardletPaths
