#include <gtest/gtest.h>

#include "Foundation/MultiValue.h"
#include "Foundation/Value.h"

TEST(Value, EqualityIsDeepAcrossKinds) {
    Value::Dictionary address{{"City", "Leeds"}, {"Street", "1 Main St"}};
    auto multi = std::make_shared<MultiValue>(0x105);
    multi->add(Value(address), std::string("_$!<Home>!$_"));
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
    EXPECT_TRUE(Value(Value::Dictionary{{"k", 2}}).objectForKey("missing").isNull());
    EXPECT_EQ(Value(Value::Dictionary{{"k", 2}}).objectForKey("k"), Value(2));
}
