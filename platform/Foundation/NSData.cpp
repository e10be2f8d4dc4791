/*
 * The constructors here each leave a non-null pointer to a vector, which the accessors dereference
 * without a check; copies then share that vector.
 */
#include "Foundation/NSData.h"

#include <cstring>

namespace {
// One empty vector serves all default-made values, so two of them compare equal by pointer alone,
// without a look at length or bytes.
const std::shared_ptr<const std::vector<uint8_t>>& emptyBytes() {
    static const auto empty = std::make_shared<const std::vector<uint8_t>>();
    return empty;
}
}  // namespace

NSData::NSData() : bytes_(emptyBytes()) {}

NSData::NSData(std::vector<uint8_t> bytes)
    : bytes_(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))) {}

NSData::NSData(const void* bytes, size_t length)
    : NSData(std::vector<uint8_t>(static_cast<const uint8_t*>(bytes),
                                  static_cast<const uint8_t*>(bytes) + length)) {}

NSData NSData::fromString(std::string_view text) { return NSData(text.data(), text.size()); }

bool operator==(const NSData& a, const NSData& b) {
    if (a.bytes_ == b.bytes_) return true;
    // Empty buffers may have no address, and memcmp must not be given one that is null.
    if (a.length() != b.length())
        return false;
    return a.length() == 0 || std::memcmp(a.bytes(), b.bytes(), a.length()) == 0;
}
