// Merging a received contact into an existing one, in both merge modes: multi-values by label,
// single values and the picture. The records here belong to no address book; the import tests
// take the same merges through the stored book.
#include <gtest/gtest.h>

#include "Classes/ABPersonSerializer.h"
#include "ReceiveTestSupport.h"

using namespace receive_test;

namespace {

// The received contact's screen without an address book: only its merge operations are used.
class MergeTest : public ReceiveFixture {
  protected:
    // An ASSERT cannot be used here because it returns without a value, and this function returns
    // the screen. A null screen is therefore only recorded as a failure, and callers assert on the
    // result themselves before they dereference it.
    std::shared_ptr<ReceiveContactViewController> screenFor(const ABRecordRef& received) {
        auto screen = receiveScreen(received, nullptr);
        EXPECT_TRUE(screen);
        return screen;
    }
};

}  // namespace

// Calls mergeMultiProperty directly, so a failure points at the label rules and not at the wider
// merge. For example, existing other:X, work:W with received work:W2, other:Y, home:H: missing
// only drops W2 because work is taken, then appends Y as a new value and H as a new label. Update
// puts W2 in W's place, inserts Y before X, and still appends H.
TEST_F(MergeTest, MultiValuesByLabelInBothModes) {
    using Optional = std::optional<Entries>;
    struct Case {
        const char* why;
        ABPropertyID property;
        // Absent and empty differ here: nullopt leaves the property unset on the record, while
        // Entries{} sets a list with no entries. The last two rows of the table rely on this.
        Optional existing, received;
        // The existing contact's whole list after the merge, order included. In an update, work:A,
        // home:H, work:A2 with received work:B, work:C becomes work:B, work:C, home:H: both
        // received entries go where A stood, and A2 goes although it came after home.
        Optional missingOnly, update;
    } cases[] = {
        // The rows of the merge table, one label kind each.
        {"a label only the existing contact has is kept in place", kABPersonPhoneProperty,
         Entries{"home:H", "main:M"}, Entries{"work:W"}, Entries{"home:H", "main:M", "work:W"},
         Entries{"home:H", "main:M", "work:W"}},
        {"labels only the received contact has come after, in received order",
         kABPersonPhoneProperty, Entries{"home:H"}, Entries{"work:W1", "mobile:M", "work:W2"},
         Entries{"home:H", "work:W1", "mobile:M", "work:W2"},
         Entries{"home:H", "work:W1", "mobile:M", "work:W2"}},
        {"a label in both: kept, or the received entries take the first one's place",
         kABPersonPhoneProperty, Entries{"work:A", "home:H", "work:A2"},
         Entries{"work:B", "work:C"}, Entries{"work:A", "home:H", "work:A2"},
         Entries{"work:B", "work:C", "home:H"}},
        {"an other label in both: new values appended, or inserted before the first existing",
         kABPersonEmailProperty, Entries{"home:H", "other:X", "other:Z"},
         Entries{"other:Y", "other:X"}, Entries{"home:H", "other:X", "other:Z", "other:Y"},
         Entries{"home:H", "other:Y", "other:X", "other:Z"}},
        {"a label of the user's own is an other label", kABPersonPhoneProperty, Entries{"Boat:X"},
         Entries{"Boat:Y", "Boat:X"}, Entries{"Boat:X", "Boat:Y"}, Entries{"Boat:Y", "Boat:X"}},
        {"so is no label at all", kABPersonEmailProperty, Entries{"-:X"}, Entries{"-:Y", "-:X"},
         Entries{"-:X", "-:Y"}, Entries{"-:Y", "-:X"}},
        {"missing details only lets entries in by either rule in one received-order pass",
         kABPersonEmailProperty, Entries{"other:X", "work:W"},
         Entries{"work:W2", "other:Y", "home:H"}, Entries{"other:X", "work:W", "other:Y", "home:H"},
         Entries{"other:Y", "other:X", "work:W2", "home:H"}},
        // The examples the import is known by.
        {"telephone numbers (mobile A) with (mobile B, work C) received", kABPersonPhoneProperty,
         Entries{"mobile:A"}, Entries{"mobile:B", "work:C"}, Entries{"mobile:A", "work:C"},
         Entries{"mobile:B", "work:C"}},
        {"other-labelled emails (other X) with (other Y, other X) received", kABPersonEmailProperty,
         Entries{"other:X"}, Entries{"other:Y", "other:X"}, Entries{"other:X", "other:Y"},
         Entries{"other:Y", "other:X"}},
        {"URLs the existing contact lacks come in received order", kABPersonURLProperty,
         std::nullopt, Entries{"homepage:https://a.example/", "work:https://b.example/"},
         Entries{"homepage:https://a.example/", "work:https://b.example/"},
         Entries{"homepage:https://a.example/", "work:https://b.example/"}},
        {"a property the received contact lacks is left alone", kABPersonPhoneProperty,
         Entries{"work:W"}, std::nullopt, Entries{"work:W"}, Entries{"work:W"}},
        {"neither has it: it stays absent", kABPersonRelatedNamesProperty, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
        {"an empty received list empties nothing", kABPersonRelatedNamesProperty,
         Entries{"spouse:Sam"}, Entries{}, Entries{"spouse:Sam"}, Entries{"spouse:Sam"}},
    };
    for (const auto& c : cases) {
        // False is the missing details only mode and true is the update mode; the same flag picks
        // the expected column below.
        for (const bool preferReceived : {false, true}) {
            SCOPED_TRACE(std::string(c.why) + (preferReceived ? " (update)" : " (missing only)"));
            // Both records are built anew for each mode because the merge changes the existing one
            // in place. Sharing them would let the first mode's result become the second mode's
            // starting point.
            ABRecordRef received = personNamed("Jane", "Appleseed");
            ABRecordRef existing = personNamed("Jane", "Appleseed");
            if (c.received)
                setValue(received, c.property, multiOf(*c.received));
            if (c.existing)
                setValue(existing, c.property, multiOf(*c.existing));
            auto screen = screenFor(received);
            ASSERT_TRUE(screen);
            // Success is expected even when there is nothing to merge, as when neither contact has
            // the property or the received list is empty. A false result is kept for a refused
            // value.
            EXPECT_TRUE(screen->mergeMultiProperty(c.property, received, existing, preferReceived));
            // The comparison is between optionals, so a merge that left an empty list where the
            // property should stay absent would fail here.
            EXPECT_EQ(entriesOf(existing, c.property), preferReceived ? c.update : c.missingOnly);
            EXPECT_EQ(entriesOf(received, c.property), c.received) << "the source is not changed";
        }
    }
}

// Goes through mergeInto, which takes the received contact from the screen, so this also shows
// that the full merge reaches the address property. The home label is in both contacts and work
// only in the received one, which covers a conflict and an addition in one list.
TEST_F(MergeTest, AddressesAreMergedByLabelLikeAnyList) {
    // Dictionary entries: the same label rules, values compared whole.
    auto address = [](const char* city) {
        Value::Dictionary parts;
        parts.emplace(std::string(kABPersonAddressCityKey), Value(city));
        return Value(std::move(parts));
    };
    // Builds the list by hand with the dictionary type, since the entries are dictionaries and not
    // the label:text strings that multiOf is given elsewhere. The lambda returns a value, so it
    // has to use EXPECT and not ASSERT.
    auto list = [](std::initializer_list<std::pair<std::string, Value>> entries) {
        auto multi = ABMultiValueCreateMutable(kABMultiDictionaryPropertyType);
        for (const auto& [label, value] : entries)
            EXPECT_TRUE(ABMultiValueAddValueAndLabel(multi, value, label, nullptr));
        return Value(ABMultiValueRef(multi));
    };
    const std::string home(kABHomeLabel), work(kABWorkLabel);
    for (const bool preferReceived : {false, true}) {
        ABRecordRef received = personNamed("Jane", "Appleseed");
        ABRecordRef existing = personNamed("Jane", "Appleseed");
        setValue(existing, kABPersonAddressProperty, list({{home, address("Leeds")}}));
        setValue(received, kABPersonAddressProperty,
                 list({{home, address("York")}, {work, address("Hull")}}));
        auto screen = screenFor(received);
        ASSERT_TRUE(screen);
        EXPECT_TRUE(screen->mergeInto(existing, preferReceived));
        // Dictionary entries read as label:key=value. Home is Leeds or York depending on the mode,
        // while work:City=Hull arrives in both modes because the existing contact has no work
        // address.
        const Entries expected = preferReceived ? Entries{"home:City=York", "work:City=Hull"}
                                                : Entries{"home:City=Leeds", "work:City=Hull"};
        EXPECT_EQ(entriesOf(existing, kABPersonAddressProperty), expected) << preferReceived;
    }
}

// The merge has one asymmetry to preserve: a received value may fill or replace, but a missing
// received value must not clear an existing one, even in update mode. Engineer with nothing
// received stays Engineer both times.
TEST_F(MergeTest, SingleValuesAreKeptOrReplacedNeverRemoved) {
    using Text = std::optional<std::string>;
    struct Case {
        const char* why;
        Text existing, received, missingOnly, update;
    } cases[] = {
        {"an existing job title stays, or the received one replaces it", "Engineer", "Director",
         "Engineer", "Director"},
        {"a missing job title is filled in", std::nullopt, "Director", "Director", "Director"},
        {"a job title the received contact lacks is never removed", "Engineer", std::nullopt,
         "Engineer", "Engineer"},
        {"neither has one", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        for (const bool preferReceived : {false, true}) {
            SCOPED_TRACE(std::string(c.why) + (preferReceived ? " (update)" : " (missing only)"));
            ABRecordRef received = personNamed("Jane", "Appleseed");
            ABRecordRef existing = personNamed("Jane", "Appleseed");
            if (c.received)
                setValue(received, kABPersonJobTitleProperty, Value(*c.received));
            if (c.existing)
                setValue(existing, kABPersonJobTitleProperty, Value(*c.existing));
            auto screen = screenFor(received);
            ASSERT_TRUE(screen);
            EXPECT_TRUE(screen->mergeInto(existing, preferReceived));
            const Value merged = ABRecordCopyValue(existing, kABPersonJobTitleProperty);
            const Text expected = preferReceived ? c.update : c.missingOnly;
            // A value without text is turned into nullopt, so a title that is still missing after
            // the merge compares equal to an expected nullopt.
            EXPECT_EQ(merged.asText() ? Text(*merged.asText()) : std::nullopt, expected);
        }
    }
}

TEST_F(MergeTest, EveryPropertyOfTheTableIsMerged) {
    // A received contact with a value for every property merged into an empty one gives the
    // received values, whatever the mode: nothing of the table is skipped.
    ABRecordRef received = ABPersonCreate();
    ABRecordRef full = personNamed("Jane", "Appleseed");
    // The properties come from the serializer's own table, so a property added there is covered
    // here without a change, provided its type fits one of the branches below. Text values are
    // made from the property's key, so a merge that mixed up two text properties would show.
    for (const auto& [key, property] : ABPersonSerializer::serializedProperties()) {
        const ABPropertyType type = ABPersonGetTypeOfProperty(property);
        Value value;
        if (type == kABStringPropertyType)
            value = Value(key);
        else if (type == kABIntegerPropertyType)
            value = Value(kABPersonKindOrganization);
        else if (type == kABDateTimePropertyType)
            value = Value(NSDate::fromUnixTime(86400.0 * 1000));
        else if (type == kABMultiDateTimePropertyType) {
            // Date lists need their own branch because their entries must be dates, and a book
            // refuses a list with an entry of the wrong kind.
            auto dates = ABMultiValueCreateMutable(type);
            ASSERT_TRUE(ABMultiValueAddValueAndLabel(dates, Value(NSDate::fromUnixTime(0.0)),
                                                     kABOtherLabel, nullptr));
            value = Value(ABMultiValueRef(dates));
        } else if (type == kABMultiDictionaryPropertyType) {
            auto list = ABMultiValueCreateMutable(type);
            Value::Dictionary entry;
            entry.emplace("City", Value(key));
            ASSERT_TRUE(
                ABMultiValueAddValueAndLabel(list, Value(std::move(entry)), kABWorkLabel, nullptr));
            value = Value(ABMultiValueRef(list));
        } else {
            // Any type not handled above is taken to be a list of texts. A new property type needs
            // its own branch before this one.
            value = multiOf({"work:" + key});
        }
        setValue(received, property, value);
    }
    CFErrorRef error;
    // The picture is not set by the property loop, so it is given separately here and compared
    // separately after the merge.
    ASSERT_TRUE(ABPersonSetImageData(received, pictureBytes(1), &error));
    for (const bool preferReceived : {false, true}) {
        // A new empty target for each mode; otherwise the update pass would start from a contact
        // already filled by the first one.
        ABRecordRef target = ABPersonCreate();
        auto screen = screenFor(received);
        ASSERT_TRUE(screen);
        EXPECT_TRUE(screen->mergeInto(target, preferReceived));
        for (const auto& [key, property] : ABPersonSerializer::serializedProperties()) {
            EXPECT_EQ(ABRecordCopyValue(target, property), ABRecordCopyValue(received, property))
                << key << (preferReceived ? " (update)" : " (missing only)");
        }
        EXPECT_EQ(ABPersonCopyImageData(target), pictureBytes(1));
    }
}

TEST_F(MergeTest, PicturesAreKeptAddedOrReplaced) {
    struct Case {
        const char* why;
        // Numbers passed to pictureBytes to get distinguishable pictures, with nullopt for no
        // picture. With existing 1 and received 2, missing only must leave picture 1 and update
        // must leave picture 2.
        std::optional<uint8_t> existing, received, missingOnly, update;
    } cases[] = {
        {"an existing picture stays, or the received one replaces it", 1, 2, 1, 2},
        {"a missing picture is added", std::nullopt, 2, 2, 2},
        {"a received contact without a picture never removes one", 1, std::nullopt, 1, 1},
        {"neither has one", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        for (const bool preferReceived : {false, true}) {
            SCOPED_TRACE(std::string(c.why) + (preferReceived ? " (update)" : " (missing only)"));
            ABRecordRef received = personNamed("Jane", "Appleseed");
            ABRecordRef existing = personNamed("Jane", "Appleseed");
            CFErrorRef error;
            if (c.received) {
                ASSERT_TRUE(ABPersonSetImageData(received, pictureBytes(*c.received), &error));
            }
            if (c.existing) {
                ASSERT_TRUE(ABPersonSetImageData(existing, pictureBytes(*c.existing), &error));
            }
            auto screen = screenFor(received);
            ASSERT_TRUE(screen);
            // The source comes first and the target second, both passed explicitly, unlike
            // mergeInto, which is given only the target. It must also succeed when the received
            // contact has no picture.
            EXPECT_TRUE(screen->mergeImageFrom(received, existing, preferReceived));
            const auto expected = preferReceived ? c.update : c.missingOnly;
            // The stored bytes are compared, not just the presence of a picture, because in the
            // first case a picture is there in both modes and only its content tells kept from
            // replaced.
            EXPECT_EQ(ABPersonCopyImageData(existing),
                      expected ? std::optional<NSData>(pictureBytes(*expected)) : std::nullopt);
        }
    }
}
