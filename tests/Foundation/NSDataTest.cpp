// The byte buffer: what it takes over without copying, what a writer fills in place, and the
// reuse of large buffers that keeps a process sending picture after picture off fresh pages.
#include "Foundation/NSData.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

NSData written(size_t length, uint8_t fill) {
    return NSData::withBytesWrittenBy(length,
                                      [&](uint8_t* bytes) { std::memset(bytes, fill, length); });
}

}  // namespace

TEST(NSData, TakesAVectorOverWithoutCopyingIt) {
    std::vector<uint8_t> bytes(1000, 7);
    const uint8_t* where = bytes.data();
    const NSData data(std::move(bytes));
    EXPECT_EQ(data.bytes(), where);
    EXPECT_EQ(data.length(), 1000u);
}

TEST(NSData, HoldsWhatItsWriterWrote) {
    for (size_t length : {size_t{0}, size_t{1}, size_t{100}, size_t{200000}}) {
        const NSData data = written(length, 0x5a);
        EXPECT_EQ(data.length(), length);
        EXPECT_EQ(data.empty(), length == 0);
        EXPECT_EQ(data, NSData(std::vector<uint8_t>(length, 0x5a))) << length;
        EXPECT_NE(data, NSData(std::vector<uint8_t>(length + 1, 0x5a))) << length;
    }
}

TEST(NSData, ALargeBufferGivenUpIsUsedForTheNextOfItsSize) {
    const uint8_t* first = nullptr;
    {
        const NSData picture = written(100 * 1024, 1);
        first = picture.bytes();
    }
    const NSData next = written(100 * 1024 - 10, 2);
    EXPECT_EQ(next.bytes(), first);
    EXPECT_EQ(next, NSData(std::vector<uint8_t>(100 * 1024 - 10, 2)));
    // While it is held, another one of the size gets a buffer of its own.
    const NSData other = written(100 * 1024, 3);
    EXPECT_NE(other.bytes(), next.bytes());
    EXPECT_EQ(next, NSData(std::vector<uint8_t>(100 * 1024 - 10, 2)));
}
