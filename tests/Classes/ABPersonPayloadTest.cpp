/*
 * Checks that a contact written as Base64 text of a binary property list reads back as the same
 * contact, and that a text which cannot be read leaves the reader with no contact at all. Person
 * records go through writerFor or payloadOf to become text, and readerFor turns text back into a
 * record. Bad inputs are built from plain property-list values instead, with payloadOfPlist, pairs
 * and pair. Both classes are two-step: alloc, then an init call, before anything is asked of them.
 * samePerson walks the same property table that the first test checks, so a gap in that table
 * would also narrow what the round-trip tests compare.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "Classes/ABPersonDeserializer.h"
#include "Classes/ABPersonSerializer.h"
#include "Classes/NSData-Base64.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/Subprocess.h"
#include "tests/Classes/ContactFixtures.h"

namespace {

// EXPECT is used because the ASSERT macros need a function that returns void. A failed init is
// therefore recorded, but the writer is still returned and the test goes on.
std::shared_ptr<ABPersonSerializer> writerFor(const ABRecordRef& person) {
    auto writer = alloc<ABPersonSerializer>();
    EXPECT_TRUE(writer->initWithPerson(person));
    return writer;
}

std::string payloadOf(const ABRecordRef& person) {
    auto payload = writerFor(person)->serialized();
    // A failed serialization marks the test as failed here; the empty text returned in its place
    // keeps the optional from being read while empty.
    EXPECT_TRUE(payload);
    return payload.value_or("");
}

std::shared_ptr<ABPersonDeserializer> readerFor(std::string_view payload) {
    auto reader = alloc<ABPersonDeserializer>();
    // The result is dropped because callers pass both good and bad payloads; each of them asks
    // ok() for the outcome it expects.
    reader->initWithSerialized(payload);
    return reader;
}

// A payload made from any value, for inputs that no person record would give.
std::string payloadOfPlist(const Value& plist) {
    std::string error;
    auto bytes = NSPropertyListSerialization::dataFromPropertyList(
        plist, NSPropertyListFormat::Binary, &error);
    EXPECT_TRUE(bytes) << error;
    // An encoding failure gives the empty text, which the reader refuses as well. Without the
    // check above, a badly built case in UnreadablePayloads would seem to pass.
    return bytes ? base64Encoding(*bytes) : std::string();
}

// Entries are taken as they come and need not be pair records; UnreadablePayloads relies on this
// to put a bare text into the array.
Value pairs(std::initializer_list<Value> entries) {
    return Value(Value::Array(entries));
}

// A Value that holds nothing leaves its key out of the record, so pair("", Value()) has an empty
// label and no "value" key at all.
Value pair(Value label, Value value) {
    Value::Dictionary d;
    if (label.hasValue())
        d.emplace("label", std::move(label));
    if (value.hasValue())
        d.emplace("value", std::move(value));
    return Value(std::move(d));
}

::testing::AssertionResult samePerson(const ABRecordRef& a, const ABRecordRef& b) {
    // Only properties in the table are compared, and the first one that differs is named in the
    // failure message.
    for (const auto& [key, property] : ABPersonSerializer::serializedProperties()) {
        if (!(ABRecordCopyValue(a, property) == ABRecordCopyValue(b, property))) {
            return ::testing::AssertionFailure() << key << " differs";
        }
    }
    // The picture is not a property in the table, so the loop above does not reach it.
    if (ABPersonCopyImageData(a) != ABPersonCopyImageData(b)) {
        return ::testing::AssertionFailure() << "the picture differs";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(PropertyTable, TwentyTwoKeysNamedAfterTheirConstants) {
    const ABPropertyTable table = ABPersonSerializer::serializedProperties();
    EXPECT_EQ(table.size(), 22u);
    std::set<ABPropertyID> identifiers;
    for (const auto& [key, property] : table) {
        EXPECT_EQ(key, ABPersonPropertyName(property)) << "key and constant agree";
        identifiers.insert(property);
    }
    // A set drops duplicates: 22 rows with one property listed twice would give 21 identifiers
    // here.
    EXPECT_EQ(identifiers.size(), 22u) << "every property once";
}

TEST(Payload, FirstNameOnly) {
    const ABRecordRef person = ABPersonCreate();
    fixtures::set(person, kABPersonFirstNameProperty, "Ada");
    auto writer = writerFor(person);
    // Only what is set on the person enters the record, so one property gives one entry, with no
    // placeholder for the picture or the other 21.
    ASSERT_EQ(writer->payloadRecord().size(), 1u);
    EXPECT_EQ(writer->objectForKey("kABPersonFirstNameProperty"), Value("Ada"));
    EXPECT_TRUE(writer->objectForKey("image").isNull());
    EXPECT_EQ(writer->name(), "Ada");

    auto reader = readerFor(*writer->serialized());
    ASSERT_TRUE(reader->ok());
    EXPECT_EQ(reader->name(), "Ada");
    EXPECT_EQ(reader->getStringProperty(kABPersonFirstNameProperty), Value("Ada"));
    for (const auto& [key, property] : ABPersonSerializer::serializedProperties()) {
        const Value value = ABRecordCopyValue(reader->person(), property);
        // The mask tells multi-valued properties from single ones. After reading, the two differ
        // when their key is absent from the payload: a multi-valued property holds an empty
        // container, while a single one holds null.
        if (ABPersonGetTypeOfProperty(property) & kABMultiValueMask) {
            ASSERT_TRUE(value.asMultiValue()) << key << " is set to an empty multi-value";
            EXPECT_EQ(ABMultiValueGetCount(value.asMultiValue()), 0) << key;
        } else if (property != kABPersonFirstNameProperty) {
            EXPECT_TRUE(value.isNull()) << key << " stays empty";
        }
    }
    EXPECT_FALSE(ABPersonHasImageData(reader->person()));
}

TEST(Payload, RichContactRoundTrip) {
    const ABRecordRef person = fixtures::richContact();
    const std::string payload = payloadOf(person);
    // Line breaks are outside this set too, so the writer must give the payload as one unbroken
    // line.
    EXPECT_EQ(payload.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos)
        << "only alphabet characters and =";
    const NSData bytes = dataWithBase64EncodedString(payload);
    EXPECT_TRUE(hasPrefixBytes(bytes, "bplist00", 8)) << "a binary property list, version 1.0";

    auto reader = readerFor(payload);
    ASSERT_TRUE(reader->ok());
    EXPECT_TRUE(samePerson(person, reader->person()));
    EXPECT_EQ(reader->name(), "Dr. Zoë Ann Lee-Łukasiewicz Jr., PhD");

    // The payload record: multi-values as arrays of pair records, the absent label as "".
    auto writer = writerFor(person);
    EXPECT_EQ(writer->payloadRecord().size(), 23u) << "22 properties and the picture";
    const Value emails = writer->objectForKey("kABPersonEmailProperty");
    ASSERT_TRUE(emails.asArray());
    ASSERT_EQ(emails.asArray()->size(), 4u);
    // The third email of the rich contact has no label; the writer still gives its record a
    // "label" key, holding the empty text.
    EXPECT_EQ((*emails.asArray())[2], pair("", "zoe@plain.example"));
    EXPECT_EQ(writer->objectForKey("image"), Value(fixtures::tinyPng()));

    // The stored payload, written by an earlier build, still reads as the same contact.
    std::ifstream stored(CARDLET_TEST_DATA "/rich-contact.payload");
    ASSERT_TRUE(stored) << "tests/data/rich-contact.payload";
    std::stringstream text;
    text << stored.rdbuf();
    auto storedReader = readerFor(text.str());
    ASSERT_TRUE(storedReader->ok());
    // Contacts are compared here, not payload texts, so the written bytes may change as long as a
    // stored payload still gives the same contact.
    EXPECT_TRUE(samePerson(person, storedReader->person()));
}

TEST(Payload, EmptyAndAbsentLabelsReadBackAsAbsent) {
    const ABRecordRef person = ABPersonCreate();
    fixtures::set(person, kABPersonPhoneProperty,
                  fixtures::multi({{std::nullopt, "1"}, {std::string(""), "2"}, {"Boat", "3"}}));
    fixtures::set(person, kABPersonURLProperty, fixtures::multi({}));
    auto writer = writerFor(person);
    // The absent label and the empty one both travel as "", so the difference between them is lost
    // on writing. That is why entries 0 and 1 both come back without a label below.
    EXPECT_EQ(writer->objectForKey("kABPersonPhoneProperty"),
              pairs({pair("", "1"), pair("", "2"), pair("Boat", "3")}));
    EXPECT_EQ(writer->objectForKey("kABPersonURLProperty"), pairs({}))
        << "an empty multi-value travels as an empty array";

    auto reader = readerFor(*writer->serialized());
    ASSERT_TRUE(reader->ok());
    const auto phones = reader->getStringProperty(kABPersonPhoneProperty).asMultiValue();
    // This must hold before the labels are looked up by index, so it stops the test on failure.
    ASSERT_EQ(ABMultiValueGetCount(phones), 3);
    EXPECT_EQ(ABMultiValueCopyLabelAtIndex(phones, 0), std::nullopt);
    EXPECT_EQ(ABMultiValueCopyLabelAtIndex(phones, 1), std::nullopt);
    EXPECT_EQ(ABMultiValueCopyLabelAtIndex(phones, 2), "Boat");
}

TEST(Payload, UnreadablePayloads) {
    const std::string good = payloadOf(fixtures::richContact());
    // A readable record to which each entry case adds one bad value, so that the refusal comes
    // from that value alone.
    const Value::Dictionary name{{"kABPersonFirstNameProperty", "Ada"}};
    auto with = [&](const char* key, Value value) {
        Value::Dictionary d = name;
        // Assignment replaces an existing key. The case with a number as first name needs this,
        // since an insert would keep "Ada" and leave the payload readable.
        d[key] = std::move(value);
        return payloadOfPlist(Value(std::move(d)));
    };
    // The cases fail at different depths: texts that give no usable bytes, bytes that are no
    // property list, a property list of the wrong shape, and a keyed record with one bad entry.
    struct Case {
        std::string payload;
        const char* why;
    } cases[] = {
        {"", "the empty text"},
        {"!!!! ????", "nothing of the alphabet"},
        {base64Encoding(NSData::fromString("hello, world")), "Base64, but not a property list"},
        {good.substr(0, good.size() / 2), "a payload cut in half"},
        {good + "\xC3\xA9", "a non-ASCII character empties the bytes"},
        {payloadOfPlist(Value(Value::Array{"Ada"})), "a property list that is not a keyed record"},
        {with("kABPersonEmailProperty", "a@b"), "a multi-valued entry that is not an array"},
        {with("kABPersonEmailProperty", pairs({"a@b"})), "an array entry that is no pair record"},
        {with("kABPersonEmailProperty", pairs({pair("", Value())})), "a pair without value"},
        {with("kABPersonEmailProperty", pairs({pair(Value(5), "a@b")})), "a label not a text"},
        {with("kABPersonPhoneProperty", pairs({pair("", Value(5))})), "a phone number not a text"},
        {with("kABPersonFirstNameProperty", Value(5)), "a first name that is a number"},
        {with("kABPersonBirthdayProperty", "1980-03-05"), "a birthday that is a text"},
        {with("image", Value(NSData::fromString("not a picture"))), "an image the book refuses"},
        {with("image", "picture"), "an image that is not bytes"},
    };
    // A refusal is total: even where the payload holds a valid first name beside the bad entry,
    // neither person, name nor property gives it out.
    for (const auto& c : cases) {
        auto reader = readerFor(c.payload);
        EXPECT_FALSE(reader->ok()) << c.why;
        EXPECT_EQ(reader->person(), nullptr) << c.why;
        EXPECT_EQ(reader->name(), std::nullopt) << c.why;
        EXPECT_TRUE(reader->getStringProperty(kABPersonFirstNameProperty).isNull()) << c.why;
    }
    // Keys outside the table are no failure: they are not read.
    auto reader = readerFor(with("kABPersonFavouriteColour", "green"));
    // This also shows that the base record is readable by itself, which the refusals above depend
    // on.
    EXPECT_TRUE(reader->ok());
    EXPECT_EQ(reader->name(), "Ada");
}

TEST(Payload, LengthBoundAndLineBreaks) {
    const ABRecordRef person = fixtures::richContact();
    const std::string payload = payloadOf(person);
    // Padding that the reader would skip shows that the bound is on the text, before decoding.
    std::string atBound = payload;
    // The payload has to be shorter than the bound for this to pad it; resize would cut a longer
    // one.
    atBound.resize(ABPersonDeserializer::kMaxPayloadLength, '\n');
    EXPECT_TRUE(readerFor(atBound)->ok()) << "a text of exactly 1 MiB is read";
    EXPECT_FALSE(readerFor(atBound + "\n")->ok()) << "one character more is refused";

    // A contact of one's own with a large picture gives a longer payload; duplicating it may
    // lift the bound.
    const ABRecordRef big = fixtures::typicalContact(false);
    CFErrorRef error;
    ASSERT_TRUE(ABPersonSetImageData(big, fixtures::picture(1 << 20), &error));
    // Base64 writes four characters for three bytes, so 786,432 bytes already fill the 1,048,576
    // characters allowed.
    const std::string bigPayload = payloadOf(big);
    EXPECT_FALSE(readerFor(bigPayload)->ok()) << "over 1 MiB by default";
    auto lifted = alloc<ABPersonDeserializer>();
    EXPECT_TRUE(lifted->initWithSerialized(bigPayload, SIZE_MAX)) << "read with the bound lifted";

    // Mail programs break long lines; the reader skips the breaks.
    auto wrapped = base64EncodingWithLineLength(dataWithBase64EncodedString(payload), 76);
    auto reader = readerFor(wrapped);
    ASSERT_TRUE(reader->ok());
    EXPECT_TRUE(samePerson(person, reader->person()));
}

TEST(Payload, PythonReadsThePayload) {
    // An independent reader (Python's base64 and plistlib) sees the same record.
    const std::string payload = payloadOf(fixtures::richContact());
    // With validate=True the decoder raises an error on any character outside the alphabet, which
    // ends the script with a non-zero status. The phone line reads p["label"] for every entry, so
    // it also fails if the writer leaves the key out for an absent label.
    const std::string script = R"(
import base64, plistlib, sys
record = plistlib.loads(base64.b64decode(sys.stdin.read(), validate=True))
print(",".join(sorted(record)))
print(record["kABPersonFirstNameProperty"])
print(record["kABPersonBirthdayProperty"].isoformat())
print(record["kABPersonKindProperty"])
print("|".join(p["label"] + "=" + p["value"] for p in record["kABPersonPhoneProperty"]))
print(record["kABPersonAddressProperty"][0]["value"]["City"])
print(record["kABPersonDateProperty"][0]["value"].isoformat())
print(len(record["image"]))
)";
    std::string output;
    ASSERT_EQ(testsupport::runProcess({"/usr/bin/python3", "-c", script}, payload, &output), 0)
        << "/usr/bin/python3 with plistlib is needed";
    std::string keys = "image";  // sorts before every "kAB..." key
    for (const auto& [key, property] : ABPersonSerializer::serializedProperties()) {
        (void)property;
        // Python prints its keys sorted, so the table has to give its keys in that same order for
        // the texts to match.
        keys += "," + key;
    }
    // One line for each print in the script. The entry "=555-0101" is the phone whose label is the
    // empty text, and the dates carry no offset because plistlib returns them without a time zone.
    const std::string expected =
        keys +
        "\nZoë\n1980-03-05T12:00:00\n0\n"
        "_$!<Mobile>!$_=+44 7700 900123|_$!<Main>!$_=+44 20 7946 0000|"
        "_$!<Work>!$_=+44 113 496 0001|_$!<WorkFAX>!$_=+44 113 496 0002|"
        "_$!<Home>!$_=0113 496 0003|_$!<HomeFAX>!$_=0113 496 0004|"
        "_$!<Pager>!$_=07654 321|_$!<Other>!$_=555-0100|=555-0101|Boat=+44 7700 900999\n"
        "Leeds\n2005-06-18T12:00:00\n" +
        std::to_string(fixtures::tinyPng().length()) + "\n";
    EXPECT_EQ(output, expected);
}
