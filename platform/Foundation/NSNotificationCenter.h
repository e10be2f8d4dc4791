#pragma once
// Notifications: a name, the object that posted it and a dictionary of extra values. Observers are
// not owned: one that has gone is forgotten. Posting delivers at once, on the posting thread, to
// each observer registered for the name (or for every name) and for the object (or for any
// object), in the order they registered. Thread-safe; an observer may register or remove
// observers while it is being notified.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSObject.h"

// Extra values of a notification by key; read them with NSNotification::userInfoValue<T>(key).
using NSUserInfo = std::map<std::string, std::any, std::less<>>;

class NSNotification : public NSObject {
  public:
    NSNotification(std::string name, std::shared_ptr<NSObject> object, NSUserInfo userInfo)
        : name_(std::move(name)), object_(std::move(object)), userInfo_(std::move(userInfo)) {}

    const std::string& name() const { return name_; }
    const std::shared_ptr<NSObject>& object() const { return object_; }
    const NSUserInfo& userInfo() const { return userInfo_; }
    // The entry under the key if it is a T; nothing otherwise.
    template <class T>
    const T* userInfoValue(std::string_view key) const {
        auto it = userInfo_.find(key);
        return it == userInfo_.end() ? nullptr : std::any_cast<T>(&it->second);
    }

  private:
    std::string name_;
    std::shared_ptr<NSObject> object_;
    NSUserInfo userInfo_;
};
using NSNotificationRef = std::shared_ptr<NSNotification>;

class NSNotificationCenter : public NSObject {
  public:
    static std::shared_ptr<NSNotificationCenter> defaultCenter();

    using Handler = std::function<void(const NSNotificationRef&)>;

    // addObserver:selector:name:object: with a member function taking the notification. No name:
    // every name; no object: any sender.
    template <class T, class U>
    void addObserver(const std::shared_ptr<T>& observer,
                     void (U::*selector)(const NSNotificationRef&),
                     std::optional<std::string_view> name, const NSObject* object) {
        std::weak_ptr<T> weak = observer;
        addObserverEntry(
            static_cast<const NSObject*>(observer.get()), std::weak_ptr<const void>(observer),
            [weak, selector](const NSNotificationRef& n) {
                if (auto strong = weak.lock())
                    ((*strong).*selector)(n);
            },
            name, object);
    }
    // The same with a closure called for the observer while it lives.
    void addObserver(const std::shared_ptr<NSObject>& observer, Handler handler,
                     std::optional<std::string_view> name, const NSObject* object);

    // removeObserver:name:object: every registration of the observer for the name (no name: all
    // names) and the object (no object: any object).
    void removeObserver(const NSObject* observer,
                        std::optional<std::string_view> name = std::nullopt,
                        const NSObject* object = nullptr);

    void postNotification(const NSNotificationRef& notification);
    void postNotificationName(std::string_view name, std::shared_ptr<NSObject> object,
                              NSUserInfo userInfo = {});

    // Registrations whose observer still lives (tests).
    size_t observerCount() const;

  private:
    struct Entry {
        const NSObject* observer;
        std::weak_ptr<const void> alive;
        Handler handler;
        std::optional<std::string> name;
        const NSObject* object;
    };
    void addObserverEntry(const NSObject* observer, std::weak_ptr<const void> alive,
                          Handler handler, std::optional<std::string_view> name,
                          const NSObject* object);

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};
