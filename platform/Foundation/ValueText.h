#pragma once
// Immutable UTF-8 text as values hold it: up to kInline bytes in place, longer text in one shared
// block that copies only reference. Nearly every key and text of a contact fits in place, so
// building, copying and dropping them allocates nothing; a long note is shared, never copied.
// Always followed by a NUL, for calls that want a C string.
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

class ValueText {
  public:
    static constexpr size_t kInline = 38;

    ValueText() noexcept { setInlineSize(0); }
    ValueText(std::string_view text) { assign(text.data(), text.size()); }
    ValueText(const std::string& text) { assign(text.data(), text.size()); }
    ValueText(const char* text) { assign(text, std::strlen(text)); }
    ValueText(const ValueText& other) noexcept {
        std::memcpy(this, &other, sizeof *this);
        if (isShared())
            block()->refs.fetch_add(1, std::memory_order_relaxed);
    }
    ValueText(ValueText&& other) noexcept {
        std::memcpy(this, &other, sizeof *this);
        other.setInlineSize(0);
    }
    ValueText& operator=(const ValueText& other) noexcept {
        ValueText copy(other);
        swap(copy);
        return *this;
    }
    ValueText& operator=(ValueText&& other) noexcept {
        ValueText moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~ValueText() { release(); }

    void swap(ValueText& other) noexcept {
        alignas(ValueText) unsigned char t[sizeof(ValueText)];
        std::memcpy(t, this, sizeof t);
        std::memcpy(static_cast<void*>(this), &other, sizeof t);
        std::memcpy(static_cast<void*>(&other), t, sizeof t);
    }

    // Drops the text held and makes room for size bytes (and the NUL after them), which the
    // caller writes through the answer.
    char* assignUninitialized(size_t size) {
        release();
        setInlineSize(0);  // empty, not a dangling block, should the allocation below fail
        return prepare(size);
    }

    const char* data() const noexcept { return isShared() ? bytesOf(block()) : inline_; }
    const char* c_str() const noexcept { return data(); }
    size_t size() const noexcept {
        return isShared() ? sharedSize() : static_cast<unsigned char>(inline_[kTag]);
    }
    bool empty() const noexcept { return size() == 0; }
    std::string_view view() const noexcept { return {data(), size()}; }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }

    friend bool operator==(const ValueText& a, const ValueText& b) noexcept {
        return a.view() == b.view();
    }
    friend bool operator==(const ValueText& a, std::string_view b) noexcept {
        return a.view() == b;
    }
    friend bool operator==(const ValueText& a, const char* b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const ValueText& a, const ValueText& b) noexcept {
        return compareBytes(a.view(), b.view()) <=> 0;
    }
    friend std::strong_ordering operator<=>(const ValueText& a, std::string_view b) noexcept {
        return compareBytes(a.view(), b) <=> 0;
    }
    // Byte order, as memcmp: below, at or above zero. Keys are short, so eight bytes at a time in
    // line beats a call.
    static int compareBytes(std::string_view a, std::string_view b) noexcept {
        const size_t n = a.size() < b.size() ? a.size() : b.size();
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t x, y;
            std::memcpy(&x, a.data() + i, 8);
            std::memcpy(&y, b.data() + i, 8);
            if (x != y)
                return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
        }
        for (; i < n; ++i) {
            if (a[i] != b[i])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
        }
        return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    }
    friend std::ostream& operator<<(std::ostream& out, const ValueText& text) {
        return out << text.view();
    }

  private:
    // The text and its NUL follow the reference count.
    struct Block {
        std::atomic<uint32_t> refs;
    };
    static char* bytesOf(Block* b) noexcept { return reinterpret_cast<char*>(b + 1); }
    // The last byte tells the form: the size of inline text, or kSharedTag.
    static constexpr size_t kTag = kInline + 1;
    static constexpr char kSharedTag = static_cast<char>(0xFF);

    bool isShared() const noexcept { return inline_[kTag] == kSharedTag; }
    // Shared text keeps the block's address and the size in the first sixteen bytes.
    Block* block() const noexcept {
        Block* b;
        std::memcpy(&b, inline_, sizeof b);
        return b;
    }
    size_t sharedSize() const noexcept {
        size_t n;
        std::memcpy(&n, inline_ + sizeof(Block*), sizeof n);
        return n;
    }
    void setInlineSize(size_t size) noexcept {
        inline_[size] = '\0';
        inline_[kTag] = static_cast<char>(size);
    }
    // Room for size bytes and the NUL: in place or in a new block.
    char* prepare(size_t size);
    void assign(const char* bytes, size_t size) {
        char* to = prepare(size);
        if (size)
            std::memcpy(to, bytes, size);
    }
    void release() noexcept;

    alignas(8) char inline_[kInline + 2];
};

static_assert(sizeof(ValueText) == 40);
