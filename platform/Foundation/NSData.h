#pragma once
// The platform byte buffer. Immutable and shared: copying an NSData copies a reference, never the
// bytes, so a picture travels through records, payloads and views without being duplicated.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Where an NSData's bytes are; NSData.cpp's buffers hold them (a vector taken over, or a buffer
// written in place).
struct NSDataBytes {
    const uint8_t* data = nullptr;
    size_t length = 0;
};

class NSData {
  public:
    NSData();
    // Takes the vector's bytes over without copying them.
    explicit NSData(std::vector<uint8_t> bytes);
    NSData(const void* bytes, size_t length);
    static NSData fromString(std::string_view text);
    // `length` bytes that `fill` writes, all of them, before anything else can see them: a writer
    // makes its output in place, with no copy and no zeroing first. Large buffers are taken from
    // and given back to a small cache, so that a process sending picture after picture does not
    // have the system hand it fresh pages each time.
    static NSData withBytesWrittenBy(size_t length, const std::function<void(uint8_t*)>& fill);

    const uint8_t* bytes() const { return bytes_->data; }
    size_t length() const { return bytes_->length; }
    bool empty() const { return bytes_->length == 0; }
    std::span<const uint8_t> span() const { return {bytes_->data, bytes_->length}; }
    std::string_view stringView() const {
        return {reinterpret_cast<const char*>(bytes_->data), bytes_->length};
    }
    // A copy of the bytes.
    std::vector<uint8_t> vector() const { return {bytes(), bytes() + length()}; }

    friend bool operator==(const NSData& a, const NSData& b);

  private:
    explicit NSData(std::shared_ptr<const NSDataBytes> bytes) : bytes_(std::move(bytes)) {}

    std::shared_ptr<const NSDataBytes> bytes_;  // never null
};
