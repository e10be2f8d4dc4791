#pragma once
// A regular file read whole within a bound, for files named from outside (a vCard file, a
// picture a card points to). Opened without blocking and checked on what was opened, so a FIFO
// or a device named by mistake is refused rather than read or waited on.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

enum class RegularFileRead {
    Read,
    CannotOpen,  // *errorNumber says why
    Directory,
    NotRegular,
    TooLarge,    // larger than the bound, also when it grew past it while being read
    ReadFailed,  // *errorNumber says why
};

// Fills bytes with the file's contents when it answers Read; bytes is left empty otherwise.
[[nodiscard]] RegularFileRead readRegularFile(const std::filesystem::path& path, size_t maxBytes,
                                              std::vector<uint8_t>& bytes, int* errorNumber);

// The same a piece at a time, for a file too large to hold twice: take() is given each piece as
// it is read (at most 1 MiB) and must copy what it keeps. On any answer but Read, the pieces
// given so far are to be thrown away.
[[nodiscard]] RegularFileRead readRegularFileInPieces(
    const std::filesystem::path& path, size_t maxBytes,
    const std::function<void(std::string_view)>& take, int* errorNumber);
