/*
 * Counts open connections per client in a map keyed by the raw address bytes, so one client has
 * one entry whatever its port. admit() only compares the count with the limit; started() raises it
 * and closed() lowers it, under the same mutex. Socket addresses and numeric text end in the same
 * key function, which is how a proxy named in text matches its connections. init() writes the
 * limit and the trusted list without the lock, so it has to finish before other threads call in.
 */
#include "vcard-service/ConnectionLimiter.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace vcardservice {

std::optional<std::string> connectionAddressKey(const sockaddr* address, socklen_t length) {
    if (!address)
        return std::nullopt;
    // The length is checked before the cast, so a short address is never read past its end.
    if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        const auto* in4 = reinterpret_cast<const sockaddr_in*>(address);
        return std::string(reinterpret_cast<const char*>(&in4->sin_addr), 4);
    }
    if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        const auto* bytes = reinterpret_cast<const char*>(&in6->sin6_addr);
        // One client reaching a dual-stack socket over IPv4 is the same client as over IPv4.
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr))
            return std::string(bytes + 12, 4);
        return std::string(bytes, 16);
    }
    return std::nullopt;
}

std::optional<std::string> connectionAddressKey(std::string_view numeric) {
    // inet_pton() needs a terminated string, which a string_view does not promise.
    const std::string text(numeric);
    sockaddr_in in4{};
    in4.sin_family = AF_INET;
    if (inet_pton(AF_INET, text.c_str(), &in4.sin_addr) == 1)
        return connectionAddressKey(reinterpret_cast<const sockaddr*>(&in4), sizeof in4);
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    if (inet_pton(AF_INET6, text.c_str(), &in6.sin6_addr) == 1)
        return connectionAddressKey(reinterpret_cast<const sockaddr*>(&in6), sizeof in6);
    return std::nullopt;
}

void ConnectionLimiter::init(unsigned perAddress, std::vector<std::string> trusted) {
    perAddress_ = std::max(perAddress, 1u);
    trusted_ = std::move(trusted);
}

bool ConnectionLimiter::trusted(const std::string& key) const {
    return std::find(trusted_.begin(), trusted_.end(), key) != trusted_.end();
}

bool ConnectionLimiter::admit(const sockaddr* address, socklen_t length) const {
    const auto key = connectionAddressKey(address, length);
    if (!key)
        return false;  // the service listens on IPv4 or IPv6 only
    if (trusted(*key))
        return true;
    std::lock_guard lock(mutex_);
    const auto it = open_.find(*key);
    // With a limit of 2, counts 0 and 1 pass and 2 is refused. Nothing is reserved here: the count
    // rises in started().
    return it == open_.end() || it->second < perAddress_;
}

bool ConnectionLimiter::started(const sockaddr* address, socklen_t length) {
    const auto key = connectionAddressKey(address, length);
    if (!key || trusted(*key))
        return false;
    std::lock_guard lock(mutex_);
    // A new address starts at 0 in the map, so its first connection makes 1.
    ++open_[*key];
    return true;
}

void ConnectionLimiter::closed(const sockaddr* address, socklen_t length) {
    const auto key = connectionAddressKey(address, length);
    if (!key)
        return;
    std::lock_guard lock(mutex_);
    const auto it = open_.find(*key);
    if (it == open_.end())
        return;
    // An address with nothing open is forgotten, so that the table holds only live clients.
    if (--it->second == 0)
        open_.erase(it);
}

unsigned ConnectionLimiter::openFrom(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto it = open_.find(std::string(key));
    return it == open_.end() ? 0 : it->second;
}

}  // namespace vcardservice
