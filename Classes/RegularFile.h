#pragma once
// A regular file read whole within a bound, for files named from outside (a vCard file, a
// picture a card points to). Opened without blocking and checked on what was opened, so a FIFO
// or a device named by mistake is refused rather than read or waited on.
#include <cstddef>
#include <cstdint>
#include <filesystem>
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
