#pragma once
// A directory (with what is in it) or a single file made read-only for real, for the rest of a
// test: by its mode when the test does not run as root, and by a read-only bind mount of it on
// itself when it does (root writes through any mode). Where neither works (root without the right
// to mount), `unavailable` says why, for GTEST_SKIP.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

class ReadOnlyDirectory {
  public:
    explicit ReadOnlyDirectory(const std::filesystem::path& directory) : path_(directory) {
        directory_ = std::filesystem::is_directory(path_);
        if (::geteuid() != 0) {
            if (directory_) {
                for (const auto& entry : std::filesystem::directory_iterator(path_))
                    ::chmod(entry.path().c_str(), 0400);
            }
            if (::chmod(path_.c_str(), directory_ ? 0500 : 0400) != 0)
                unavailable = std::string("chmod: ") + std::strerror(errno);
            chmodded_ = unavailable.empty();
            return;
        }
        if (::mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            unavailable = std::string("running as root, and a bind mount was refused: ") +
                          std::strerror(errno);
            return;
        }
        mounted_ = true;
        if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0) {
            unavailable = std::string("running as root, and a read-only remount was refused: ") +
                          std::strerror(errno);
        }
    }
    ~ReadOnlyDirectory() {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
        if (chmodded_) {
            ::chmod(path_.c_str(), directory_ ? 0700 : 0600);
            if (directory_) {
                for (const auto& entry : std::filesystem::directory_iterator(path_))
                    ::chmod(entry.path().c_str(), 0600);
            }
        }
    }
    ReadOnlyDirectory(const ReadOnlyDirectory&) = delete;
    ReadOnlyDirectory& operator=(const ReadOnlyDirectory&) = delete;

    std::string unavailable;  // empty when the directory is read-only now

  private:
    std::filesystem::path path_;
    bool directory_ = false;
    bool mounted_ = false;
    bool chmodded_ = false;
};
