// A book with a damaged page that the write itself would not touch: `contacts` fails on it as
// malformed, so receive and import must fail too (naming the book, exit 1) and write nothing,
// rather than add to a book that cannot be read back.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "AddressBook/ABAddressBook.h"
#include "Classes/ABPersonSerializer.h"
#include "Classes/ImportLink.h"
#include "Foundation/TemporaryDirectory.h"
#include "tests/cli/CardletWithInput.h"
#include "tests/cli/ContactFiles.h"

namespace {

using clitest::contentsOf;
using clitest::linkTo;
using clitest::named;

// Every byte of one page of the contacts' table flipped: the second of its leaves, which neither
// a lookup by name through the index nor an addition (at the last leaf) reads.
void damageAPage(const std::filesystem::path& book) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(book.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT pageno, (SELECT page_size FROM pragma_page_size) FROM "
                                 "dbstat WHERE name = 'person' AND pagetype = 'leaf' "
                                 "ORDER BY pageno LIMIT 1 OFFSET 1",
                                 -1, &s, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    const int64_t page = sqlite3_column_int64(s, 0), size = sqlite3_column_int64(s, 1);
    sqlite3_finalize(s);
    sqlite3_close(db);
    std::fstream file(book, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    file.seekg((page - 1) * size);
    file.read(bytes.data(), size);
    for (char& byte : bytes)
        byte = static_cast<char>(~byte);
    file.seekp((page - 1) * size);
    file.write(bytes.data(), size);
    ASSERT_TRUE(file.good());
}

}  // namespace

TEST(DamagedBook, ReceiveAndImportRefuseToWriteIntoIt) {
    TemporaryDirectory data, outside;
    const auto book = data.path() / "AddressBook.sqlite";
    {
        CFErrorRef error;
        ABAddressBookRef stored = ABAddressBookCreateWithPath(book, &error);
        ASSERT_TRUE(stored) << CFErrorCopyDescription(error);
        for (int i = 0; i < 60; ++i) {
            ABRecordRef person = named("Some", "Person" + std::to_string(i));
            ASSERT_TRUE(ABRecordSetValue(person, kABPersonNoteProperty,
                                         Value(std::string(300, 'n')), nullptr));
            ASSERT_TRUE(ABAddressBookAddRecord(stored, person, nullptr));
        }
        ASSERT_TRUE(ABAddressBookSave(stored, &error));
    }
    damageAPage(book);
    const std::string damaged = contentsOf(book);
    const auto vcf = outside.path() / "rick.vcf";
    std::ofstream(vcf)
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick\r\nFN:Rick Roe\r\nEND:VCARD\r\n";

    const std::string dataDir = data.path().string();
    const struct {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"contacts (it cannot be read)", {"--data-dir", dataDir, "contacts"}},
        {"receive of a new name", {"--data-dir", dataDir, "receive", linkTo(named("Rick", "Roe"))}},
        {"receive of a stored name",
         {"--data-dir", dataDir, "receive", linkTo(named("Some", "Person59"))}},
        {"import", {"--data-dir", dataDir, "import", vcf.string()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const clitest::Outcome run = clitest::runCardletWithInput(c.args, "", "C.UTF-8");
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.err.find(book.string()), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(contentsOf(book), damaged) << "nothing written";
    }
}
