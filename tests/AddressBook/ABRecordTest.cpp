// Person records and multi-values in memory: kinds per property, composite names, pictures, and
// records shared between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>

#include "AddressBook/ABRecord.h"
#include "Foundation/MultiValue.h"
#include "TestSupport.h"

namespace {

// Checks person records and multi-values without any store. The values declared first serve as
// right or wrong samples, depending on the property they are offered to. Tables of cases then go
// through setting, composite names and pictures, mostly with a new person for each case so that
// nothing carries over. What a refused call leaves behind is checked as closely as what an
// accepted one stores. The last test puts several threads on one record and checks that a reader
// gets whole values.
const Value kText("text");
const Value kDate(NSDate{1000.0});
const Value kInteger(7);
const Value kTexts = multiValue(kABMultiStringPropertyType, {{nullptr, "a"}, {"l", "b"}});
const Value kDates = multiValue(kABMultiDateTimePropertyType, {{nullptr, NSDate{1.0}}});
const Value kDictionaries =
    multiValue(kABMultiDictionaryPropertyType, {{"l", Value::Dictionary{{"City", "Leeds"}}}});

}  // namespace

// Offers each value to a new person and checks both outcomes: an accepted value must read back
// equal, a refused one must leave the property empty and produce an error that names the property
// and the kind it wanted.
TEST(ABRecordSetValue, AcceptsOnlyTheKindOfEachProperty) {
    struct Case {
        ABPropertyID property;
        Value value;
        bool accepted;
        // Looked for right behind the word "expected " in the message, so it may be just the start
        // of the kind, or run on into what was given instead. Not used for accepted rows.
        const char* expected;  // the kind the refusal names
        const char* why;
    } cases[] = {
        {kABPersonFirstNameProperty, kText, true, "", "names are texts"},
        {kABPersonNoteProperty, Value(""), true, "", "the empty text is a text"},
        {kABPersonFirstNameProperty, kInteger, false, "a text", "an integer is not a text"},
        {kABPersonJobTitleProperty, kTexts, false, "a text", "a multi-value is not a text"},
        {kABPersonBirthdayProperty, kDate, true, "", "the birthday is a date"},
        {kABPersonBirthdayProperty, kText, false, "a date, but got text", "a text is not a date"},
        {kABPersonBirthdayProperty, Value(NSDate{std::nan("")}), false, "a date",
         "a date that is no number cannot be kept"},
        {kABPersonKindProperty, Value(kABPersonKindOrganization), true, "", "kind is an integer"},
        {kABPersonKindProperty, Value(1.0), false, "an integer", "a real is not an integer"},
        {kABPersonKindProperty, Value::fromBool(true), false, "an integer",
         "a boolean is not an integer"},
        {kABPersonEmailProperty, kTexts, true, "", "email: a multi-value of texts"},
        {kABPersonPhoneProperty, kText, false, "a multi-value of texts", "a bare text"},
        {kABPersonURLProperty, kDates, false, "a multi-value of texts", "entries must be texts"},
        {kABPersonRelatedNamesProperty, Value(Value::Array{"a"}), false, "a multi-value of texts",
         "an array is not a multi-value"},
        {kABPersonDateProperty, kDates, true, "", "dates: a multi-value of dates"},
        {kABPersonDateProperty, kTexts, false, "a multi-value of dates", "entries must be dates"},
        {kABPersonAddressProperty, kDictionaries, true, "", "addresses: dictionaries of texts"},
        {kABPersonAddressProperty, kTexts, false, "a multi-value of dictionaries of texts",
         "entries must be dictionaries"},
        {kABPersonInstantMessageProperty,
         multiValue(kABMultiDictionaryPropertyType,
                    {{nullptr, Value::Dictionary{{"service", "AIM"}, {"username", 5}}}}),
         false, "a multi-value of dictionaries of texts", "each dictionary value must be a text"},
        {kABPersonInstantMessageProperty, Value(Value::Dictionary{{"service", "AIM"}}), false,
         "a multi-value of dictionaries of texts", "a bare dictionary is not a multi-value"},
    };
    for (const Case& c : cases) {
        // A new person for each row, so the null check at the end shows that the refused value was
        // not stored.
        ABRecordRef person = ABPersonCreate();
        CFErrorRef error;
        const bool accepted = ABRecordSetValue(person, c.property, c.value, &error);
        EXPECT_EQ(accepted, c.accepted) << c.why;
        if (c.accepted) {
            EXPECT_EQ(ABRecordCopyValue(person, c.property), c.value) << c.why;
            // The checks below are about refusals, and an accepted value leaves no error to
            // describe.
            continue;
        }
        ASSERT_TRUE(error) << c.why;
        const std::string description = CFErrorCopyDescription(error);
        EXPECT_NE(description.find(ABPersonPropertyName(c.property)), std::string::npos)
            << c.why << ": " << description;
        EXPECT_NE(description.find(std::string("expected ") + c.expected), std::string::npos)
            << c.why << ": " << description;
        EXPECT_TRUE(ABRecordCopyValue(person, c.property).isNull()) << c.why;
    }
}

// Replaces a good address list with a bad one, and compares the whole message as well as the value
// left in place.
TEST(ABRecordSetValue, RefusalKeepsTheOldValueAndSaysWhichEntryIsWrong) {
    ABRecordRef person = ABPersonCreate();
    CFErrorRef error;
    ASSERT_TRUE(ABRecordSetValue(person, kABPersonAddressProperty, kDictionaries, &error));
    // The first entry is valid and the second holds an integer. The message says "entry 1" because
    // entries are counted from 0.
    const Value wrong = multiValue(
        kABMultiDictionaryPropertyType,
        {{nullptr, Value::Dictionary{{"City", "York"}}}, {nullptr, Value::Dictionary{{"ZIP", 1}}}});
    EXPECT_FALSE(ABRecordSetValue(person, kABPersonAddressProperty, wrong, &error));
    EXPECT_EQ(CFErrorCopyDescription(error),
              "Wrong kind of value for kABPersonAddressProperty: expected a multi-value of "
              "dictionaries of texts, but entry 1 is a dictionary holding integer under the key "
              "\"ZIP\"");
    // The valid first entry must not get through either: the list is refused as a whole and the
    // earlier one stays.
    EXPECT_EQ(ABRecordCopyValue(person, kABPersonAddressProperty), kDictionaries);

    // A property number that is not known is refused before the kind of the value can matter, with
    // a message of its own.
    EXPECT_FALSE(ABRecordSetValue(person, 99, kText, &error));
    EXPECT_EQ(CFErrorCopyDescription(error), "Unknown property 99");
}

// Keeps two things apart: a null value takes the property away, while a multi-value without
// entries is stored like any other.
TEST(ABRecordSetValue, NullRemovesAndEmptyMultiValueIsKept) {
    ABRecordRef person = ABPersonCreate();
    CFErrorRef error;
    ASSERT_TRUE(ABRecordSetValue(person, kABPersonLastNameProperty, kText, &error));
    EXPECT_TRUE(ABRecordSetValue(person, kABPersonLastNameProperty, Value(), &error));
    EXPECT_TRUE(ABRecordCopyValue(person, kABPersonLastNameProperty).isNull());

    const Value empty(ABMultiValueRef(ABMultiValueCreateMutable(kABMultiStringPropertyType)));
    ASSERT_TRUE(ABRecordSetValue(person, kABPersonEmailProperty, empty, &error));
    // Read back as a multi-value and not just compared with null, so that the count of 0 can be
    // checked on what the record holds.
    const Value held = ABRecordCopyValue(person, kABPersonEmailProperty);
    ASSERT_TRUE(held.asMultiValue()) << "an empty multi-value is a value, not an absence";
    EXPECT_EQ(ABMultiValueGetCount(held.asMultiValue()), 0);
    EXPECT_TRUE(ABRecordRemoveValue(person, kABPersonEmailProperty, &error));
    EXPECT_TRUE(ABRecordCopyValue(person, kABPersonEmailProperty).isNull());
}

// Changes the list after handing it to the record, to show that the record kept a copy.
TEST(ABRecordSetValue, CopiesAMutableMultiValue) {
    ABRecordRef person = ABPersonCreate();
    ABMutableMultiValueRef emails = makeMultiValue(kABMultiStringPropertyType, {{nullptr, "a@x"}});
    CFErrorRef error;
    // The conversion gives a read-only reference to the same list and copies nothing, so the copy
    // has to be made when the value is set.
    ASSERT_TRUE(
        ABRecordSetValue(person, kABPersonEmailProperty, Value(ABMultiValueRef(emails)), &error));
    // Had the record kept the caller's list, this second entry would appear in it and the count
    // below would be 2.
    ASSERT_TRUE(ABMultiValueAddValueAndLabel(emails, Value("b@x"), std::nullopt, nullptr));
    const ABMultiValueRef held = ABRecordCopyValue(person, kABPersonEmailProperty).asMultiValue();
    ASSERT_EQ(ABMultiValueGetCount(held), 1) << "a later change to the list reached the record";
    EXPECT_EQ(ABMultiValueCopyValueAtIndex(held, 0), Value("a@x"));
}

// Sets the listed properties one by one on a new person and compares the composite name, with no
// name being a result of its own.
TEST(ABRecordCopyCompositeName, JoinsTheNamePartsOrNamesTheOrganization) {
    struct Case {
        // A vector of pairs keeps the order in which the values are set, which some rows scramble
        // on purpose.
        std::vector<std::pair<ABPropertyID, Value>> values;
        // Empty when the record has no composite name at all, which differs from a name that is
        // the empty text.
        std::optional<std::string> name;
        const char* why;
    } cases[] = {
        {{}, std::nullopt, "no parts, no organization"},
        {{{kABPersonFirstNameProperty, "Ada"}}, "Ada", "one part"},
        {{{kABPersonSuffixProperty, "Jr."},
          {kABPersonLastNameProperty, "Lovelace"},
          {kABPersonMiddleNameProperty, "King"},
          {kABPersonFirstNameProperty, "Ada"},
          {kABPersonPrefixProperty, "Lady"}},
         "Lady Ada King Lovelace Jr.",
         "prefix first middle last suffix, whatever order they were set in"},
        {{{kABPersonFirstNameProperty, ""}, {kABPersonLastNameProperty, "Lovelace"}},
         "Lovelace",
         "an empty part is left out, with its space"},
        {{{kABPersonNicknameProperty, "Ada"}, {kABPersonJobTitleProperty, "Programmer"}},
         std::nullopt,
         "other texts are not name parts"},
        {{{kABPersonOrganizationProperty, "Engines Ltd"}},
         "Engines Ltd",
         "a person without name parts is named by the organization"},
        {{{kABPersonOrganizationProperty, "Engines Ltd"}, {kABPersonFirstNameProperty, "Ada"}},
         "Ada",
         "a person with name parts is named by them"},
        {{{kABPersonOrganizationProperty, "Engines Ltd"},
          {kABPersonFirstNameProperty, "Ada"},
          {kABPersonKindProperty, kABPersonKindOrganization}},
         "Engines Ltd",
         "an organization is named by its organization"},
        {{{kABPersonKindProperty, kABPersonKindOrganization}, {kABPersonFirstNameProperty, "Ada"}},
         "Ada",
         "an organization without its name falls back on the name parts"},
        {{{kABPersonOrganizationProperty, ""}}, std::nullopt, "an empty organization is none"},
    };
    for (const Case& c : cases) {
        ABRecordRef person = ABPersonCreate();
        for (const auto& [property, value] : c.values) {
            ASSERT_TRUE(ABRecordSetValue(person, property, value, nullptr)) << c.why;
        }
        EXPECT_EQ(ABRecordCopyCompositeName(person), c.name) << c.why;
    }
}

// Takes the parts away one after the other: "Ada Lovelace" becomes "Ada" and then no name, so a
// name worked out earlier must not be returned after a change.
TEST(ABRecordCopyCompositeName, FollowsChangesToTheNameParts) {
    ABRecordRef person = makePerson("Ada", "Lovelace");
    ASSERT_TRUE(ABRecordSetValue(person, kABPersonLastNameProperty, Value(), nullptr));
    EXPECT_EQ(ABRecordCopyCompositeName(person), "Ada");
    ASSERT_TRUE(ABRecordSetValue(person, kABPersonFirstNameProperty, Value(), nullptr));
    EXPECT_EQ(ABRecordCopyCompositeName(person), std::nullopt);
}

// Walks over all the property numbers and checks their types against a list written out by hand,
// so a new multi-value property has to be added to the set here as well.
TEST(ABPersonProperties, TypesAndNames) {
    const std::set<ABPropertyID> multiValued = {
        kABPersonEmailProperty, kABPersonPhoneProperty,        kABPersonAddressProperty,
        kABPersonURLProperty,   kABPersonRelatedNamesProperty, kABPersonInstantMessageProperty,
        kABPersonDateProperty};
    std::set<std::string_view> names;
    for (ABPropertyID p = 0; p < kABPersonPropertyCount; ++p) {
        // The mask picks out the bit that the multi-value types share. Comparing it with
        // membership in the set catches a property wrongly on either side.
        EXPECT_EQ((ABPersonGetTypeOfProperty(p) & kABMultiValueMask) != 0,
                  multiValued.count(p) == 1)
            << ABPersonPropertyName(p);
        EXPECT_TRUE(ABPersonPropertyName(p).starts_with("kABPerson")) << p;
        names.insert(ABPersonPropertyName(p));
    }
    // The set drops duplicates, so its size reaches the count just when no two properties share a
    // name.
    EXPECT_EQ(names.size(), static_cast<size_t>(kABPersonPropertyCount)) << "names are unique";
    // Spot checks against the constants' own spelling.
    EXPECT_EQ(ABPersonPropertyName(kABPersonBirthdayProperty), "kABPersonBirthdayProperty");
    EXPECT_EQ(ABPersonPropertyName(kABPersonURLProperty), "kABPersonURLProperty");
    EXPECT_EQ(ABPersonGetTypeOfProperty(kABPersonAddressProperty), kABMultiDictionaryPropertyType);
    EXPECT_EQ(ABPersonGetTypeOfProperty(kABPersonKindProperty), kABIntegerPropertyType);
    // The valid numbers run from 0 to the count minus 1, so the count itself is the first one past
    // the end.
    EXPECT_EQ(ABPersonGetTypeOfProperty(kABPersonPropertyCount), kABInvalidPropertyType);
    EXPECT_EQ(ABPersonPropertyName(-1), "");
}

// Decides by the first bytes of the data. The near misses are a GIF version that does not exist
// and a PNG signature with just 4 of its 8 bytes.
TEST(ABPersonImageData, AcceptsPngJpegAndGifOnly) {
    struct Case {
        NSData bytes;
        bool accepted;
        const char* why;
    } cases[] = {
        {pngBytes(), true, "PNG signature"},
        {jpegBytes(), true, "JPEG start-of-image marker"},
        {gifBytes(), true, "GIF89a"},
        {NSData::fromString("GIF87a...."), true, "GIF87a"},
        {NSData::fromString("GIF88a...."), false, "no such GIF version"},
        {NSData(), false, "no bytes"},
        {NSData::fromString("\x89PNG"), false, "a PNG signature cut short"},
        {NSData::fromString("<svg></svg>"), false, "another format"},
        {NSData::fromString("BM\x36\x00"), false, "a bitmap"},
    };
    for (const Case& c : cases) {
        ABRecordRef person = ABPersonCreate();
        CFErrorRef error;
        EXPECT_EQ(ABPersonSetImageData(person, c.bytes, &error), c.accepted) << c.why;
        // The person starts without a picture, so having one afterwards must match whether it was
        // accepted.
        EXPECT_EQ(ABPersonHasImageData(person), c.accepted) << c.why;
        if (c.accepted) {
            EXPECT_EQ(ABPersonCopyImageData(person), c.bytes) << c.why;
        } else {
            EXPECT_EQ(CFErrorCopyDescription(error), "The picture is not a PNG, JPEG or GIF image");
        }
    }
}

// Tries to replace a good picture with bytes that are no picture, then removes it. The refusal
// must leave the old one in place.
TEST(ABPersonImageData, RefusedPictureKeepsTheOldOneAndRemoveDrops) {
    ABRecordRef person = ABPersonCreate();
    ASSERT_TRUE(ABPersonSetImageData(person, jpegBytes(), nullptr));
    EXPECT_FALSE(ABPersonSetImageData(person, NSData::fromString("nonsense"), nullptr));
    EXPECT_EQ(ABPersonCopyImageData(person), jpegBytes());
    EXPECT_TRUE(ABPersonRemoveImageData(person, nullptr));
    EXPECT_FALSE(ABPersonHasImageData(person));
    // Reading an absent picture gives no value, which is not the same as a picture of zero bytes.
    EXPECT_EQ(ABPersonCopyImageData(person), std::nullopt);
}

// Builds a list of two entries, reads it back by index, within range and outside it, and then
// changes a copy.
TEST(ABMultiValue, EntriesLabelsAndCopies) {
    ABMutableMultiValueRef list = ABMultiValueCreateMutable(kABMultiStringPropertyType);
    // Both start with the same number, so the comparison below fails if neither call fills in its
    // identifier.
    ABMultiValueIdentifier first = -5, second = -5;
    EXPECT_TRUE(ABMultiValueAddValueAndLabel(list, Value("a"), kABWorkLabel, &first));
    EXPECT_TRUE(ABMultiValueAddValueAndLabel(list, Value("b"), std::nullopt, &second));
    EXPECT_FALSE(ABMultiValueAddValueAndLabel(list, Value(), kABWorkLabel, nullptr))
        << "an entry needs a value";
    EXPECT_NE(first, second);

    // A read-only reference to the same list and not a copy, so it shows both entries added above.
    const ABMultiValueRef view = list;
    EXPECT_EQ(ABMultiValueGetCount(view), 2);
    EXPECT_EQ(ABMultiValueCopyLabelAtIndex(view, 0), std::string(kABWorkLabel));
    EXPECT_EQ(ABMultiValueCopyLabelAtIndex(view, 1), std::nullopt);
    EXPECT_EQ(ABMultiValueCopyValueAtIndex(view, 1), Value("b"));
    EXPECT_EQ(ABMultiValueGetIdentifierAtIndex(view, 1), second);
    EXPECT_EQ(ABMultiValueGetPropertyType(view), kABMultiStringPropertyType);
    // Out of range reads nothing rather than running off the end.
    EXPECT_TRUE(ABMultiValueCopyValueAtIndex(view, 2).isNull());
    // Indexes are signed, so a negative one has to be caught as well as one past the end.
    EXPECT_TRUE(ABMultiValueCopyValueAtIndex(view, -1).isNull());
    EXPECT_EQ(ABMultiValueCopyLabelAtIndex(view, 2), std::nullopt);
    EXPECT_EQ(ABMultiValueGetCount(nullptr), 0);

    ABMutableMultiValueRef copy = ABMultiValueCreateMutableCopy(view);
    ASSERT_TRUE(ABMultiValueAddValueAndLabel(copy, Value("c"), kABHomeLabel, nullptr));
    EXPECT_EQ(ABMultiValueGetCount(copy), 3);
    EXPECT_EQ(ABMultiValueGetCount(view), 2) << "the copy is its own list";
    // Copying a null list gives an empty list that can be used, just as counting a null list gives
    // 0.
    EXPECT_EQ(ABMultiValueGetCount(ABMultiValueCreateMutableCopy(nullptr)), 0);
}

// Three writers set the name, the email and the picture of one person while a reader checks that
// whatever it gets is one complete value. The three properties may come from different writers,
// since each is set by a call of its own.
TEST(ABRecordThreads, ConcurrentWritersAndReadersSeeWholeValues) {
    ABRecordRef person = ABPersonCreate();
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < 3; ++w) {
        // The number is captured by value. The loop variable changes and then ends while the
        // threads are still running.
        threads.emplace_back([&, w] {
            for (int i = 0; i < 2000; ++i) {
                const std::string name = "writer" + std::to_string(w) + "-" + std::to_string(i);
                ASSERT_TRUE(ABRecordSetValue(person, kABPersonFirstNameProperty, name, nullptr));
                ASSERT_TRUE(ABRecordSetValue(
                    person, kABPersonEmailProperty,
                    multiValue(kABMultiStringPropertyType, {{nullptr, Value(name)}}), nullptr));
                // Switches between two pictures, so that a mix of both would equal neither and be
                // noticed by the reader.
                ASSERT_TRUE(ABPersonSetImageData(person, i % 2 ? pngBytes() : gifBytes(), nullptr));
            }
        });
    }
    threads.emplace_back([&] {
        while (!stop) {
            const auto name = ABRecordCopyCompositeName(person);
            // The reader may run before the first write, so a missing name, list or picture is
            // accepted.
            if (name) {
                ASSERT_TRUE(name->starts_with("writer")) << *name;
            }
            const ABMultiValueRef emails =
                ABRecordCopyValue(person, kABPersonEmailProperty).asMultiValue();
            if (emails) {
                ASSERT_EQ(ABMultiValueGetCount(emails), 1);
            }
            if (auto image = ABPersonCopyImageData(person)) {
                ASSERT_TRUE(*image == pngBytes() || *image == gifBytes());
            }
        }
    });
    // Joins the writers and leaves out the reader, which stands last. It loops until stop is set,
    // so joining it here would wait forever.
    for (size_t i = 0; i + 1 < threads.size(); ++i)
        threads[i].join();
    stop = true;
    threads.back().join();
    // Whichever writer comes last, the final name it sets has i = 1999, so the ending is known
    // although the writer is not.
    EXPECT_TRUE(ABRecordCopyCompositeName(person)->ends_with("-1999"));
}
