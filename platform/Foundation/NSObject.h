#pragma once
// The platform's root object. Objects are shared: a strong reference is a std::shared_ptr, a link
// back that must not own (delegate, data source, target, superview) is a std::weak_ptr.
#include <memory>
#include <utility>

class NSObject : public std::enable_shared_from_this<NSObject> {
public:
    virtual ~NSObject() = default;
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;

    // A strong reference to this object as its own type. Only valid once the object is owned by a
    // shared_ptr, which is why initialisation is a second phase after construction.
    template <class T>
    std::shared_ptr<T> self() {
        return std::static_pointer_cast<T>(shared_from_this());
    }
    template <class T>
    std::shared_ptr<const T> self() const {
        return std::static_pointer_cast<const T>(shared_from_this());
    }
    template <class T>
    std::weak_ptr<T> weakSelf() {
        return self<T>();
    }

protected:
    NSObject() = default;
};

// First phase of the platform's alloc/init: the object, owned, not yet initialised.
template <class T, class... Args>
std::shared_ptr<T> alloc(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

// Both phases at once: make the object, run the given init step on it, and answer the object or
// nothing when init answers false. make<Screen>([&](Screen& s) { return s.initWithTitle("x"); })
template <class T, class Init>
std::shared_ptr<T> make(Init&& init) {
    auto object = std::make_shared<T>();
    if (!std::forward<Init>(init)(*object)) return nullptr;
    return object;
}
