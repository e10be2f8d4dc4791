// Settings that cannot be written: a damaged settings file, one that is a directory, one in a
// read-only directory, one on a full disk. set-option, receive (which counts the contact) and
// send (which stores the include flags and counts the send) must each say so and exit non-zero,
// and nothing stored may change.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AddressBook/ABAddressBook.h"
#include "Classes/ABPersonSerializer.h"
#include "Classes/ImportLink.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/ReadOnlyDirectory.h"
#include "Foundation/TemporaryDirectory.h"
#include "tests/cli/CardletProcess.h"
#include "tests/cli/ContactFiles.h"

namespace {

using clitest::contentsOf;

enum class Fault { Damaged, Directory, ReadOnly, DiskFull };

constexpr std::string_view kKey = "cardlet_storePageAddress";
constexpr std::string_view kBefore = "https://before.example.org/";

ABRecordRef jane() {
    ABRecordRef person = ABPersonCreate();
    EXPECT_TRUE(ABRecordSetValue(person, kABPersonFirstNameProperty, Value("Jane"), nullptr));
    EXPECT_TRUE(ABRecordSetValue(person, kABPersonLastNameProperty, Value("Doe"), nullptr));
    EXPECT_TRUE(ABRecordSetValue(person, kABPersonNoteProperty, Value("a note"), nullptr));
    return person;
}

// A small tmpfs over the directory, filled to the last byte after the settings were written.
class FullDisk {
  public:
    explicit FullDisk(const std::filesystem::path& directory) : path_(directory) {
        if (::geteuid() != 0) {
            unavailable = "a full disk needs a tmpfs of its own, which only root can mount";
            return;
        }
        if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=512k,mode=0700") != 0) {
            unavailable =
                std::string("running as root, and tmpfs was refused: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    void fill() {
        std::FILE* filler = std::fopen((path_ / "filler").c_str(), "wb");
        ASSERT_TRUE(filler);
        std::setvbuf(filler, nullptr, _IONBF, 0);
        const std::string chunk(4096, 'f');
        for (size_t size : {size_t{4096}, size_t{1}}) {
            while (std::fwrite(chunk.data(), 1, size, filler) == size) {
            }
            std::clearerr(filler);
        }
        std::fclose(filler);
    }
    ~FullDisk() {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    std::string unavailable;

  private:
    std::filesystem::path path_;
    bool mounted_ = false;
};

}  // namespace

TEST(SettingsFailure, EveryRefusedSettingsWriteIsToldAndChangesNothing) {
    const std::string link = clitest::linkTo(jane());
    const struct {
        const char* what;
        std::vector<std::string> args;
    } commands[] = {
        {"set-option", {"set-option", std::string(kKey), "https://after.example.org/"}},
        {"receive", {"receive", link, "--mode", "update"}},
        {"send", {"send", "Jane Doe", "--print"}},
    };
    const struct {
        Fault fault;
        const char* what;
    } faults[] = {
        {Fault::Damaged, "damaged"},
        {Fault::Directory, "a directory"},
        {Fault::ReadOnly, "read-only"},
        {Fault::DiskFull, "on a full disk"},
    };
    for (const auto& f : faults) {
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(command.what) + ", the settings file " + f.what);
            TemporaryDirectory root;
            const auto config = root.path() / "xdg-config" / "cardlet";
            const auto settings = config / "defaults.sqlite";
            std::filesystem::create_directories(config);
            {
                ABAddressBookRef book = ABAddressBookCreateWithPath(
                    root.path() / "xdg-data" / "cardlet" / "AddressBook.sqlite", nullptr);
                ASSERT_TRUE(book);
                ASSERT_TRUE(ABAddressBookAddRecord(book, jane(), nullptr));
                ASSERT_TRUE(ABAddressBookSave(book, nullptr));
            }
            std::optional<FullDisk> disk;
            if (f.fault == Fault::DiskFull) {
                disk.emplace(config);
                if (!disk->unavailable.empty()) {
                    std::printf("skipped: %s\n", disk->unavailable.c_str());
                    continue;
                }
            }
            if (f.fault == Fault::Damaged) {
                std::ofstream(settings) << std::string(4096, 'x');
            } else if (f.fault == Fault::Directory) {
                std::filesystem::create_directory(settings);
            } else {
                ASSERT_TRUE(NSUserDefaults::defaultsAtPath(settings)->setObject(Value(kBefore),
                                                                                kKey, nullptr));
            }
            std::optional<ReadOnlyDirectory> readOnly;
            if (f.fault == Fault::ReadOnly) {
                readOnly.emplace(config);
                if (!readOnly->unavailable.empty()) {
                    std::printf("skipped: %s\n", readOnly->unavailable.c_str());
                    continue;
                }
            }
            if (disk)
                disk->fill();
            const std::string bytes =
                std::filesystem::is_regular_file(settings) ? contentsOf(settings) : "";

            const clitest::ProcessResult run = clitest::runCardlet(root.path(), command.args);
            EXPECT_EQ(run.status, 1) << run.out;
            EXPECT_NE(run.err.find("Could not save the settings"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(settings.string()), std::string::npos) << run.err;
            // The fault lifted, what is stored reads as before.
            readOnly.reset();
            std::filesystem::remove(config / "filler");
            if (f.fault == Fault::Directory) {
                EXPECT_TRUE(std::filesystem::is_empty(settings));
            } else if (f.fault == Fault::Damaged) {
                EXPECT_EQ(contentsOf(settings), bytes);
            } else {
                EXPECT_EQ(NSUserDefaults::defaultsAtPath(settings)->objectForKey(kKey),
                          Value(kBefore));
            }
        }
    }
}

TEST(SettingsFailure, SettingsThatMayNotBeWrittenAreStillRead) {
    TemporaryDirectory root;
    const auto config = root.path() / "xdg-config" / "cardlet";
    std::filesystem::create_directories(config);
    ASSERT_TRUE(NSUserDefaults::defaultsAtPath(config / "defaults.sqlite")
                    ->setObject(Value(kBefore), kKey, nullptr));
    ReadOnlyDirectory readOnly(config);
    if (!readOnly.unavailable.empty())
        GTEST_SKIP() << "no read-only directory can be made here: " << readOnly.unavailable;
    const clitest::ProcessResult run = clitest::runCardlet(root.path(), {"options"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(std::string(kKey) + "\t" + std::string(kBefore) + "\n"),
              std::string::npos)
        << run.out;
}
