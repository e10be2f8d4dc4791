#include "AddressBook/ABDefaultStore.h"

#include <mutex>

namespace {

std::mutex gOpenerMutex;
ABDefaultStoreOpener& opener() {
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
