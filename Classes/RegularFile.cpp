#include "Classes/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

// Opens the file and checks what was opened: Read with *fd and *size, or why not.
RegularFileRead openRegularFile(const std::filesystem::path& path, size_t maxBytes, int* fd,
                                size_t* size, int* errorNumber) {
    *fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (*fd < 0) {
        *errorNumber = errno;
        return RegularFileRead::CannotOpen;
    }
    struct stat info {};
    if (fstat(*fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(*fd);
        return S_ISDIR(info.st_mode) ? RegularFileRead::Directory : RegularFileRead::NotRegular;
    }
    if (static_cast<uint64_t>(info.st_size) > maxBytes) {
        close(*fd);
        return RegularFileRead::TooLarge;
    }
    *size = static_cast<size_t>(info.st_size);
    return RegularFileRead::Read;
}

}  // namespace

RegularFileRead readRegularFileInPieces(const std::filesystem::path& path, size_t maxBytes,
                                        const std::function<void(std::string_view)>& take,
                                        int* errorNumber) {
    int fd = -1;
    size_t size = 0;
    if (const RegularFileRead opened = openRegularFile(path, maxBytes, &fd, &size, errorNumber);
        opened != RegularFileRead::Read)
        return opened;
    constexpr size_t kPiece = size_t{1} << 20;
    const std::unique_ptr<char[]> piece(new char[kPiece]);
    size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, piece.get(), std::min(kPiece, maxBytes + 1 - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *errorNumber = errno;
            close(fd);
            return RegularFileRead::ReadFailed;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
        if (got > maxBytes) {
            close(fd);
            return RegularFileRead::TooLarge;  // it grew past the bound while being read
        }
        take(std::string_view(piece.get(), static_cast<size_t>(n)));
    }
    close(fd);
    return RegularFileRead::Read;
}

RegularFileRead readRegularFile(const std::filesystem::path& path, size_t maxBytes,
                                std::vector<uint8_t>& bytes, int* errorNumber) {
    bytes.clear();
    int fd = -1;
    size_t size = 0;
    if (const RegularFileRead opened = openRegularFile(path, maxBytes, &fd, &size, errorNumber);
        opened != RegularFileRead::Read)
        return opened;
    // Room for the size stated; reads on to the end should the file have grown meanwhile, but
    // never past one byte beyond the bound, which tells that it did.
    // The end is found by reading into a small buffer of its own: growing `bytes` to look would
    // move a large file to a new block half as large again, twice its size in memory at once.
    bytes.resize(size);
    size_t got = 0;
    uint8_t beyond[4096];
    for (;;) {
        if (got == bytes.size() && got > maxBytes)
            break;
        const bool atEnd = got == bytes.size();
        uint8_t* into = atEnd ? beyond : bytes.data() + got;
        const size_t room =
            atEnd ? std::min(sizeof beyond, maxBytes + 1 - got) : bytes.size() - got;
        const ssize_t n = ::read(fd, into, room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *errorNumber = errno;
            close(fd);
            bytes.clear();
            return RegularFileRead::ReadFailed;
        }
        if (n == 0)
            break;
        if (atEnd)
            bytes.insert(bytes.end(), beyond, beyond + n);  // it has grown since the fstat
        got += static_cast<size_t>(n);
    }
    close(fd);
    bytes.resize(got);
    if (got > maxBytes) {
        bytes.clear();
        return RegularFileRead::TooLarge;
    }
    return RegularFileRead::Read;
}
