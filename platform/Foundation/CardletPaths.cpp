#include "Foundation/CardletPaths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "Foundation/NSLog.h"

namespace {

std::mutex gMutex;
std::optional<std::filesystem::path> gOverride;

std::filesystem::path xdgDirectory(const char* variable, const char* fallbackUnderHome) {
    // The XDG rule: a variable that is unset, empty or not absolute is ignored.
    if (const char* value = std::getenv(variable); value && value[0] == '/') {
        return std::filesystem::path(value) / "cardlet";
    }
    const std::filesystem::path home = CardletPaths::homeDirectory();
    // Without a home there is no place: an empty path, which the openers refuse.
    if (home.empty())
        return {};
    return home / fallbackUnderHome / "cardlet";
}

bool refuse(std::string* why, std::string text) {
    if (why)
        *why = std::move(text);
    return false;
}

std::string ownerText(uid_t uid) {
    return "owned by another user (uid " + std::to_string(uid) + ")";
}

// Who may replace the directory's entries: its owner (us or root) and, when it is writable by
// everyone, only with the sticky bit that keeps each entry to its owner.
bool checkAncestor(const std::filesystem::path& directory, std::string* why) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0)
        return true;  // missing: made by us, below
    if (!S_ISDIR(info.st_mode))
        return refuse(why, directory.string() + " is not a directory");
    if (info.st_uid != ::getuid() && info.st_uid != 0)
        return refuse(why, directory.string() + " is " + ownerText(info.st_uid) + "; not used");
    if ((info.st_mode & S_IWOTH) && !(info.st_mode & S_ISVTX))
        return refuse(why, directory.string() + " is writable by everyone; not used");
    return true;
}

// The directory itself: ours, and made 0700 when others may enter it.
bool checkOwnDirectory(const std::filesystem::path& directory, std::string* why) {
    struct stat link {};
    if (::lstat(directory.c_str(), &link) != 0)
        return refuse(why, directory.string() + ": " + std::strerror(errno));
    // A link someone else planted may point anywhere later.
    if (S_ISLNK(link.st_mode) && link.st_uid != ::getuid() && link.st_uid != 0)
        return refuse(why,
                      directory.string() + " is a link " + ownerText(link.st_uid) + "; not used");
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0)
        return refuse(why, directory.string() + ": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode))
        return refuse(why, directory.string() + " is not a directory");
    if (info.st_uid != ::getuid())
        return refuse(why, directory.string() + " is " + ownerText(info.st_uid) + "; not used");
    if ((info.st_mode & 077) == 0)
        return true;
    // Only the others' bits go: a directory its owner made read-only stays read-only. Done
    // quietly; only what cannot be done is told.
    if (::chmod(directory.c_str(), info.st_mode & 0700) == 0)
        return true;
    const std::string reason = std::strerror(errno);
    if (info.st_mode & 022)
        return refuse(why, directory.string() + " is writable by others and cannot be made " +
                               "private: " + reason);
    NSLog("cardlet: " + directory.string() +
          " is readable by others and cannot be made private: " + reason);
    return true;
}

bool checkAncestors(const std::filesystem::path& directory, std::string* why) {
    std::vector<std::filesystem::path> above;
    for (auto parent = directory.parent_path(); !parent.empty(); parent = parent.parent_path()) {
        above.push_back(parent);
        if (parent == parent.root_path())
            break;
    }
    for (const auto& parent : above) {
        if (!checkAncestor(parent, why))
            return false;
    }
    return true;
}

bool checkAbsolute(const std::filesystem::path& directory, std::string* why) {
    if (directory.empty())
        return refuse(why,
                      "there is no home directory (HOME is unset and the password "
                      "database has no entry for this user)");
    if (!directory.is_absolute())
        return refuse(why, directory.string() + " is not an absolute path");
    return true;
}

// Makes an existing file 0600 when others may read or write it.
bool tightenFile(const std::filesystem::path& file, int fd, std::string* why) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return refuse(why, file.string() + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return refuse(why, file.string() + " is not a regular file");
    if (info.st_uid != ::getuid())
        return refuse(why, file.string() + " is " + ownerText(info.st_uid) + "; not used");
    if ((info.st_mode & 077) == 0)
        return true;
    if (::fchmod(fd, info.st_mode & 0700) != 0) {
        NSLog("cardlet: " + file.string() +
              " is open to others and cannot be made private: " + std::strerror(errno));
    }
    return true;
}

}  // namespace

namespace CardletPaths {

std::filesystem::path dataDirectory() {
    {
        std::lock_guard lock(gMutex);
        if (gOverride)
            return *gOverride;
    }
    return xdgDirectory("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path configDirectory() {
    {
        std::lock_guard lock(gMutex);
        if (gOverride)
            return *gOverride;
    }
    return xdgDirectory("XDG_CONFIG_HOME", ".config");
}

void setDataDirectory(std::optional<std::filesystem::path> directory) {
    std::lock_guard lock(gMutex);
    gOverride = std::move(directory);
}

std::optional<std::filesystem::path> dataDirectoryOverride() {
    std::lock_guard lock(gMutex);
    return gOverride;
}

std::filesystem::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    // Never a shared place such as /tmp, where another user could have made the directories
    // first: the home the system keeps for this user.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_dir || found->pw_dir[0] != '/')
        return {};
    return found->pw_dir;
}

bool makePrivateDirectory(const std::filesystem::path& directory, std::string* why) {
    if (!checkAbsolute(directory, why) || !checkAncestors(directory, why))
        return false;
    // Each missing level, top down; mkdir's mode is cut by the umask, so it is set afterwards.
    std::filesystem::path partial;
    for (const auto& part : directory) {
        partial /= part;
        struct stat info {};
        if (::stat(partial.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return refuse(why, partial.string() + " is not a directory");
            continue;
        }
        if (::mkdir(partial.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;  // another process made it meanwhile; checked below like any other
            return refuse(why, "cannot create " + partial.string() + ": " + std::strerror(errno));
        }
        (void)::chmod(partial.c_str(), 0700);
    }
    return checkAncestors(directory, why) && checkOwnDirectory(directory, why);
}

bool checkPrivateDirectory(const std::filesystem::path& directory, std::string* why) {
    return checkAbsolute(directory, why) && checkAncestors(directory, why) &&
           checkOwnDirectory(directory, why);
}

bool makePrivateFile(const std::filesystem::path& file, bool create, std::string* why) {
    const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(file.c_str(), flags);
    if (fd < 0 && errno == ENOENT && create) {
        // Made here, exactly 0600 whatever the umask; SQLite then finds an empty database.
        fd = ::open(file.c_str(), flags | O_CREAT | O_EXCL, 0600);
        if (fd >= 0)
            (void)::fchmod(fd, 0600);
        else if (errno == EEXIST)
            fd = ::open(file.c_str(), flags);  // another process was first
    }
    if (fd < 0) {
        if (!create && errno == ENOENT)
            return true;
        return refuse(why, "cannot open " + file.string() + ": " + std::strerror(errno));
    }
    bool ok = tightenFile(file, fd, why);
    ::close(fd);
    // SQLite makes these with the database's mode, but ones left from before keep theirs.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const std::filesystem::path beside = file.string() + suffix;
        const int besideFd = ::open(beside.c_str(), flags);
        if (besideFd < 0)
            continue;
        ok = tightenFile(beside, besideFd, why) && ok;
        ::close(besideFd);
    }
    return ok;
}

}  // namespace CardletPaths
