#include "Foundation/NSData.h"

#include <cstring>
#include <mutex>

namespace {

// Buffers of at least kSmallest bytes given back by the NSData that held them, kept for the next
// one of about their size: a picture's payload is written and read again and again while a
// contact is sent, and glibc gives such blocks back to the system when they are freed (they sit
// at the top of the heap or are mapped on their own) and faults fresh pages in for the next.
class BufferCache {
  public:
    static constexpr size_t kSmallest = 32 * 1024;
    static constexpr size_t kLargest = 4 * 1024 * 1024;  // at most 16 MiB kept in all
    static constexpr size_t kKept = 4;

    static BufferCache& shared() {
        // Never destroyed: NSData in static storage may give buffers back during exit.
        static BufferCache* const cache = new BufferCache;
        return *cache;
    }

    // A kept buffer for `length` bytes, with its capacity; null when none fits.
    std::unique_ptr<uint8_t[]> take(size_t length, size_t* capacity) {
        std::lock_guard lock(mutex_);
        // The smallest kept one that fits and is not more than twice too large.
        size_t best = kKept;
        for (size_t i = 0; i < count_; ++i) {
            const size_t c = kept_[i].capacity;
            if (c >= length && c <= 2 * length && (best == kKept || c < kept_[best].capacity))
                best = i;
        }
        if (best == kKept)
            return nullptr;
        std::unique_ptr<uint8_t[]> buffer = std::move(kept_[best].bytes);
        *capacity = kept_[best].capacity;
        kept_[best] = std::move(kept_[--count_]);
        return buffer;
    }

    void giveBack(std::unique_ptr<uint8_t[]> buffer, size_t capacity) {
        if (capacity < kSmallest || capacity > kLargest)
            return;
        std::lock_guard lock(mutex_);
        if (count_ == kKept) {
            // Room for the newest: the smallest kept one goes.
            size_t smallest = 0;
            for (size_t i = 1; i < count_; ++i) {
                if (kept_[i].capacity < kept_[smallest].capacity)
                    smallest = i;
            }
            if (kept_[smallest].capacity >= capacity)
                return;
            std::swap(buffer, kept_[smallest].bytes);
            kept_[smallest].capacity = capacity;
            return;  // the smallest is freed with `buffer`, once the lock is let go
        }
        kept_[count_++] = {std::move(buffer), capacity};
    }

  private:
    struct Kept {
        std::unique_ptr<uint8_t[]> bytes;
        size_t capacity = 0;
    };

    std::mutex mutex_;
    Kept kept_[kKept];
    size_t count_ = 0;
};

// The bytes of a vector taken over.
struct VectorBytes : NSDataBytes {
    explicit VectorBytes(std::vector<uint8_t> bytes) : vector(std::move(bytes)) {
        data = vector.data();
        length = vector.size();
    }
    std::vector<uint8_t> vector;
};

// A buffer written in place; a large one goes back to the cache.
struct WrittenBytes : NSDataBytes {
    WrittenBytes(std::unique_ptr<uint8_t[]> bytes, size_t size, size_t capacity)
        : buffer(std::move(bytes)), capacity(capacity) {
        data = buffer.get();
        length = size;
    }
    ~WrittenBytes() {
        if (capacity >= BufferCache::kSmallest)
            BufferCache::shared().giveBack(std::move(buffer), capacity);
    }
    WrittenBytes(const WrittenBytes&) = delete;
    WrittenBytes& operator=(const WrittenBytes&) = delete;
    std::unique_ptr<uint8_t[]> buffer;
    size_t capacity;
};

const std::shared_ptr<const NSDataBytes>& emptyBytes() {
    static const auto empty = std::make_shared<const NSDataBytes>();
    return empty;
}

}  // namespace

NSData::NSData() : bytes_(emptyBytes()) {}

NSData::NSData(std::vector<uint8_t> bytes)
    : bytes_(bytes.empty() ? emptyBytes() : std::make_shared<VectorBytes>(std::move(bytes))) {}

NSData::NSData(const void* bytes, size_t length)
    : NSData(withBytesWrittenBy(length, [&](uint8_t* to) { std::memcpy(to, bytes, length); })) {}

NSData NSData::fromString(std::string_view text) {
    return NSData(text.data(), text.size());
}

NSData NSData::withBytesWrittenBy(size_t length, const std::function<void(uint8_t*)>& fill) {
    if (length == 0)
        return NSData();
    size_t capacity = length;
    std::unique_ptr<uint8_t[]> buffer;
    if (length >= BufferCache::kSmallest)
        buffer = BufferCache::shared().take(length, &capacity);
    if (!buffer)
        buffer.reset(new uint8_t[length]);  // not zeroed: fill writes all of it
    fill(buffer.get());
    return NSData(std::make_shared<WrittenBytes>(std::move(buffer), length, capacity));
}

bool operator==(const NSData& a, const NSData& b) {
    if (a.bytes_ == b.bytes_)
        return true;
    // Empty buffers may have no address, and memcmp must not be given one that is null.
    if (a.length() != b.length())
        return false;
    return a.length() == 0 || std::memcmp(a.bytes(), b.bytes(), a.length()) == 0;
}
