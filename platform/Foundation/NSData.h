#pragma once
// The platform byte buffer. Immutable and shared: copying an NSData copies a reference, never the
// bytes, so a picture travels through records, payloads and views without being duplicated.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class NSData {
public:
    NSData();
    explicit NSData(std::vector<uint8_t> bytes);
    NSData(const void* bytes, size_t length);
    static NSData fromString(std::string_view text);

    const uint8_t* bytes() const { return bytes_->data(); }
    size_t length() const { return bytes_->size(); }
    bool empty() const { return bytes_->empty(); }
    std::span<const uint8_t> span() const { return {bytes_->data(), bytes_->size()}; }
    std::string_view stringView() const {
        return {reinterpret_cast<const char*>(bytes_->data()), bytes_->size()};
    }
    const std::vector<uint8_t>& vector() const { return *bytes_; }

    friend bool operator==(const NSData& a, const NSData& b);

private:
    std::shared_ptr<const std::vector<uint8_t>> bytes_;
};
