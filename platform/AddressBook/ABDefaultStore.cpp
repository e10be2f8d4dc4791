/*
 * Keeps one process-wide opener for the default store behind a mutex, and gathers bursts of
 * outside changes into single notifications on the main run loop.
 */
#include "AddressBook/ABDefaultStore.h"

#include <atomic>
#include <mutex>

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"

namespace {

std::mutex gOpenerMutex;
ABDefaultStoreOpener& opener() {
    // Never deleted, so it outlives static destruction at exit; callers hold gOpenerMutex while
    // using the reference.
    static auto* stored = new ABDefaultStoreOpener;
    return *stored;
}

}  // namespace

void ABAddressBookSetDefaultStoreOpener(ABDefaultStoreOpener newOpener) {
    std::lock_guard lock(gOpenerMutex);
    opener() = std::move(newOpener);
}

ABDefaultStoreOpener ABAddressBookDefaultStoreOpener() {
    std::lock_guard lock(gOpenerMutex);
    return opener();
}

void ABAddressBookPostExternalChange() {
    static std::atomic<bool> pending{false};
    if (pending.exchange(true))
        return;  // one is on its way and covers this change too
    NSRunLoop::mainRunLoop().post([] {
        // Cleared before the observers run, so a change reported during their work queues another
        // notification.
        pending = false;
        NSNotificationCenter::defaultCenter()->postNotificationName(
            kABAddressBookExternalChangeNotification, nullptr);
    });
}
