#pragma once
// The entries of a dictionary value: text keys and values, kept sorted by key bytes in one
// copy-on-write array, so that anything written from a dictionary comes out in one fixed order,
// a lookup is a binary search, and building or copying one costs a single allocation.
//
// The calls are those of a sorted map. Entries are reached as const: a change goes through the
// dictionary (operator[], insert_or_assign, erase), which keeps the keys in order.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "Foundation/SharedArray.h"
#include "Foundation/ValueText.h"

class Value;

class ValueDictionary {
  public:
    using key_type = ValueText;
    using mapped_type = Value;
    using value_type = std::pair<ValueText, Value>;
    using size_type = size_t;
    using const_iterator = const value_type*;
    using iterator = const_iterator;

    ValueDictionary() noexcept = default;
    // As a sorted map fills from a list: of entries with equal keys, the first is kept.
    ValueDictionary(std::initializer_list<value_type> entries);
    // Entries in any order; of entries with equal keys the last is kept, as readers of property
    // lists do with a repeated key.
    static ValueDictionary fromEntries(SharedArray<value_type> entries);
    // Entries whose keys are strictly ascending already, as a reader that compared them while
    // building found: taken as they are.
    static ValueDictionary fromSortedEntries(SharedArray<value_type> entries);

    size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    // end() when the key is absent.
    const_iterator find(std::string_view key) const noexcept;
    size_t count(std::string_view key) const noexcept { return find(key) == end() ? 0 : 1; }
    bool contains(std::string_view key) const noexcept { return find(key) != end(); }

    // Adds the entry unless the key is present; answers where the key's entry is and whether it
    // was added.
    template <class K, class... Args>
    std::pair<const_iterator, bool> try_emplace(K&& key, Args&&... args);
    template <class K, class V>
    std::pair<const_iterator, bool> emplace(K&& key, V&& value) {
        return try_emplace(std::forward<K>(key), std::forward<V>(value));
    }
    std::pair<const_iterator, bool> insert(value_type entry);
    template <class K, class V>
    std::pair<const_iterator, bool> insert_or_assign(K&& key, V&& value);
    // The value under the key, added as null when absent.
    Value& operator[](std::string_view key);
    size_t erase(std::string_view key);

    void reserve(size_t n) { entries_.reserve(n); }
    void clear() noexcept { entries_.clear(); }

    friend bool operator==(const ValueDictionary& a, const ValueDictionary& b);

  private:
    // Index of the first entry whose key is not below key.
    size_t lowerBound(std::string_view key) const noexcept;
    bool holds(size_t index, std::string_view key) const noexcept;

    SharedArray<value_type> entries_;
};

// The templates need Value whole; Value.h includes this header and then defines them.
