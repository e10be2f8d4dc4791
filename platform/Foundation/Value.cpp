#include "Foundation/Value.h"

#include <chrono>

#include "Foundation/MultiValue.h"

NSDate NSDate::now() {
    using namespace std::chrono;
    const double unix = duration<double>(system_clock::now().time_since_epoch()).count();
    return fromUnixTime(unix);
}

Value Value::fromBool(bool b) {
    Value v;
    v.v_ = b;
    return v;
}

Value::Value(Array a) : v_(std::make_shared<const Array>(std::move(a))) {}
Value::Value(Dictionary d) : v_(std::make_shared<const Dictionary>(std::move(d))) {}
Value::Value(std::shared_ptr<const MultiValue> m) {
    if (m)
        v_ = std::move(m);
}

std::optional<bool> Value::asBool() const {
    if (auto p = std::get_if<bool>(&v_))
        return *p;
    return std::nullopt;
}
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
const std::string* Value::asText() const {
    return std::get_if<std::string>(&v_);
}
const NSDate* Value::asDate() const {
    return std::get_if<NSDate>(&v_);
}
const NSData* Value::asData() const {
    return std::get_if<NSData>(&v_);
}
const Value::Array* Value::asArray() const {
    auto p = std::get_if<std::shared_ptr<const Array>>(&v_);
    return p ? p->get() : nullptr;
}
const Value::Dictionary* Value::asDictionary() const {
    auto p = std::get_if<std::shared_ptr<const Dictionary>>(&v_);
    return p ? p->get() : nullptr;
}
std::shared_ptr<const MultiValue> Value::asMultiValue() const {
    auto p = std::get_if<std::shared_ptr<const MultiValue>>(&v_);
    return p ? *p : nullptr;
}

const Value& Value::objectForKey(std::string_view key) const& {
    static const Value kNull;
    const Dictionary* d = asDictionary();
    if (!d)
        return kNull;
    auto it = d->find(key);
    return it == d->end() ? kNull : it->second;
}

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
    if (a.v_.index() != b.v_.index())
        return false;
    switch (a.kind()) {
        case Value::Kind::Null:
            return true;
        case Value::Kind::Array: {
            const auto& x = std::get<std::shared_ptr<const Value::Array>>(a.v_);
            const auto& y = std::get<std::shared_ptr<const Value::Array>>(b.v_);
            return x == y || *x == *y;
        }
        case Value::Kind::Dictionary: {
            const auto& x = std::get<std::shared_ptr<const Value::Dictionary>>(a.v_);
            const auto& y = std::get<std::shared_ptr<const Value::Dictionary>>(b.v_);
            return x == y || *x == *y;
        }
        case Value::Kind::MultiValue: {
            const auto& x = std::get<std::shared_ptr<const MultiValue>>(a.v_);
            const auto& y = std::get<std::shared_ptr<const MultiValue>>(b.v_);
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
