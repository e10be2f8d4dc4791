#pragma once
// A copy-on-write array held in one allocation: a small header (references, size, capacity) and
// then the elements. Copying shares the block; the first change made through a copy while the
// block is shared copies it. Values keep their arrays and dictionaries in these, so that a
// container costs one allocation however many elements it has, and copying a value never copies
// its elements.
//
// Changes need the array to be reached from one thread at a time, as for any container; sharing a
// block between threads is safe, since a shared block is never changed.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

template <class T>
class SharedArray {
  public:
    using value_type = T;
    using size_type = size_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = T*;
    using const_iterator = const T*;

    SharedArray() noexcept = default;
    SharedArray(std::initializer_list<T> items) {
        append(items.begin(), items.end(), items.size());
    }
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    SharedArray(It first, It last) {
        append(first, last, static_cast<size_t>(std::distance(first, last)));
    }
    SharedArray(const SharedArray& other) noexcept : block_(other.block_) {
        if (block_)
            block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    SharedArray(SharedArray&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    SharedArray& operator=(const SharedArray& other) noexcept {
        SharedArray(other).swap(*this);
        return *this;
    }
    SharedArray& operator=(SharedArray&& other) noexcept {
        SharedArray(std::move(other)).swap(*this);
        return *this;
    }
    ~SharedArray() { release(block_); }

    void swap(SharedArray& other) noexcept { std::swap(block_, other.block_); }

    size_t size() const noexcept { return block_ ? block_->size : 0; }
    bool empty() const noexcept { return size() == 0; }
    size_t capacity() const noexcept { return block_ ? block_->capacity : 0; }

    const T* data() const noexcept { return block_ ? items(block_) : nullptr; }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return block_ ? items(block_) + block_->size : nullptr; }
    const T* cbegin() const noexcept { return begin(); }
    const T* cend() const noexcept { return end(); }
    const T& operator[](size_t i) const noexcept { return items(block_)[i]; }
    const T& front() const noexcept { return items(block_)[0]; }
    const T& back() const noexcept { return items(block_)[block_->size - 1]; }

    // Changing access: makes the block this array's own first.
    T* data() {
        unshare();
        return block_ ? items(block_) : nullptr;
    }
    T* begin() { return data(); }
    T* end() {
        T* first = data();
        return first ? first + block_->size : nullptr;
    }
    T& operator[](size_t i) { return data()[i]; }
    T& front() { return data()[0]; }
    T& back() { return data()[block_->size - 1]; }

    void reserve(size_t n) {
        if (n > capacity() || shared())
            reallocate(n > size() ? n : size());
    }
    void push_back(const T& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (block_ && block_->size < block_->capacity && !shared()) {
            T* slot = new (items(block_) + block_->size) T(std::forward<Args>(args)...);
            ++block_->size;
            return *slot;
        }
        return insertAt(size(), std::forward<Args>(args)...);
    }
    // Constructs an element at index (at most size()), moving the later ones up.
    template <class... Args>
    T& insertAt(size_t index, Args&&... args) {
        const size_t n = size();
        if (index == n && n < capacity() && !shared()) {
            // Room at the end of a block of our own: made in place, nothing moves.
            T* slot = new (items(block_) + n) T(std::forward<Args>(args)...);
            ++block_->size;
            return *slot;
        }
        // Made first: the arguments may refer to an element of this very array.
        T item(std::forward<Args>(args)...);
        if (n == capacity() || shared())
            reallocate(n == capacity() ? grown(n + 1) : capacity());
        T* first = items(block_);
        if (index == n) {
            new (first + n) T(std::move(item));
        } else {
            new (first + n) T(std::move(first[n - 1]));
            for (size_t i = n - 1; i > index; --i)
                first[i] = std::move(first[i - 1]);
            first[index] = std::move(item);
        }
        ++block_->size;
        return first[index];
    }
    void eraseAt(size_t index) {
        T* first = data();
        const size_t n = block_->size;
        for (size_t i = index; i + 1 < n; ++i)
            first[i] = std::move(first[i + 1]);
        first[n - 1].~T();
        --block_->size;
    }
    void pop_back() { eraseAt(size() - 1); }
    void clear() noexcept { SharedArray().swap(*this); }

    friend bool operator==(const SharedArray& a, const SharedArray& b) {
        if (a.block_ == b.block_)
            return true;
        const size_t n = a.size();
        if (n != b.size())
            return false;
        for (size_t i = 0; i < n; ++i) {
            if (!(a[i] == b[i]))
                return false;
        }
        return true;
    }

  private:
    struct Header {
        std::atomic<uint32_t> refs;
        uint32_t size;
        size_t capacity;
    };

    static constexpr size_t itemsOffset() {
        return (sizeof(Header) + alignof(T) - 1) / alignof(T) * alignof(T);
    }
    static T* items(Header* block) noexcept {
        return std::launder(reinterpret_cast<T*>(reinterpret_cast<char*>(block) + itemsOffset()));
    }
    static size_t grown(size_t needed) { return needed < 4 ? 4 : needed + needed / 2; }

    bool shared() const noexcept {
        return block_ && block_->refs.load(std::memory_order_acquire) != 1;
    }
    void unshare() {
        if (shared())
            reallocate(block_->capacity);
    }

    static Header* allocate(size_t capacity) {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        void* memory = ::operator new(itemsOffset() + capacity * sizeof(T));
        auto* block = new (memory) Header;
        block->refs.store(1, std::memory_order_relaxed);
        block->size = 0;
        block->capacity = capacity;
        return block;
    }
    static void release(Header* block) noexcept {
        if (!block || block->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        T* first = items(block);
        for (size_t i = 0; i < block->size; ++i)
            first[i].~T();
        block->~Header();
        ::operator delete(block);
    }

    // A block of its own with room for capacity elements (at least size()), holding the current
    // elements: moved when this array was their only holder, copied when they are shared.
    void reallocate(size_t capacity) {
        Header* fresh = allocate(capacity);
        if (block_) {
            T* from = items(block_);
            T* to = items(fresh);
            const bool own = !shared();
            try {
                for (size_t i = 0; i < block_->size; ++i, ++fresh->size) {
                    if (own)
                        new (to + i) T(std::move(from[i]));
                    else
                        new (to + i) T(from[i]);
                }
            } catch (...) {
                release(fresh);
                throw;
            }
        }
        release(block_);
        block_ = fresh;
    }

    template <class It>
    void append(It first, It last, size_t count) {
        if (count == 0)
            return;
        reserve(size() + count);
        T* to = items(block_);
        for (; first != last; ++first, ++block_->size)
            new (to + block_->size) T(*first);
    }

    Header* block_ = nullptr;
};
