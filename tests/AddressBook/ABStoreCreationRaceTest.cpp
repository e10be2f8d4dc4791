// Several processes opening a book that does not exist yet, all at the same moment: every one
// of them must succeed (creating the file, switching it to write-ahead logging and setting up its
// schema are each done by one of them while the others wait), and the book must come out whole.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABSQLiteStore.h"
#include "TestSupport.h"

namespace {

TEST(StoreCreationRace, ProcessesCreatingOneNewBookAtOnceAllSucceed) {
    constexpr int kRounds = 25;
    constexpr int kProcesses = 8;
    TemporaryDirectory dir;
    int failed = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::filesystem::path path =
            dir / ("round" + std::to_string(round)) / "AddressBook.sqlite";
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> children;
        for (int c = 0; c < kProcesses; ++c) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(go[1]);
                char byte;
                if (read(go[0], &byte, 1) != 0)  // released together when the pipe closes
                    _exit(3);
                CFErrorRef error;
                ABAddressBookRef book = ABAddressBookCreateWithPath(path, &error);
                if (!book) {
                    fprintf(stderr, "%s\n", CFErrorCopyDescription(error).c_str());
                    _exit(1);
                }
                // Each writes one contact, so that every one has really used the book.
                const bool ok =
                    ABAddressBookAddRecord(book, makePerson("P", std::to_string(c)), &error) &&
                    ABAddressBookSave(book, &error);
                if (!ok)
                    fprintf(stderr, "%s\n", CFErrorCopyDescription(error).c_str());
                _exit(ok ? 0 : 2);
            }
            children.push_back(child);
        }
        close(go[0]);
        close(go[1]);
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            failed += ok ? 0 : 1;
            EXPECT_TRUE(ok) << "status " << status;
        }
        CFErrorRef error;
        ABAddressBookRef book = ABAddressBookCreateWithPath(path, &error);
        ASSERT_TRUE(book) << CFErrorCopyDescription(error);
        EXPECT_EQ(ABAddressBookGetPersonCount(book), kProcesses);
        EXPECT_EQ(integrityCheck(path), "ok");
    }
    RecordProperty("failed", failed);
}

}  // namespace
