/*
 * Writes contact cards and other bytes to disk so that a failure leaves no partial file under the
 * wanted name. Saving a card picks a free name by creating the file exclusively, while the atomic
 * writer fills a temporary file and renames it over the target. Both go through writeAll and
 * fsync, and both check close, before they report success.
 */
#include "Classes/CardletVCardSaving.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A file name from a contact's name: no "/" or control characters, no leading ".", bounded.
std::string fileStem(const std::optional<std::string>& name) {
    std::string stem;
    for (char c : name.value_or("")) {
        const auto byte = static_cast<unsigned char>(c);
        // Replaced one for one, so "A/B" becomes "A_B". Bytes from 0x80 up pass through, which
        // keeps UTF-8 letters intact.
        stem += (c == '/' || byte < 0x20 || byte == 0x7F) ? '_' : c;
    }
    while (!stem.empty() && (stem.front() == '.' || stem.front() == ' '))
        stem.erase(stem.begin());
    // Cut at a character's first byte, so a UTF-8 name stays whole.
    constexpr size_t kMaxStemBytes = 120;
    if (stem.size() > kMaxStemBytes) {
        size_t cut = kMaxStemBytes;
        // Bytes of the form 10xxxxxx continue a character. If a three-byte character fills bytes
        // 119 to 121, byte 120 is a continuation, so the cut moves back to 119 and drops the
        // character whole.
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.resize(cut);
    }
    // Reached with no name, and also with one such as "..." that was stripped to nothing.
    return stem.empty() ? "Contact" : stem;
}

bool writeAll(int fd, std::string_view text) {
    size_t written = 0;
    while (written < text.size()) {
        // write may take fewer bytes than asked, so each turn continues from what is already
        // written.
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

std::filesystem::path homeDirectory() {
    // A relative HOME is passed over, as it would make the result depend on the working directory.
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

}  // namespace

std::filesystem::path CardletVCardSaveDirectory() {
    std::error_code ec;
    // With the error code argument, is_directory answers false for a folder it cannot examine
    // instead of throwing.
    if (const char* downloads = std::getenv("XDG_DOWNLOAD_DIR");
        downloads && downloads[0] == '/' && std::filesystem::is_directory(downloads, ec)) {
        return downloads;
    }
    const std::filesystem::path home = homeDirectory();
    if (std::filesystem::is_directory(home / "Downloads", ec))
        return home / "Downloads";
    return home;
}

std::optional<std::filesystem::path> CardletSaveVCardFile(const std::filesystem::path& directory,
                                                          const std::string& card,
                                                          const std::optional<std::string>& name,
                                                          std::string* error) {
    const std::string stem = fileStem(name);
    constexpr int kMaxTries = 100;
    for (int n = 1; n <= kMaxTries; ++n) {
        const std::filesystem::path path =
            directory / (n == 1 ? stem + ".vcf" : stem + " (" + std::to_string(n) + ").vcf");
        // O_EXCL: a file of that name, or a link planted there, is never written through.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // Only a taken name leads to the next try: "Ann.vcf", then "Ann (2).vcf". Any other error
        // ends the search.
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            if (error)
                *error = std::strerror(errno);
            return std::nullopt;
        }
        const bool written = writeAll(fd, card) && fsync(fd) == 0;
        // Kept because close may overwrite errno before the message is made.
        const int saved = errno;
        if (close(fd) != 0 || !written) {
            if (error)
                *error = std::strerror(written ? errno : saved);
            unlink(path.c_str());
            return std::nullopt;
        }
        return path;
    }
    if (error)
        *error = "too many files of that name already";
    return std::nullopt;
}

bool CardletWriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                std::string* error) {
    const auto fail = [&](int number) {
        if (error)
            *error = std::strerror(number);
        return false;
    };
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        if (error)
            *error = "it is a directory";
        return false;
    }
    const std::filesystem::path directory =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // Made in the target's own folder because rename cannot cross file systems. mkstemp replaces
    // the X's in this string with the name it chose, which the later rename and unlink use.
    std::string temporary = (directory / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return fail(errno);
    const bool written = writeAll(fd, bytes) && fsync(fd) == 0;
    const int saved = errno;
    if (close(fd) != 0 || !written) {
        const int number = written ? errno : saved;
        unlink(temporary.c_str());
        return fail(number);
    }
    // The rename swaps the name in one step, so a reader opening the path finds the old content or
    // the new, never a mixture.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int number = errno;
        unlink(temporary.c_str());
        return fail(number);
    }
    return true;
}
