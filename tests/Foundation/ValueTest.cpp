/*
 * Pins down how Value and its containers compare, share storage and look up entries. The tests
 * build values from literals, copy or move them, change or destroy one side, and then check the
 * other through the accessors and operator==. Equality between kinds is strict, so many later
 * checks can compare whole values instead of picking them apart.
 */
#include <gtest/gtest.h>

#include "Foundation/MultiValue.h"
#include "Foundation/Value.h"

TEST(Value, EqualityIsDeepAcrossKinds) {
    Value::Dictionary address{{"City", "Leeds"}, {"Street", "1 Main St"}};
    auto multi = std::make_shared<MultiValue>(0x105);
    multi->add(Value(address), std::string("_$!<Home>!$_"));
    // A separate object filled from a copied dictionary: the two pointers differ, so the pair can
    // be equal only if the entries themselves are compared.
    auto sameMulti = std::make_shared<MultiValue>(0x105);
    sameMulti->add(Value(Value::Dictionary(address)), std::string("_$!<Home>!$_"));

    struct Case {
        Value a, b;
        bool equal;
        const char* why;
    } cases[] = {
        {Value(), Value(nullptr), true, "two nulls"},
        {Value(1), Value(int64_t{1}), true, "integers of any width"},
        {Value(1), Value(1.0), false, "an integer is not a real"},
        {Value::fromBool(true), Value(1), false, "a boolean is not an integer"},
        {Value("a"), Value(std::string("a")), true, "text"},
        {Value(NSData::fromString("ab")), Value(NSData::fromString("ab")), true,
         "bytes, not buffers"},
        {Value(Value::Array{1, "x"}), Value(Value::Array{1, "x"}), true, "arrays element-wise"},
        {Value(Value::Array{1, "x"}), Value(Value::Array{"x", 1}), false, "array order counts"},
        {Value(address), Value(Value::Dictionary(address)), true, "dictionaries by content"},
        {Value(std::shared_ptr<const MultiValue>(multi)),
         Value(std::shared_ptr<const MultiValue>(sameMulti)), true, "multi-values by entries"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.why;
    }
}

TEST(Value, AccessorsAnswerNothingForOtherKinds) {
    Value text("hello");
    EXPECT_EQ(*text.asText(), "hello");
    EXPECT_FALSE(text.asInteger());
    EXPECT_EQ(text.asData(), nullptr);
    // A missing key answers a null Value, so a lookup needs no check for presence first.
    EXPECT_TRUE(Value(Value::Dictionary{{"k", 2}}).objectForKey("missing").isNull());
    EXPECT_EQ(Value(Value::Dictionary{{"k", 2}}).objectForKey("k"), Value(2));
}

// Copies share one block; a change made through one copy must never show through another, or a
// value handed to a worker or stored in a record could change under its holder.
TEST(Value, ChangingACopyLeavesTheOriginalAlone) {
    Value::Array array{1, "two"};
    // Taken before the changes below, so it shows whether growing the array or overwriting an
    // element reaches storage it shares.
    const Value held(array);
    array.push_back(3);
    array[0] = Value("one");
    EXPECT_EQ(held, Value(Value::Array{1, "two"}));
    EXPECT_EQ(array, (Value::Array{"one", "two", 3}));

    Value::Dictionary dict{{"b", 2}, {"a", 1}};
    const Value heldDict(dict);
    dict["a"] = Value("changed");
    dict.erase("b");
    dict.insert_or_assign("c", 3);
    EXPECT_EQ(heldDict, Value(Value::Dictionary{{"a", 1}, {"b", 2}}));
    EXPECT_EQ(dict, (Value::Dictionary{{"a", "changed"}, {"c", 3}}));

    // An array may grow from one of its own elements.
    Value::Array self{"first"};
    // self[0] may refer into the very storage that push_back replaces, so the new element must be
    // copied before the old block goes. Ten rounds on top of the first element give 11.
    for (int i = 0; i < 10; ++i)
        self.push_back(self[0]);
    EXPECT_EQ(self.size(), 11u);
    EXPECT_EQ(self.back(), Value("first"));
}

TEST(Value, DictionariesKeepKeysSortedAndChooseAmongEqualKeys) {
    using D = Value::Dictionary;
    // The second "b" is dropped and the rest sorted, leaving a=2, b=1.
    const D listed{{"b", 1}, {"a", 2}, {"b", 3}};
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed.begin()->first, "a") << "sorted by key bytes";
    EXPECT_EQ(listed.find("b")->second, Value(1)) << "a list keeps the first, as a map fills";

    // Five entries with "b" twice give four keys. Bytes must compare as unsigned: Z is 0x5A, a is
    // 0x61, and 0xC3 comes last, whereas as a signed char it would be negative and come first.
    SharedArray<D::value_type> read{{"b", 1}, {"a", 2}, {"b", 3}, {"\xC3\xA9", 4}, {"Z", 5}};
    const D fromRead = D::fromEntries(read);
    std::string keys;
    for (const auto& [key, value] : fromRead)
        keys += key.str() + ",";
    EXPECT_EQ(keys, "Z,a,b,\xC3\xA9,") << "bytes order: upper case first, UTF-8 last";
    EXPECT_EQ(fromRead.find("b")->second, Value(3)) << "entries read keep the last";
    EXPECT_EQ(fromRead.find("c"), fromRead.end());
    EXPECT_EQ(fromRead.count("a"), 1u);
}

// Text up to 38 bytes is held in place, longer in a shared block: both must read back whole
// and NUL-terminated, and copies of either must outlive the original.
TEST(Value, TextOfEveryLengthAroundTheInlineLimitReadsBack) {
    // 37, 38 and 39 straddle the switch from in-place to shared storage; 0 and 200 try the far
    // ends.
    for (size_t n : {size_t{0}, size_t{1}, size_t{37}, size_t{38}, size_t{39}, size_t{200}}) {
        const std::string text(n, 'x');
        Value copy;
        {
            const Value original(text);
            // The original dies at the end of this block, so the reads below fail if the copy
            // still leans on its storage.
            copy = original;
        }
        ASSERT_TRUE(copy.asText()) << n;
        EXPECT_EQ(*copy.asText(), text) << n;
        // Index n is one past the text, where the terminator must stand.
        EXPECT_EQ(copy.asText()->data()[n], '\0') << n;
        Value moved(std::move(copy));
        EXPECT_EQ(*moved.asText(), text) << n;
    }
}
