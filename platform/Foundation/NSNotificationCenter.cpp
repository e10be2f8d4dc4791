/*
 * Keeps a list of registrations and delivers notifications to those that match. Each entry holds a
 * weak reference that tells whether its observer still lives, and bare addresses that are only
 * compared. A post picks its targets under the mutex, then calls them without it. Entries of
 * observers that have gone stay in the list until the next post.
 */
#include "Foundation/NSNotificationCenter.h"

#include <algorithm>

std::shared_ptr<NSNotificationCenter> NSNotificationCenter::defaultCenter() {
    static auto center = std::make_shared<NSNotificationCenter>();
    return center;
}

void NSNotificationCenter::addObserverEntry(const NSObject* observer,
                                            std::weak_ptr<const void> alive, Handler handler,
                                            std::optional<std::string_view> name,
                                            const NSObject* object) {
    if (!observer || !handler)
        return;
    std::lock_guard lock(mutex_);
    // The name is copied, since the caller's view may not outlast the call. Nothing looks for
    // duplicates: an observer registered twice for a name is called twice.
    entries_.push_back({observer, std::move(alive), std::move(handler),
                        name ? std::optional<std::string>(std::string(*name)) : std::nullopt,
                        object});
}

void NSNotificationCenter::addObserver(const std::shared_ptr<NSObject>& observer, Handler handler,
                                       std::optional<std::string_view> name,
                                       const NSObject* object) {
    // The handler is stored in the entry, so one that captures a strong reference to its observer
    // would keep that observer alive until it is removed.
    addObserverEntry(observer.get(), std::weak_ptr<const void>(observer), std::move(handler), name,
                     object);
}

void NSNotificationCenter::removeObserver(const NSObject* observer,
                                          std::optional<std::string_view> name,
                                          const NSObject* object) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) {
        if (e.observer != observer)
            return false;
        // A given name matches only entries registered under that name; an entry registered for
        // every name stays.
        if (name && e.name != *name)
            return false;
        if (object && e.object != object)
            return false;
        return true;
    });
}

void NSNotificationCenter::postNotification(const NSNotificationRef& notification) {
    if (!notification)
        return;
    // Handlers run outside the lock, on a snapshot, so that they may register and remove.
    std::vector<std::pair<std::shared_ptr<const void>, Handler>> targets;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [](const Entry& e) { return e.alive.expired(); });
        for (const Entry& e : entries_) {
            if (e.name && *e.name != notification->name())
                continue;
            if (e.object && e.object != notification->object().get())
                continue;
            // The strong reference keeps the observer alive until its handler has run. The lock
            // can still fail here, as an observer may go after the purge above.
            if (auto strong = e.alive.lock())
                targets.emplace_back(std::move(strong), e.handler);
        }
    }
    // The snapshot is fixed: an observer removed by an earlier handler is still called this time,
    // and one added meanwhile first hears the next post.
    for (auto& [keep, handler] : targets)
        handler(notification);
}

void NSNotificationCenter::postNotificationName(std::string_view name,
                                                std::shared_ptr<NSObject> object,
                                                NSUserInfo userInfo) {
    postNotification(std::make_shared<NSNotification>(std::string(name), std::move(object),
                                                      std::move(userInfo)));
}

size_t NSNotificationCenter::observerCount() const {
    std::lock_guard lock(mutex_);
    // Expired entries are skipped, because they may still be waiting for a post to purge them.
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                             [](const Entry& e) { return !e.alive.expired(); }));
}
