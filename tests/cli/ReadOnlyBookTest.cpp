// A book in a directory that may not be written (a read-only mount, or modes without write):
// listing, exporting and a dry-run import read it; a real import or receive fails naming the
// book; nothing is written into the directory either way. A read-only book of an older schema
// is reported as needing an upgrade.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "AddressBook/ABAddressBook.h"
#include "Classes/ABPersonSerializer.h"
#include "Classes/ImportLink.h"
#include "Foundation/ReadOnlyDirectory.h"
#include "Foundation/TemporaryDirectory.h"
#include "tests/cli/CardletWithInput.h"
#include "tests/cli/ContactFiles.h"

namespace {

using clitest::contentsOf;
using clitest::linkTo;
using clitest::named;
using clitest::Outcome;

std::vector<std::string> filesIn(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Reading {
    const char* what;
    std::vector<std::string> args;  // after --data-dir DIR; "@vcf" is a file with a new card
    int status;
    std::string outHas;  // standard output holds this
    std::string errHas;  // standard error holds this ("" for nothing on it)
};

}  // namespace

TEST(ReadOnlyBook, ReadsWorkAndWritesFailNamingTheBook) {
    TemporaryDirectory outside;
    const auto vcf = outside.path() / "rick.vcf";
    std::ofstream(vcf)
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick\r\nFN:Rick Roe\r\nEND:VCARD\r\n";
    const std::string link = linkTo(named("Rick", "Roe"));
    const std::vector<Reading> cases = {
        {"contacts", {"contacts"}, 0, "Jane Doe", ""},
        {"export", {"export"}, 0, "FN:Jane Doe", ""},
        {"a dry-run import", {"import", "@vcf", "--dry-run"}, 0, "add\tRick Roe", ""},
        {"an import", {"import", "@vcf"}, 1, "", "@book"},
        {"a receive", {"receive", link}, 1, "", "@book"},
    };
    // The whole data directory read-only, or only the book's file in a directory that is not.
    for (const bool wholeDirectory : {true, false}) {
        SCOPED_TRACE(wholeDirectory ? "a read-only directory" : "a read-only file");
        TemporaryDirectory data;
        const auto book = data.path() / "AddressBook.sqlite";
        {
            CFErrorRef error;
            ABAddressBookRef stored = ABAddressBookCreateWithPath(book, &error);
            ASSERT_TRUE(stored) << CFErrorCopyDescription(error);
            ASSERT_TRUE(ABAddressBookAddRecord(stored, named("Jane", "Doe"), nullptr));
            ASSERT_TRUE(ABAddressBookSave(stored, &error));
        }
        const std::string bytes = contentsOf(book);
        const std::vector<std::string> files = filesIn(data.path());
        ReadOnlyDirectory readOnly(wholeDirectory ? data.path() : book);
        if (!readOnly.unavailable.empty())
            GTEST_SKIP() << "nothing read-only can be made here: " << readOnly.unavailable;

        for (const Reading& c : cases) {
            SCOPED_TRACE(c.what);
            std::vector<std::string> args = {"--data-dir", data.path().string()};
            for (const std::string& arg : c.args)
                args.push_back(arg == "@vcf" ? vcf.string() : arg);
            const Outcome run = clitest::runCardletWithInput(args, "", "C.UTF-8");
            EXPECT_EQ(run.status, c.status) << run.err;
            EXPECT_NE(run.out.find(c.outHas), std::string::npos) << run.out;
            if (c.errHas.empty()) {
                EXPECT_EQ(run.err, "");
            } else {
                EXPECT_NE(run.err.find(c.errHas == "@book" ? book.string() : c.errHas),
                          std::string::npos)
                    << run.err;
            }
            EXPECT_EQ(contentsOf(book), bytes) << "the book is as it was";
            // Beside a read-only file in a writable directory SQLite may keep its shared-memory
            // files; in a read-only directory nothing can appear.
            if (wholeDirectory) {
                EXPECT_EQ(filesIn(data.path()), files) << "nothing new beside it";
            }
        }
    }
}

TEST(ReadOnlyBook, AnOlderBookThatMayNotBeWrittenIsReportedAsNeedingAnUpgrade) {
    TemporaryDirectory data;
    const auto book = data.path() / "AddressBook.sqlite";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(book.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "CREATE TABLE person (id INTEGER PRIMARY KEY); PRAGMA user_version = 1",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    ReadOnlyDirectory readOnly(data.path());
    if (!readOnly.unavailable.empty())
        GTEST_SKIP() << "no read-only directory can be made here: " << readOnly.unavailable;

    const Outcome run = clitest::runCardletWithInput(
        {"--data-dir", data.path().string(), "contacts"}, "", "C.UTF-8");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(
        run.err.find(book.string() + ": it was written by an older version and must be upgraded"),
        std::string::npos)
        << run.err;
}
