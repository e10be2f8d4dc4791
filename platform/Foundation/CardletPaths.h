#pragma once
// Where the platform keeps its files. By default the XDG directories:
// $XDG_DATA_HOME/cardlet (~/.local/share/cardlet) for the address book and
// $XDG_CONFIG_HOME/cardlet (~/.config/cardlet) for the user defaults. A data directory set here
// (tests, the command line's --data-dir, the demo) holds both instead.
#include <filesystem>
#include <optional>

namespace CardletPaths {
std::filesystem::path dataDirectory();
std::filesystem::path configDirectory();
void setDataDirectory(std::optional<std::filesystem::path> directory);
std::optional<std::filesystem::path> dataDirectoryOverride();
}  // namespace CardletPaths
