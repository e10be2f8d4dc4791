#pragma once
// The platform's untyped object: what property lists and the address book carry. Immutable;
// copying is cheap: arrays, dictionaries, data, long text and multi-values are shared, and text
// of up to 38 bytes (nearly every key and field of a contact) is held in place. Equality is deep.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "Foundation/NSData.h"
#include "Foundation/SharedArray.h"
#include "Foundation/ValueDictionary.h"
#include "Foundation/ValueText.h"

class MultiValue;

// A point in time: seconds since 2001-01-01T00:00:00Z, the property-list epoch.
struct NSDate {
    double timeIntervalSinceReferenceDate = 0;

    static constexpr double kUnixEpochOffset = 978307200.0;  // 1970 -> 2001
    static NSDate fromUnixTime(double seconds) { return {seconds - kUnixEpochOffset}; }
    double unixTime() const { return timeIntervalSinceReferenceDate + kUnixEpochOffset; }
    static NSDate now();
    friend bool operator==(const NSDate&, const NSDate&) = default;
};

class Value {
  public:
    enum class Kind {
        Null,
        Boolean,
        Integer,
        Real,
        Text,
        Date,
        Data,
        Array,
        Dictionary,
        MultiValue
    };
    // Both share their elements between copies and cost one allocation each.
    using Array = SharedArray<Value>;
    using Dictionary = ValueDictionary;

    Value() = default;
    Value(std::nullptr_t) {}
    // Booleans only by name: an implicit bool would swallow pointers and string literals.
    Value(bool) = delete;
    static Value fromBool(bool b);

    template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    Value(I i) : v_(static_cast<int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(const std::string& s) : v_(ValueText(s)) {}
    Value(std::string_view s) : v_(ValueText(s)) {}
    Value(const char* s) : v_(ValueText(s)) {}
    Value(ValueText s) : v_(std::move(s)) {}
    Value(NSDate d) : v_(d) {}
    Value(NSData d) : v_(std::move(d)) {}
    Value(Array a);
    Value(Dictionary d);
    // Keeps a reference to the multi-value; callers that go on changing a mutable one must copy.
    Value(std::shared_ptr<const MultiValue> m);

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool hasValue() const { return !isNull(); }

    // Each accessor answers nothing when the value is of another kind.
    std::optional<bool> asBool() const;
    std::optional<int64_t> asInteger() const;
    std::optional<double> asReal() const;
    // A view into this value: valid as long as the value is, like the pointers below.
    std::optional<std::string_view> asText() const;
    const NSDate* asDate() const;
    const NSData* asData() const;
    const Array* asArray() const;
    const Dictionary* asDictionary() const;
    std::shared_ptr<const MultiValue> asMultiValue() const;

    // Entry of a dictionary value under the key, or null (also when this is not a dictionary).
    // On a named value the answer refers into it, so that pointers taken from it (asText) stay
    // valid as long as the value does; a temporary answers a copy.
    const Value& objectForKey(std::string_view key) const&;
    Value objectForKey(std::string_view key) &&;

    static const char* kindName(Kind kind);

    friend bool operator==(const Value& a, const Value& b);

  private:
    friend class BinaryPropertyListReader;  // builds values in place

    std::variant<std::monostate, bool, int64_t, double, ValueText, NSDate, NSData, Array,
                 Dictionary, std::shared_ptr<const MultiValue>>
        v_;
};

inline bool ValueDictionary::holds(size_t index, std::string_view key) const noexcept {
    return index < entries_.size() && entries_[index].first.view() == key;
}

template <class K, class... Args>
std::pair<ValueDictionary::const_iterator, bool> ValueDictionary::try_emplace(K&& key,
                                                                              Args&&... args) {
    const std::string_view k(key);
    const size_t i = lowerBound(k);
    if (holds(i, k))
        return {begin() + i, false};
    entries_.insertAt(i, std::forward<K>(key), Value(std::forward<Args>(args)...));
    return {begin() + i, true};
}

template <class K, class V>
std::pair<ValueDictionary::const_iterator, bool> ValueDictionary::insert_or_assign(K&& key,
                                                                                   V&& value) {
    const std::string_view k(key);
    const size_t i = lowerBound(k);
    if (holds(i, k)) {
        entries_[i].second = Value(std::forward<V>(value));
        return {begin() + i, false};
    }
    entries_.insertAt(i, std::forward<K>(key), Value(std::forward<V>(value)));
    return {begin() + i, true};
}

// The platform's deep equality.
inline bool CFEqual(const Value& a, const Value& b) {
    return a == b;
}
