/*
 * Builds the link the tests hand to "cardlet receive": a person record is filled in, serialized
 * and wrapped as the link's payload, with failures reported through EXPECT in the calling test.
 */
#include "Books/BooksTestSupport.h"

#include <gtest/gtest.h>

#include "Classes/ABPersonSerializer.h"
#include "Classes/ImportLink.h"

namespace bookstest {

std::string importLinkFor(const std::string& first, const std::string& last) {
    ABRecordRef person = ABPersonCreate();
    CFErrorRef error;
    EXPECT_TRUE(ABRecordSetValue(person, kABPersonFirstNameProperty, Value(first), &error));
    EXPECT_TRUE(ABRecordSetValue(person, kABPersonLastNameProperty, Value(last), &error));
    auto phones = ABMultiValueCreateMutable(kABMultiStringPropertyType);
    EXPECT_TRUE(ABMultiValueAddValueAndLabel(phones, Value("+44 7700 900123"),
                                             kABPersonPhoneMobileLabel, nullptr));
    EXPECT_TRUE(
        ABRecordSetValue(person, kABPersonPhoneProperty, Value(ABMultiValueRef(phones)), &error));
    auto writer = alloc<ABPersonSerializer>();
    EXPECT_TRUE(writer->initWithPerson(person));
    // If serializing gives nothing, the payload is empty and the helper still returns a link.
    return importLinkWithPayload(writer->serialized().value_or(""));
}

}  // namespace bookstest
