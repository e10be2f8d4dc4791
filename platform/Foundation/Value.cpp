/*
 * Implements a tagged value over a variant, and the containers it can hold. Accessors test the
 * variant's alternative and convert nothing, and equality recurses through arrays, dictionaries
 * and multi-values. The dictionary is one array of entries kept in strictly increasing key order:
 * lookups, insertions and removals all start from the same binary search, so whatever builds the
 * array must leave it sorted and without repeated keys.
 */
#include "Foundation/Value.h"

#include <algorithm>
#include <cassert>
#include <chrono>

#include "Foundation/MultiValue.h"

NSDate NSDate::now() {
    using namespace std::chrono;
    const double unix = duration<double>(system_clock::now().time_since_epoch()).count();
    return fromUnixTime(unix);
}

// Assigns the variant directly, since the constructor taking a bool is deleted.
Value Value::fromBool(bool b) {
    Value v;
    v.v_ = b;
    return v;
}

Value::Value(Array a) : v_(std::move(a)) {}
Value::Value(Dictionary d) : v_(std::move(d)) {}
// A null pointer leaves the value of kind Null, so equality has no empty multi-value to
// dereference.
Value::Value(std::shared_ptr<const MultiValue> m) {
    if (m)
        v_ = std::move(m);
}

std::optional<bool> Value::asBool() const {
    if (auto p = std::get_if<bool>(&v_))
        return *p;
    return std::nullopt;
}
// The stored alternative must match exactly: a real 3.0 answers nothing here, and so does a
// boolean.
std::optional<int64_t> Value::asInteger() const {
    if (auto p = std::get_if<int64_t>(&v_))
        return *p;
    return std::nullopt;
}
std::optional<double> Value::asReal() const {
    if (auto p = std::get_if<double>(&v_))
        return *p;
    return std::nullopt;
}
std::optional<std::string_view> Value::asText() const {
    if (auto p = std::get_if<ValueText>(&v_))
        return p->view();
    return std::nullopt;
}
const NSDate* Value::asDate() const {
    return std::get_if<NSDate>(&v_);
}
const NSData* Value::asData() const {
    return std::get_if<NSData>(&v_);
}
const Value::Array* Value::asArray() const {
    return std::get_if<Array>(&v_);
}
const Value::Dictionary* Value::asDictionary() const {
    return std::get_if<Dictionary>(&v_);
}
std::shared_ptr<const MultiValue> Value::asMultiValue() const {
    auto p = std::get_if<std::shared_ptr<const MultiValue>>(&v_);
    return p ? *p : nullptr;
}

const Value& Value::objectForKey(std::string_view key) const& {
    // Static so that the reference returned for a miss outlives the call. A key stored with a null
    // value looks the same as a missing one.
    static const Value kNull;
    const Dictionary* d = asDictionary();
    if (!d)
        return kNull;
    auto it = d->find(key);
    return it == d->end() ? kNull : it->second;
}

// Answers by value: the entry is copied out before the temporary that owns it goes away.
Value Value::objectForKey(std::string_view key) && {
    return static_cast<const Value&>(*this).objectForKey(key);
}

const char* Value::kindName(Kind kind) {
    switch (kind) {
        case Kind::Null:
            return "null";
        case Kind::Boolean:
            return "boolean";
        case Kind::Integer:
            return "integer";
        case Kind::Real:
            return "real number";
        case Kind::Text:
            return "text";
        case Kind::Date:
            return "date";
        case Kind::Data:
            return "data";
        case Kind::Array:
            return "array";
        case Kind::Dictionary:
            return "dictionary";
        case Kind::MultiValue:
            return "multi-value";
    }
    return "unknown";
}

bool operator==(const Value& a, const Value& b) {
    // Kinds are not converted, so integer 1 and real 1.0 differ.
    if (a.v_.index() != b.v_.index())
        return false;
    switch (a.kind()) {
        case Value::Kind::Null:
            return true;
        case Value::Kind::MultiValue: {
            const auto& x = std::get<std::shared_ptr<const MultiValue>>(a.v_);
            const auto& y = std::get<std::shared_ptr<const MultiValue>>(b.v_);
            // The pointer test spares the deep comparison when both sides share one object.
            return x == y || *x == *y;
        }
        default:
            return a.v_ == b.v_;
    }
}

int32_t MultiValue::add(Value value, std::optional<std::string> label) {
    const int32_t id = nextIdentifier_++;
    entries_.push_back({std::move(label), std::move(value), id});
    return id;
}

// Order and labels count, identifiers do not.
bool operator==(const MultiValue& a, const MultiValue& b) {
    if (a.entries_.size() != b.entries_.size())
        return false;
    for (size_t i = 0; i < a.entries_.size(); ++i) {
        if (a.entries_[i].label != b.entries_[i].label)
            return false;
        if (!(a.entries_[i].value == b.entries_[i].value))
            return false;
    }
    return true;
}

ValueDictionary::ValueDictionary(std::initializer_list<value_type> entries) {
    entries_.reserve(entries.size());
    // The first of repeated keys wins here, as try_emplace leaves an existing entry alone;
    // fromEntries keeps the last.
    for (const value_type& entry : entries)
        try_emplace(entry.first, entry.second);
}

ValueDictionary ValueDictionary::fromEntries(SharedArray<value_type> entries) {
    ValueDictionary dict;
    const size_t n = entries.size();
    size_t i = 1;
    // Stops at the first pair not strictly increasing; input already in order reaches n and skips
    // the sort.
    while (i < n && entries[i - 1].first < entries[i].first)
        ++i;
    if (i < n) {
        // Out of order or repeated: sort, equal keys staying in their first order, and keep the
        // last of each run.
        value_type* first = entries.begin();
        std::stable_sort(first, first + n, [](const value_type& a, const value_type& b) {
            return a.first < b.first;
        });
        size_t kept = 0;
        for (size_t j = 0; j < n; ++j) {
            // Keys b, a, b with values 1, 2, 3 sort to a2, b1, b3; b1 is skipped, b3 moves to slot
            // 1, and one leftover is popped.
            if (j + 1 < n && first[j].first == first[j + 1].first)
                continue;
            if (kept != j)
                first[kept] = std::move(first[j]);
            ++kept;
        }
        while (entries.size() > kept)
            entries.pop_back();
    }
    dict.entries_ = std::move(entries);
    return dict;
}

ValueDictionary ValueDictionary::fromSortedEntries(SharedArray<value_type> entries) {
    // Comparing with <= makes equal neighbours fail too, so this checks for repeats as well as
    // order.
    assert(std::is_sorted(
        entries.begin(), entries.end(),
        [](const value_type& a, const value_type& b) { return a.first <= b.first; }));
    ValueDictionary dict;
    dict.entries_ = std::move(entries);
    return dict;
}

ValueDictionary::const_iterator ValueDictionary::find(std::string_view key) const noexcept {
    const size_t i = lowerBound(key);
    return holds(i, key) ? begin() + i : end();
}

std::pair<ValueDictionary::const_iterator, bool> ValueDictionary::insert(value_type entry) {
    return try_emplace(std::move(entry.first), std::move(entry.second));
}

// A missing key is inserted with a null value, even if the caller only reads. The reference holds
// until the dictionary next changes.
Value& ValueDictionary::operator[](std::string_view key) {
    const size_t i = lowerBound(key);
    if (!holds(i, key))
        entries_.insertAt(i, ValueText(key), Value());
    return entries_[i].second;
}

size_t ValueDictionary::erase(std::string_view key) {
    const size_t i = lowerBound(key);
    if (!holds(i, key))
        return 0;
    entries_.eraseAt(i);
    return 1;
}

// Entries before low are less than the key, those from high on are not. For d among a, c, e: c
// moves low to 2, e moves high to 2, and the answer 2 is where d belongs. It can equal the size,
// which holds() checks.
size_t ValueDictionary::lowerBound(std::string_view key) const noexcept {
    size_t low = 0, high = entries_.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (ValueText::compareBytes(entries_[mid].first.view(), key) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

bool operator==(const ValueDictionary& a, const ValueDictionary& b) {
    // Sorted order makes a position-by-position comparison enough, whatever order the keys were
    // inserted in.
    return a.entries_ == b.entries_;
}
