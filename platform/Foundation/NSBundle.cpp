/*
 * Finds the application's resource directory and looks up files and translated texts in it. The
 * main bundle is made on first request, from the override path or from a search around the
 * executable, and is then shared until the path is set again. A text lookup walks the languages
 * named by the environment, loads each language's string table through a process-wide cache and
 * takes the first table that has the key. The bundle slot and the table cache have separate
 * mutexes.
 */
#include "Foundation/NSBundle.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A string table larger than this is not read: the application's own tables are small.
constexpr std::uintmax_t kMaxStringTableBytes = 1024 * 1024;

// Guards both the override and the bundle slot below, which must change together. All three are
// function statics, so they are constructed on first use, even when that comes during another
// file's static initialisation.
std::mutex& bundleMutex() {
    static std::mutex mutex;
    return mutex;
}
std::optional<fs::path>& bundleOverride() {
    static std::optional<fs::path> directory;
    return directory;
}
std::shared_ptr<NSBundle>& mainBundleSlot() {
    static std::shared_ptr<NSBundle> bundle;
    return bundle;
}

bool isDirectory(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

fs::path findResourceDirectory() {
    std::error_code error;
    // An executable at /usr/bin/app gives /usr/bin/../share/cardlet/resources, returned as
    // /usr/share/cardlet/resources. The fallbacks after the loop are returned without checking
    // that they exist.
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        fs::path dir = executable.parent_path();
        for (const fs::path& candidate :
             {dir / ".." / "share" / "cardlet" / "resources", dir / "resources"}) {
            if (isDirectory(candidate))
                return candidate.lexically_normal();
        }
    }
#ifdef CARDLET_SOURCE_DIR
    return fs::path(CARDLET_SOURCE_DIR) / "resources";
#else
    return fs::current_path(error) / "resources";
#endif
}

// A .strings table: lines of "key" = "value"; with C escapes, and /* */ or // comments.
class StringsParser {
  public:
    explicit StringsParser(std::string_view text) : text_(text) {}

    // Stops at the first malformed entry and keeps the entries before it. When a key occurs twice
    // the first value stays, since emplace does not overwrite.
    std::map<std::string, std::string, std::less<>> parse() {
        std::map<std::string, std::string, std::less<>> table;
        while (true) {
            skipSpaceAndComments();
            if (at_ >= text_.size())
                break;
            auto key = quoted();
            skipSpaceAndComments();
            if (!key || !consume('='))
                break;
            skipSpaceAndComments();
            auto value = quoted();
            skipSpaceAndComments();
            if (!value || !consume(';'))
                break;
            table.emplace(std::move(*key), std::move(*value));
        }
        return table;
    }

  private:
    bool consume(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void skipSpaceAndComments() {
        while (at_ < text_.size()) {
            char c = text_[at_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++at_;
            } else if (text_.substr(at_).starts_with("/*")) {
                size_t end = text_.find("*/", at_ + 2);
                at_ = end == std::string_view::npos ? text_.size() : end + 2;
            } else if (text_.substr(at_).starts_with("//")) {
                size_t end = text_.find('\n', at_);
                at_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else {
                break;
            }
        }
    }
    std::optional<std::string> quoted() {
        if (!consume('"'))
            return std::nullopt;
        std::string out;
        while (at_ < text_.size()) {
            char c = text_[at_++];
            if (c == '"')
                return out;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (at_ >= text_.size())
                break;
            char e = text_[at_++];
            switch (e) {
                case 'n':
                    out.push_back('\n');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                default:
                    out.push_back(e);
                    break;
            }
        }
        return std::nullopt;
    }

    std::string_view text_;
    size_t at_ = 0;
};

using StringTable = std::map<std::string, std::string, std::less<>>;

// The returned pointer stays valid after the lock is released because map nodes do not move and no
// entry is ever erased or changed. A table once read is therefore not read again, while a missing
// or oversized file is not remembered and is checked on each call.
const StringTable* stringTable(const fs::path& path) {
    static std::mutex mutex;
    static std::map<fs::path, StringTable> cache;
    std::lock_guard lock(mutex);
    if (auto it = cache.find(path); it != cache.end())
        return &it->second;
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return nullptr;
    auto size = fs::file_size(path, error);
    if (error || size > kMaxStringTableBytes)
        return nullptr;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The parser only views the temporary string, which lives until the end of this statement; the
    // table holds copies.
    auto [it, inserted] = cache.emplace(path, StringsParser(text.str()).parse());
    return &it->second;
}

// Adds the full name and then the bare language, skipping those already listed: "de_DE.UTF-8" adds
// "de_DE" and "de", while "C.UTF-8" is cut to "C" and adds nothing.
void addLanguage(std::vector<std::string>& languages, std::string_view setting) {
    std::string name(setting.substr(0, setting.find_first_of(".@")));
    if (name.empty() || name == "C" || name == "POSIX")
        return;
    auto add = [&](const std::string& language) {
        for (const auto& known : languages) {
            if (known == language)
                return;
        }
        languages.push_back(language);
    };
    add(name);
    if (size_t underscore = name.find('_'); underscore != std::string::npos) {
        add(name.substr(0, underscore));
    }
}

}  // namespace

NSBundle::NSBundle(fs::path directory) : directory_(std::move(directory)) {}

std::shared_ptr<NSBundle> NSBundle::mainBundle() {
    std::lock_guard lock(bundleMutex());
    auto& bundle = mainBundleSlot();
    if (!bundle) {
        bundle = std::make_shared<NSBundle>(bundleOverride() ? *bundleOverride()
                                                             : findResourceDirectory());
    }
    return bundle;
}

void NSBundle::setMainBundlePath(std::optional<fs::path> directory) {
    std::lock_guard lock(bundleMutex());
    bundleOverride() = std::move(directory);
    // The next mainBundle() call builds a bundle from the new path; callers still holding the old
    // one keep it alive unchanged.
    mainBundleSlot().reset();
}

std::string NSBundle::bundlePath() const {
    return directory_.string();
}
std::string NSBundle::resourcePath() const {
    return directory_.string();
}

std::optional<std::string> NSBundle::pathForResource(std::string_view name,
                                                     std::string_view type) const {
    std::string file(name);
    if (!type.empty()) {
        file += '.';
        file += type;
    }
    // The name must denote a direct entry of the directory, so separators and the dot names are
    // refused, as is a NUL, at which the system would cut the path short.
    if (file.empty() || file == "." || file == ".." || file.find('/') != std::string::npos ||
        file.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    fs::path path = directory_ / file;
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return std::nullopt;
    return path.string();
}

// A key missing from one language's table is sought in the next, so a partial "de_AT" table is
// completed by "de". If none has it, the result is the given value, or the key when that value is
// empty.
std::string NSBundle::localizedStringForKey(std::string_view key, std::string_view value,
                                            std::optional<std::string_view> table) const {
    std::string tableFile =
        std::string(table && !table->empty() ? *table : "Localizable") + ".strings";
    if (tableFile.find('/') == std::string::npos) {
        for (const auto& language : preferredLanguages()) {
            if (const StringTable* strings =
                    stringTable(directory_ / (language + ".lproj") / tableFile)) {
                if (auto it = strings->find(key); it != strings->end())
                    return it->second;
            }
        }
    }
    return std::string(value.empty() ? key : value);
}

std::vector<std::string> NSBundle::preferredLanguages() {
    std::vector<std::string> languages;
    if (const char* list = std::getenv("LANGUAGE")) {
        std::string_view rest(list);
        while (!rest.empty()) {
            size_t colon = rest.find(':');
            addLanguage(languages, rest.substr(0, colon));
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    // The first variable that is set and not empty decides, even if it adds no language: LC_ALL=C
    // hides LANG.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* setting = std::getenv(variable); setting && *setting) {
            addLanguage(languages, setting);
            break;
        }
    }
    // English comes last unless already listed. LANGUAGE=sv:de_AT with LANG=en_US.UTF-8 gives sv,
    // de_AT, de, en_US, en.
    addLanguage(languages, "en");
    return languages;
}
