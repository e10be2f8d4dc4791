#include "Classes/ABVdirStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "Classes/ABContentTag.h"
#include "Classes/ABStoredCard.h"
#include "Classes/RegularFile.h"
#include "Foundation/CardletPaths.h"
#include "Foundation/NSLog.h"

namespace {

constexpr std::string_view kExtension = ".vcf";
// Temporary files of a save: hidden and without the .vcf ending, so that no other program of the
// folder takes them for contacts.
constexpr std::string_view kTemporaryPrefix = ".cardlet-";
constexpr std::string_view kTemporarySuffix = ".tmp";
// A card with a large picture in it is still well under this.
constexpr size_t kMaxFileBytes = size_t{16} << 20;

struct FileStamp {
    int64_t mtimeSeconds = 0;
    int64_t mtimeNanoseconds = 0;
    int64_t size = -1;
    uint64_t inode = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp stampOf(const struct stat& s) {
    return {s.st_mtim.tv_sec, s.st_mtim.tv_nsec, s.st_size, s.st_ino};
}

// A file's revision: the tag of its content and the stamp of the file that holds it. Every write
// of Cardlet's is a new file (a new inode and time), so a contact written back to an earlier
// content still gets a revision it never had; another program's change shows in the content.
std::string revisionOf(std::string_view bytes, const FileStamp& stamp) {
    return ABContentTag(bytes) + "@" + std::to_string(stamp.inode) + "." +
           std::to_string(stamp.mtimeSeconds) + "." + std::to_string(stamp.mtimeNanoseconds);
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Reads a regular file in the folder without following a name that is not one; false with
// errno-based reason.
bool readFileAt(int dirFd, const std::string& name, std::string& bytes, FileStamp& stamp,
                std::string& reason) {
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat s {};
    bool ok = ::fstat(fd, &s) == 0;
    if (!ok) {
        reason = std::strerror(errno);
    } else if (!S_ISREG(s.st_mode)) {
        reason = "not a regular file";
        ok = false;
    } else if (static_cast<uint64_t>(s.st_size) > kMaxFileBytes) {
        reason = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MB";
        ok = false;
    }
    if (ok) {
        stamp = stampOf(s);
        bytes.resize(static_cast<size_t>(s.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                reason = n < 0 ? std::strerror(errno) : "it shrank while being read";
                ok = false;
                break;
            }
            done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return ok;
}

// A UID that can name a file as it is: short, no path separators, not hidden.
bool usableAsFileName(std::string_view uid) {
    if (uid.empty() || uid.size() > 200 || uid.front() == '.')
        return false;
    return std::all_of(uid.begin(), uid.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.' || c == '@' || c == '+';
    });
}

bool fsyncDirectory(int dirFd) {
    return ::fsync(dirFd) == 0 || errno == EINVAL;  // some file systems cannot sync a directory
}

}  // namespace

// The state of one folder, shared by every store over it in this process, under its own mutex
// (several books may each hold a store over the same folder).
struct ABVdirStore::Folder {
    struct Entry {
        ABRecordID id = kABRecordInvalidID;
        FileStamp stamp;
        std::string revision;
        // Known from the name cache of an earlier run, not read yet: name, UID and revision
        // are known, the person is read when it is needed.
        bool parsed = true;
        std::optional<ABPersonData> person;  // none when the file cannot be read (or not parsed)
        std::optional<std::string> name;
        std::string uid;
        std::string reason;  // why it cannot be read
        bool readable() const { return !parsed || person.has_value(); }
    };

    std::filesystem::path directory;
    std::mutex mutex;
    int dirFd = -1;
    std::map<std::string, Entry> files;                    // by file name
    std::unordered_map<std::string, ABRecordID> idOfName;  // every file name ever seen here
    std::map<ABRecordID, std::string> nameOfID;
    std::unordered_map<std::string, std::set<ABRecordID>> byCompositeName;
    ABRecordID nextID = 1;
    // The name cache on disk: what earlier runs read from each file, by its stamp.
    std::filesystem::path cacheFile;
    std::unordered_map<std::string, Entry> remembered;
    bool cacheDirty = false;

    bool open(CFErrorRef* error);
    bool scan(CFErrorRef* error);
    // Reads one file again if it changed; false when it is gone.
    bool refresh(const std::string& fileName);
    void store(const std::string& fileName, Entry entry);
    void forget(const std::string& fileName);
    ABRecordID identifierFor(const std::string& fileName);
    Entry* entryOf(ABRecordID id);
    bool fail(CFErrorRef* error, int64_t code, const std::string& what);
    // The entry with its person read (it may then turn out unreadable, or renamed).
    Entry* parsed(const std::string& fileName);
    void loadNameCache();
    void saveNameCache();
    // The entries of the files that hold a card, in file name order.
    std::vector<const Entry*> readableEntries();
};

namespace {

std::mutex gFoldersMutex;
// Kept for the life of the process, so identifiers stay the same for every book over a folder.
std::map<std::filesystem::path, std::shared_ptr<ABVdirStore::Folder>>& folders() {
    static auto* all = new std::map<std::filesystem::path, std::shared_ptr<ABVdirStore::Folder>>;
    return *all;
}

// What a file of the folder holds, read from its bytes.
ABVdirStore::Folder::Entry entryFromBytes(const std::string& bytes, const FileStamp& stamp) {
    ABVdirStore::Folder::Entry entry;
    entry.stamp = stamp;
    entry.revision = revisionOf(bytes, stamp);
    ABPersonData person;
    std::string reason;
    if (ABStoredCardRead(bytes, person, &reason)) {
        entry.name = ABCompositeNameOf(person);
        entry.uid = person.uid;
        entry.person = std::move(person);
    } else {
        entry.reason = reason.empty() ? "not a vCard" : reason;
    }
    return entry;
}

}  // namespace

bool ABVdirStore::Folder::fail(CFErrorRef* error, int64_t code, const std::string& what) {
    CFErrorSet(error, kABAddressBookErrorDomain, code,
               "The address book folder " + directory.string() + " " + what);
    return false;
}

bool ABVdirStore::Folder::open(CFErrorRef* error) {
    dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return fail(error, kABStoreError, std::string("cannot be opened: ") + std::strerror(errno));
    loadNameCache();
    // Temporary files left by a save that was killed: only when no other process is saving.
    if (::flock(dirFd, LOCK_EX | LOCK_NB) == 0) {
        if (DIR* d = ::fdopendir(::dup(dirFd))) {
            std::vector<std::string> stale;
            while (const dirent* e = ::readdir(d)) {
                const std::string_view name = e->d_name;
                if (name.starts_with(kTemporaryPrefix) && endsWith(name, kTemporarySuffix))
                    stale.emplace_back(name);
            }
            ::closedir(d);
            for (const std::string& name : stale)
                ::unlinkat(dirFd, name.c_str(), 0);
        }
        ::flock(dirFd, LOCK_UN);
    }
    return true;
}

ABRecordID ABVdirStore::Folder::identifierFor(const std::string& fileName) {
    if (auto it = idOfName.find(fileName); it != idOfName.end())
        return it->second;
    const ABRecordID id = nextID++;
    idOfName.emplace(fileName, id);
    nameOfID.emplace(id, fileName);
    return id;
}

void ABVdirStore::Folder::forget(const std::string& fileName) {
    auto it = files.find(fileName);
    if (it == files.end())
        return;
    if (it->second.name) {
        auto named = byCompositeName.find(*it->second.name);
        if (named != byCompositeName.end()) {
            named->second.erase(it->second.id);
            if (named->second.empty())
                byCompositeName.erase(named);
        }
    }
    files.erase(it);
    cacheDirty = true;
}

void ABVdirStore::Folder::store(const std::string& fileName, Entry entry) {
    forget(fileName);
    entry.id = identifierFor(fileName);
    if (entry.parsed)
        cacheDirty = true;
    if (!entry.readable()) {
        NSLog("Address book folder " + directory.string() + ": skipped " + fileName + ": " +
              entry.reason);
    }
    if (entry.name)
        byCompositeName[*entry.name].insert(entry.id);
    files.emplace(fileName, std::move(entry));
}

bool ABVdirStore::Folder::scan(CFErrorRef* error) {
    DIR* d = ::fdopendir(::dup(dirFd));
    if (!d)
        return fail(error, kABStoreError, std::string("cannot be read: ") + std::strerror(errno));
    ::rewinddir(d);  // the duplicate shares its position with every earlier walk
    struct Seen {
        std::string name;
        struct stat status;
    };
    std::vector<Seen> changed;
    std::set<std::string> present;
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.front() == '.' || !endsWith(name, kExtension))
            continue;
        struct stat s {};
        if (::fstatat(dirFd, name.c_str(), &s, 0) != 0)
            continue;  // gone since the walk saw it
        present.insert(name);
        auto it = files.find(name);
        if (it != files.end() && it->second.stamp == stampOf(s))
            continue;
        changed.push_back({std::move(name), s});
    }
    const int walkError = errno;
    ::closedir(d);
    if (walkError != 0)
        return fail(error, kABStoreError,
                    std::string("cannot be read: ") + std::strerror(walkError));
    for (auto it = files.begin(); it != files.end();) {
        const std::string name = (it++)->first;
        if (!present.count(name))
            forget(name);
    }
    // Files new to this process get identifiers in the order they were last written, which is the
    // nearest the folder comes to the order they were added in.
    std::sort(changed.begin(), changed.end(), [](const Seen& a, const Seen& b) {
        const auto ta = std::pair(a.status.st_mtim.tv_sec, a.status.st_mtim.tv_nsec);
        const auto tb = std::pair(b.status.st_mtim.tv_sec, b.status.st_mtim.tv_nsec);
        return ta != tb ? ta < tb : a.name < b.name;
    });
    for (const Seen& seen : changed) {
        if (auto known = remembered.find(seen.name);
            known != remembered.end() && known->second.stamp == stampOf(seen.status)) {
            Entry entry = known->second;
            remembered.erase(known);
            store(seen.name, std::move(entry));
            continue;
        }
        std::string bytes, reason;
        FileStamp stamp;
        if (!readFileAt(dirFd, seen.name, bytes, stamp, reason)) {
            if (errno == ENOENT)
                continue;
            Entry entry;
            entry.stamp = stampOf(seen.status);
            entry.reason = reason;
            store(seen.name, std::move(entry));
            continue;
        }
        store(seen.name, entryFromBytes(bytes, stamp));
    }
    if (cacheDirty)
        saveNameCache();
    return true;
}

ABVdirStore::Folder::Entry* ABVdirStore::Folder::parsed(const std::string& fileName) {
    auto it = files.find(fileName);
    if (it == files.end())
        return nullptr;
    if (!it->second.parsed) {
        std::string bytes, reason;
        FileStamp stamp;
        Entry entry;
        if (readFileAt(dirFd, fileName, bytes, stamp, reason)) {
            entry = entryFromBytes(bytes, stamp);
        } else {
            entry.stamp = it->second.stamp;
            entry.reason = reason;
        }
        store(fileName, std::move(entry));
        it = files.find(fileName);
    }
    return &it->second;
}

namespace {

// The cache's lines: file name, stamp, revision, UID and name, by tabs. What holds a tab or a
// line break is not cached (it is read from its file instead).
constexpr std::string_view kNameCacheHeader = "cardlet-vdir-names 1";
constexpr size_t kMaxNameCacheBytes = size_t{64} << 20;

bool cacheable(std::string_view text) {
    return text.find_first_of("\t\n\r") == std::string_view::npos;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t at = 0;
    for (;;) {
        const size_t tab = line.find('\t', at);
        out.push_back(
            line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
        if (tab == std::string_view::npos)
            return out;
        at = tab + 1;
    }
}

std::filesystem::path cacheDirectory() {
    if (auto data = CardletPaths::dataDirectoryOverride())
        return *data / "cache";
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / "cardlet";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::filesystem::path(home) / ".cache" / "cardlet";
    return {};
}

}  // namespace

void ABVdirStore::Folder::loadNameCache() {
    const std::filesystem::path directoryOfCaches = cacheDirectory();
    if (directoryOfCaches.empty())
        return;
    cacheFile = directoryOfCaches / "vdir" / (ABContentTag(directory.string()) + ".names");
    std::vector<uint8_t> bytes;
    int errorNumber = 0;
    if (readRegularFile(cacheFile, kMaxNameCacheBytes, bytes, &errorNumber) !=
        RegularFileRead::Read)
        return;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t at = text.find('\n');
    if (at == std::string_view::npos || text.substr(0, at) != kNameCacheHeader)
        return;  // another version's, or damaged: every file is read again
    ++at;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            break;  // a cut last line
        const auto f = fields(text.substr(at, end - at));
        at = end + 1;
        if (f.size() != 9)
            continue;
        Entry entry;
        entry.parsed = false;
        try {
            entry.stamp = {std::stoll(std::string(f[1])), std::stoll(std::string(f[2])),
                           std::stoll(std::string(f[3])),
                           static_cast<uint64_t>(std::stoull(std::string(f[4])))};
        } catch (...) {
            continue;
        }
        entry.revision = f[5];
        entry.uid = f[6];
        if (f[7] == "1")
            entry.name = std::string(f[8]);
        remembered.emplace(std::string(f[0]), std::move(entry));
    }
}

void ABVdirStore::Folder::saveNameCache() {
    cacheDirty = false;
    if (cacheFile.empty())
        return;
    std::string text(kNameCacheHeader);
    text += '\n';
    for (const auto& [name, entry] : files) {
        if (!entry.readable() || !cacheable(name) || !cacheable(entry.uid) ||
            (entry.name && !cacheable(*entry.name)))
            continue;
        text += name + '\t' + std::to_string(entry.stamp.mtimeSeconds) + '\t' +
                std::to_string(entry.stamp.mtimeNanoseconds) + '\t' +
                std::to_string(entry.stamp.size) + '\t' + std::to_string(entry.stamp.inode) + '\t' +
                entry.revision + '\t' + entry.uid + '\t' + (entry.name ? "1" : "0") + '\t' +
                entry.name.value_or("") + '\n';
    }
    // Written whole beside itself and renamed, so a reader never sees half of it; a cache that
    // cannot be written only costs the next run a read of every file.
    std::error_code ec;
    std::filesystem::create_directories(cacheFile.parent_path(), ec);
    const std::string temporary = cacheFile.string() + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), cacheFile.c_str()) != 0)
        ::unlink(temporary.c_str());
}

bool ABVdirStore::Folder::refresh(const std::string& fileName) {
    struct stat s {};
    if (::fstatat(dirFd, fileName.c_str(), &s, 0) != 0) {
        forget(fileName);
        return false;
    }
    if (auto it = files.find(fileName); it != files.end() && it->second.stamp == stampOf(s))
        return true;
    std::string bytes, reason;
    FileStamp stamp;
    if (!readFileAt(dirFd, fileName, bytes, stamp, reason)) {
        Entry entry;
        entry.stamp = stampOf(s);
        entry.reason = reason;
        store(fileName, std::move(entry));
        return true;
    }
    store(fileName, entryFromBytes(bytes, stamp));
    return true;
}

ABVdirStore::Folder::Entry* ABVdirStore::Folder::entryOf(ABRecordID id) {
    auto name = nameOfID.find(id);
    if (name == nameOfID.end() || !refresh(name->second))
        return nullptr;
    return parsed(name->second);
}

// ---- the store ---------------------------------------------------------------------------------

ABVdirStore::~ABVdirStore() = default;

bool ABVdirStore::initWithDirectory(const std::filesystem::path& directory, CFErrorRef* error) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(directory, ec);
    const std::filesystem::path canonical =
        ec ? directory : std::filesystem::weakly_canonical(absolute, ec);
    directory_ = ec ? absolute : canonical;
    const auto status = std::filesystem::status(directory_, ec);
    if (!std::filesystem::exists(status)) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError,
                   "The address book folder " + directory_.string() + " does not exist");
        return false;
    }
    if (!std::filesystem::is_directory(status)) {
        CFErrorSet(error, kABAddressBookErrorDomain, kABStoreError,
                   "The address book folder " + directory_.string() + " is not a folder");
        return false;
    }
    std::lock_guard lock(gFoldersMutex);
    auto& all = folders();
    if (auto it = all.find(directory_); it != all.end()) {
        folder_ = it->second;
        return true;
    }
    auto folder = std::make_shared<Folder>();
    folder->directory = directory_;
    if (!folder->open(error))
        return false;
    all.emplace(directory_, folder);
    folder_ = std::move(folder);
    return true;
}

void ABVdirStore::forgetParsedCards() {
    std::lock_guard lock(gFoldersMutex);
    for (auto& [path, folder] : folders()) {
        std::lock_guard folderLock(folder->mutex);
        folder->files.clear();
        folder->byCompositeName.clear();
        folder->remembered.clear();
        folder->loadNameCache();
    }
}

std::vector<ABVdirStore::SkippedFile> ABVdirStore::skippedFiles() const {
    std::vector<SkippedFile> skipped;
    if (!folder_)
        return skipped;
    std::lock_guard lock(folder_->mutex);
    for (const auto& [name, entry] : folder_->files) {
        if (!entry.readable())
            skipped.push_back({name, entry.reason});
    }
    return skipped;
}

std::filesystem::path ABVdirStore::fileOf(ABRecordID id) const {
    if (!folder_)
        return {};
    std::lock_guard lock(folder_->mutex);
    auto it = folder_->nameOfID.find(id);
    if (it == folder_->nameOfID.end() || !folder_->files.count(it->second))
        return {};
    return directory_ / it->second;
}

bool ABVdirStore::loadPeople(std::vector<ABStoredPerson>& people, CFErrorRef* error) {
    std::lock_guard lock(folder_->mutex);
    people.clear();
    if (!folder_->scan(error))
        return false;
    std::vector<std::string> names;
    for (const auto& [name, entry] : folder_->files)
        names.push_back(name);
    for (const std::string& name : names) {
        const Folder::Entry* entry = folder_->parsed(name);
        if (entry && entry->person)
            people.push_back({entry->id, *entry->person, entry->revision});
    }
    if (folder_->cacheDirty)
        folder_->saveNameCache();
    std::sort(people.begin(), people.end(),
              [](const ABStoredPerson& a, const ABStoredPerson& b) { return a.id < b.id; });
    return true;
}

bool ABVdirStore::loadPerson(ABRecordID id, std::optional<ABStoredPerson>& person,
                             CFErrorRef* /*error*/) {
    std::lock_guard lock(folder_->mutex);
    person.reset();
    if (const Folder::Entry* entry = folder_->entryOf(id); entry && entry->person)
        person = ABStoredPerson{id, *entry->person, entry->revision};
    return true;
}

bool ABVdirStore::findFirstWithCompositeName(std::string_view name,
                                             const std::function<bool(ABRecordID)>& accept,
                                             std::optional<ABStoredPerson>& found,
                                             CFErrorRef* error) {
    std::lock_guard lock(folder_->mutex);
    found.reset();
    if (!folder_->scan(error))
        return false;
    // The cached name of a file not read in this process may be stale only if the file kept
    // its stamp while changing, which a rename over it (how cards are written) never does; it is
    // read before it is handed out, and checked once more.
    for (bool again = true; again;) {
        again = false;
        auto named = folder_->byCompositeName.find(std::string(name));
        if (named == folder_->byCompositeName.end())
            return true;
        const std::set<ABRecordID> ids = named->second;
        for (ABRecordID id : ids) {
            if (!accept(id))
                continue;
            const std::string& fileName = folder_->nameOfID.at(id);
            const bool wasParsed = folder_->files.at(fileName).parsed;
            const Folder::Entry* entry = folder_->parsed(fileName);
            if (!wasParsed && (!entry || !entry->person || entry->name != name)) {
                again = true;  // the index changed under the walk: walk it again
                break;
            }
            if (!entry || !entry->person)
                continue;
            found = ABStoredPerson{id, *entry->person, entry->revision};
            break;
        }
    }
    if (folder_->cacheDirty)
        folder_->saveNameCache();
    return true;
}

std::vector<const ABVdirStore::Folder::Entry*> ABVdirStore::Folder::readableEntries() {
    // A file known from the name cache counts as readable: the cache holds only files that were
    // read as one card with the stamp they still have, and a file that changed has a new stamp
    // and was read again by the walk.
    std::vector<const Entry*> readable;
    readable.reserve(files.size());
    for (const auto& [fileName, entry] : files) {
        if (entry.readable())
            readable.push_back(&entry);
    }
    return readable;
}

bool ABVdirStore::loadCompositeNames(std::vector<ABStoredName>& names, CFErrorRef* error) {
    std::lock_guard lock(folder_->mutex);
    names.clear();
    if (!folder_->scan(error))
        return false;
    auto readable = folder_->readableEntries();
    std::sort(readable.begin(), readable.end(),
              [](const Folder::Entry* a, const Folder::Entry* b) { return a->id < b->id; });
    names.reserve(readable.size());
    for (const Folder::Entry* entry : readable)
        names.push_back({entry->id, entry->name});
    return true;
}

bool ABVdirStore::loadPeopleList(ABPeopleList& list, CFErrorRef* error) {
    std::lock_guard lock(folder_->mutex);
    list.clear();
    if (!folder_->scan(error))
        return false;
    auto readable = folder_->readableEntries();
    auto nameOf = [](const Folder::Entry* entry) -> std::optional<std::string_view> {
        if (entry->name)
            return std::string_view(*entry->name);
        return std::nullopt;
    };
    std::sort(readable.begin(), readable.end(),
              [&](const Folder::Entry* a, const Folder::Entry* b) {
                  return ABPeopleListOrderedBefore(nameOf(a), a->id, nameOf(b), b->id);
              });
    size_t textBytes = 0;
    for (const Folder::Entry* entry : readable)
        textBytes += entry->name ? entry->name->size() : 0;
    list.reserve(readable.size(), textBytes);
    for (const Folder::Entry* entry : readable)
        list.append(entry->id, nameOf(entry));
    return true;
}

bool ABVdirStore::containsPerson(ABRecordID id, bool& contains, CFErrorRef* /*error*/) {
    std::lock_guard lock(folder_->mutex);
    const Folder::Entry* entry = folder_->entryOf(id);
    contains = entry && entry->person.has_value();
    return true;
}

bool ABVdirStore::countPeople(CFIndex& count, CFErrorRef* error) {
    std::lock_guard lock(folder_->mutex);
    count = 0;
    if (!folder_->scan(error))
        return false;
    for (const auto& [name, entry] : folder_->files)
        count += entry.readable() ? 1 : 0;
    return true;
}

namespace {

// One file a save writes: its text goes to a temporary file first.
struct Pending {
    std::string fileName;  // the final name
    std::string text;
    mode_t mode = 0600;
    bool replaces = false;  // an existing file of the folder, not a new one
    std::string temporary;
    std::string uid;
};

}  // namespace

bool ABVdirStore::write(const ABStoreChanges& changes, ABStoreWritten& written, CFErrorRef* error) {
    written = {};
    if (changes.empty())
        return true;
    Folder& f = *folder_;
    std::lock_guard lock(f.mutex);
    // Other Cardlet processes wait here; other programs are caught by the revision checks.
    while (::flock(f.dirFd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return f.fail(error, kABStoreError,
                          std::string("cannot be locked for saving: ") + std::strerror(errno));
    }
    struct Unlock {
        int fd;
        ~Unlock() { ::flock(fd, LOCK_UN); }
    } unlock{f.dirFd};
    if (!f.scan(error))
        return false;

    std::set<std::string> removing;
    for (ABRecordID id : changes.removed) {
        if (auto it = f.nameOfID.find(id); it != f.nameOfID.end() && f.files.count(it->second)) {
            if (!f.parsed(it->second)->person)
                return f.fail(error, kABStoreError,
                              "was not changed: " + it->second + " cannot be read");
            removing.insert(it->second);
        }
    }
    for (const std::string& name : changes.absentNames) {
        if (f.byCompositeName.count(name))
            return f.fail(error, kABConflictError,
                          "was not changed: someone else has added \"" + name + "\" meanwhile");
    }

    std::vector<Pending> pending;             // the updated ones first, in order, then the added
    std::map<size_t, std::string> unchanged;  // updated people saved as they are: their revision
    for (const ABStoredPerson& person : changes.updated) {
        auto nameIt = f.nameOfID.find(person.id);
        if (nameIt == f.nameOfID.end() || !f.files.count(nameIt->second) ||
            removing.count(nameIt->second))
            return f.fail(error, kABConflictError,
                          "was not changed: contact " + std::to_string(person.id) +
                              " has been deleted by another program");
        const std::string& fileName = nameIt->second;
        const Folder::Entry& entry = *f.parsed(fileName);
        if (!entry.person)
            return f.fail(error, kABStoreError, "was not changed: " + fileName + " cannot be read");
        // A file another program rewrote since it was read is not overwritten (a person
        // without a revision was never read from it).
        if (person.revision != entry.revision)
            return f.fail(error, kABConflictError,
                          "was not changed: " + fileName + " was changed by another program");
        std::string previous, reason;
        FileStamp stamp;
        struct stat s {};
        if (!readFileAt(f.dirFd, fileName, previous, stamp, reason) ||
            ::fstatat(f.dirFd, fileName.c_str(), &s, 0) != 0)
            return f.fail(error, kABStoreError, "was not changed: " + fileName + ": " + reason);
        if (revisionOf(previous, stamp) != entry.revision)
            return f.fail(error, kABConflictError,
                          "was not changed: " + fileName + " was changed by another program");
        ABPersonData data = person.data;
        if (data.uid.empty())
            data.uid = entry.person->uid;
        // A person saved as the file already has it is not written: another program's file is
        // only rewritten for what the user changed.
        if (data == *entry.person) {
            unchanged.emplace(&person - changes.updated.data(), entry.revision);
            continue;
        }
        pending.push_back(
            {fileName, ABStoredCardWrite(data, previous), s.st_mode & 07777, true, {}, data.uid});
    }
    // A UID another contact of the folder already has would make two cards that sync tools take
    // for one: a new contact with such a UID becomes a new card with a UID of its own.
    std::set<std::string> uids, taken;
    for (const auto& [name, entry] : f.files) {
        if (entry.readable() && !entry.uid.empty())
            uids.insert(entry.uid);
    }
    auto isFree = [&](const std::string& fileName) {
        return !f.files.count(fileName) && !taken.count(fileName) &&
               ::faccessat(f.dirFd, fileName.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0;
    };
    for (ABPersonData data : changes.added) {
        if (data.uid.empty() || uids.count(data.uid))
            data.uid = ABStoredCardNewUID();
        std::string fileName = usableAsFileName(data.uid) ? data.uid + std::string(kExtension) : "";
        while (fileName.empty() || !isFree(fileName))
            fileName = ABStoredCardNewUID() + std::string(kExtension);
        uids.insert(data.uid);
        taken.insert(fileName);
        pending.push_back({fileName, ABStoredCardWrite(data, {}), 0600, false, {}, data.uid});
    }

    // Every new text in a temporary file, on disk, before any file of the folder changes.
    auto dropTemporaries = [&] {
        for (const Pending& p : pending) {
            if (!p.temporary.empty())
                ::unlinkat(f.dirFd, p.temporary.c_str(), 0);
        }
    };
    for (Pending& p : pending) {
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            p.temporary = std::string(kTemporaryPrefix) + ABStoredCardNewUID().substr(0, 13) +
                          std::string(kTemporarySuffix);
            fd = ::openat(f.dirFd, p.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          p.mode);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0) {
            const int cause = errno;
            p.temporary.clear();
            dropTemporaries();
            return f.fail(error, kABStoreError,
                          std::string("cannot be written: ") + std::strerror(cause));
        }
        bool ok = ::fchmod(fd, p.mode) == 0;
        size_t done = 0;
        while (ok && done < p.text.size()) {
            const ssize_t n = ::write(fd, p.text.data() + done, p.text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += ok ? static_cast<size_t>(n) : 0;
        }
        ok = ok && ::fsync(fd) == 0;
        const int cause = errno;
        ok = (::close(fd) == 0) && ok;
        if (!ok) {
            dropTemporaries();
            return f.fail(error, kABStoreError,
                          std::string("cannot be written: ") + std::strerror(cause ? cause : EIO));
        }
    }
    // Then each file changes at once, by rename. A new file never replaces one that appeared.
    for (size_t i = 0; i < pending.size(); ++i) {
        Pending& p = pending[i];
        int renamed = 0;
        if (p.replaces) {
            renamed = ::renameat(f.dirFd, p.temporary.c_str(), f.dirFd, p.fileName.c_str());
        } else {
            renamed = ::linkat(f.dirFd, p.temporary.c_str(), f.dirFd, p.fileName.c_str(), 0);
            if (renamed == 0)
                ::unlinkat(f.dirFd, p.temporary.c_str(), 0);
        }
        if (renamed != 0) {
            const int cause = errno;
            for (size_t j = i; j < pending.size(); ++j)
                ::unlinkat(f.dirFd, pending[j].temporary.c_str(), 0);
            // Files renamed before this one are written; the book keeps every change pending and
            // the next save finds them in place (their revision tags then differ).
            return f.fail(error, kABStoreError,
                          "was only partly saved: " + p.fileName + ": " + std::strerror(cause));
        }
        p.temporary.clear();
    }
    for (const std::string& name : removing) {
        if (::unlinkat(f.dirFd, name.c_str(), 0) != 0 && errno != ENOENT)
            return f.fail(error, kABStoreError,
                          "was only partly saved: " + name +
                              " could not be removed: " + std::strerror(errno));
        f.forget(name);
    }
    if (!fsyncDirectory(f.dirFd))
        return f.fail(error, kABStoreError,
                      std::string("cannot be synced: ") + std::strerror(errno));

    // What the people got: the revisions of their new files, and the UIDs of the added.
    auto revisionAfter = [&](const std::string& fileName) {
        f.refresh(fileName);
        auto it = f.files.find(fileName);
        return it == f.files.end() ? std::string() : it->second.revision;
    };
    size_t next = 0;
    for (size_t i = 0; i < changes.updated.size(); ++i) {
        if (auto kept = unchanged.find(i); kept != unchanged.end()) {
            written.updatedRevisions.push_back(kept->second);
        } else {
            written.updatedRevisions.push_back(revisionAfter(pending.at(next++).fileName));
        }
    }
    for (; next < pending.size(); ++next) {
        const Pending& p = pending[next];
        written.addedRevisions.push_back(revisionAfter(p.fileName));
        written.addedIDs.push_back(f.identifierFor(p.fileName));
        written.addedUIDs.push_back(p.uid);
    }
    if (f.cacheDirty)
        f.saveNameCache();
    return true;
}
