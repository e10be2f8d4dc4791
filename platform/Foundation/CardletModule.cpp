#include "Foundation/CardletModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// Where a module of ours may be, most specific first.
std::vector<fs::path> moduleDirectories() {
    std::vector<fs::path> directories;
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        directories.push_back(executable.parent_path());
        directories.push_back(executable.parent_path() / ".." / "lib" / "cardlet");
    }
#ifdef CARDLET_MODULE_BUILD_DIR
    // Test programs live in subdirectories of the build tree, away from the modules.
    directories.emplace_back(CARDLET_MODULE_BUILD_DIR);
#endif
    return directories;
}

}  // namespace

CardletModule CardletModule::ours(std::string name, std::string what) {
    return CardletModule("libcardlet-" + name + ".so", std::move(what), true);
}

CardletModule CardletModule::system(std::string soname, std::string what) {
    return CardletModule(std::move(soname), std::move(what), false);
}

bool CardletModule::open() {
    if (tried_)
        return handle_ != nullptr;
    tried_ = true;
    if (!ours_) {
        handle_ = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            error_ = dlerror();
        return handle_ != nullptr;
    }
    for (const fs::path& directory : moduleDirectories()) {
        const fs::path candidate = (directory / file_).lexically_normal();
        if (!isFile(candidate))
            continue;
        // Local: a module's symbols are reached through symbol() only, never by accident from
        // another module.
        handle_ = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            error_ = dlerror();  // found but broken: a missing symbol, say; do not look further
            return false;
        }
        path_ = candidate.string();
        return true;
    }
    error_ = file_ + " is neither next to the program nor in ../lib/cardlet";
    return false;
}

bool CardletModule::load() {
    std::lock_guard lock(mutex_);
    return open();
}

void* CardletModule::symbol(const char* name) {
    std::lock_guard lock(mutex_);
    if (!open())
        return nullptr;
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address) {
        const char* why = dlerror();
        error_ = why ? why : std::string(name) + " is missing";
    }
    return address;
}

std::string CardletModule::error() const {
    std::lock_guard lock(mutex_);
    return "cardlet: " + what_ + " cannot be loaded (" + error_ + ")\n";
}

std::string CardletModule::path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

void CardletModule::fail() const {
    const std::string message = error();
    std::fflush(stdout);
    // write(2) rather than stdio: this may run on any thread, in the middle of anything.
    (void)!::write(STDERR_FILENO, message.data(), message.size());
    _exit(1);
}
