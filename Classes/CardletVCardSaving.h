#pragma once
// Saving one contact as a .vcf file from the window, where there is no file dialog: into the
// user's Downloads folder (the home folder when there is none), named after the contact, never
// over a file already there.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The folder: $XDG_DOWNLOAD_DIR when it is a folder, else ~/Downloads, else the home folder.
std::filesystem::path CardletVCardSaveDirectory();

// Writes the card as "NAME.vcf" (or "NAME (2).vcf" and so on when taken) in the folder, readable
// by its owner only; a failed write removes what it wrote. The file's path, or nothing with *error
// saying why.
std::optional<std::filesystem::path> CardletSaveVCardFile(const std::filesystem::path& directory,
                                                          const std::string& card,
                                                          const std::optional<std::string>& name,
                                                          std::string* error);

// Writes the bytes to the path whole or not at all (a new file beside it, renamed over it),
// readable by its owner only. False with *error saying why.
[[nodiscard]] bool CardletWriteFileAtomically(const std::filesystem::path& path,
                                              std::string_view bytes, std::string* error);
