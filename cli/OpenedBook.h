#pragma once
// The address book and its people, as the commands that read the whole book open it.
#include <cstdio>
#include <vector>

#include "AddressBook/ABAddressBook.h"

// False, with "cardlet COMMAND: <why>" shown, when the book cannot be opened or read.
[[nodiscard]] inline bool openBookWithPeople(const char* command, ABAddressBookRef& book,
                                             std::vector<ABRecordRef>& people) {
    CFErrorRef error;
    book = ABAddressBookCreate(&error);
    if (book)
        people = ABAddressBookCopyArrayOfAllPeople(book, &error);
    if (!book || error) {
        std::fprintf(stderr, "cardlet %s: %s\n", command, CFErrorCopyDescription(error).c_str());
        return false;
    }
    return true;
}
