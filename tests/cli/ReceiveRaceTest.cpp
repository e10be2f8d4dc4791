// Two `cardlet receive` of the same name started together on one book, round after round:
// whichever way the two processes interleave, the book ends with one contact of the name that
// holds the details of both (and of the stored contact, when there was one), and both exit 0.
#include <gtest/gtest.h>

#include <filesystem>

#include "AddressBook/ABAddressBook.h"
#include "Classes/ABPersonSerializer.h"
#include "Classes/ImportLink.h"
#include "Foundation/TemporaryDirectory.h"
#include "tests/cli/CardletProcess.h"
#include "tests/cli/ContactFiles.h"

namespace {

// The name is the same on each call, so all these records match one another; the label and number
// tell whose detail survived.
ABRecordRef janeWithPhone(std::string_view label, const std::string& number) {
    ABRecordRef person = ABPersonCreate();
    EXPECT_TRUE(ABRecordSetValue(person, kABPersonFirstNameProperty, Value("Jane"), nullptr));
    EXPECT_TRUE(ABRecordSetValue(person, kABPersonLastNameProperty, Value("Race"), nullptr));
    auto list = ABMultiValueCreateMutable(kABMultiStringPropertyType);
    EXPECT_TRUE(ABMultiValueAddValueAndLabel(list, Value(number), label, nullptr));
    EXPECT_TRUE(
        ABRecordSetValue(person, kABPersonPhoneProperty, Value(ABMultiValueRef(list)), nullptr));
    return person;
}

}  // namespace

TEST(ReceiveRace, TwoReceivesOfOneNameAtOnceLoseNothingAndMakeOneContact) {
    constexpr int kRounds = 24;
    // The two links and the stored contact use three different labels (work, mobile, home).
    // Neither mode then has a reason to drop a number: update replaces a value under the same
    // label, and here no label is shared.
    const std::string links[2] = {clitest::linkTo(janeWithPhone(kABWorkLabel, "111")),
                                  clitest::linkTo(janeWithPhone(kABPersonPhoneMobileLabel, "222"))};
    int lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TemporaryDirectory dir;
        const auto path = dir.path() / "AddressBook.sqlite";
        // Odd rounds merge into a stored contact of the name; even rounds start with none.
        const bool withExisting = round % 2 == 1;
        {
            // The book is opened here in the even rounds too, before either process starts, though
            // nothing is added to it then.
            CFErrorRef error;
            ABAddressBookRef book = ABAddressBookCreateWithPath(path, &error);
            ASSERT_TRUE(book) << CFErrorCopyDescription(error);
            if (withExisting) {
                ASSERT_TRUE(
                    ABAddressBookAddRecord(book, janeWithPhone(kABHomeLabel, "000"), nullptr));
                ASSERT_TRUE(ABAddressBookSave(book, nullptr));
            }
        }
        // Together with the parity above this gives four combinations, six rounds each: round 0 is
        // missing without a stored contact, 1 missing with one, 2 update without, 3 update with.
        const char* mode = round % 4 < 2 ? "missing" : "update";
        clitest::CardletProcess first(
            dir.path(), {"--data-dir", dir.path().string(), "receive", links[0], "--mode", mode});
        // The second process is created before the first is waited for. Calling finish() in
        // between would run them one after the other, and nothing would race.
        clitest::CardletProcess second(
            dir.path(), {"--data-dir", dir.path().string(), "receive", links[1], "--mode", mode});
        ASSERT_TRUE(first.started() && second.started());
        for (clitest::CardletProcess* process : {&first, &second}) {
            const clitest::ProcessResult result = process->finish();
            EXPECT_EQ(result.status, 0) << result.err;
        }

        // Read only after both processes have ended, so this is the final state of the book.
        std::vector<ABRecordRef> people =
            ABAddressBookCopyArrayOfAllPeople(ABAddressBookCreateWithPath(path, nullptr));
        std::string numbers;
        if (people.size() == 1) {
            const ABMultiValueRef phones =
                ABRecordCopyValue(people[0], kABPersonPhoneProperty).asMultiValue();
            // The space after each number keeps neighbours apart, so a search cannot match digits
            // that run from one number into the next.
            for (CFIndex i = 0; i < ABMultiValueGetCount(phones); ++i)
                numbers += std::string(*ABMultiValueCopyValueAtIndex(phones, i).asText()) + " ";
        }
        const bool kept = people.size() == 1 && numbers.find("111") != std::string::npos &&
                          numbers.find("222") != std::string::npos &&
                          (!withExisting || numbers.find("000") != std::string::npos);
        // A bad round is counted and reported without ending the test, so the remaining rounds
        // still run and the total shows how often it happens.
        lost += kept ? 0 : 1;
        EXPECT_TRUE(kept) << people.size() << " contacts; numbers: " << numbers;
    }
    // Both figures go into the XML or JSON report of the test run, where a failure rate can be
    // read as lost out of rounds.
    RecordProperty("rounds", kRounds);
    RecordProperty("lost", lost);
}
