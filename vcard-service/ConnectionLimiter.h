#pragma once
// How many connections one client address may hold open at once. A client that opens many
// connections and trickles its requests would otherwise hold every slot of the server, whether it
// speaks HTTPS or plain HTTP. A reverse proxy in front carries every client's connections, so the
// addresses of trusted proxies are exempt (the proxy bounds its own clients).
//
// The server asks admit() when it accepts a connection and reports each connection it serves
// with started() and closed(). Any thread.
#include <sys/socket.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vcardservice {

// The address bytes of a socket address (IPv4 as 4 bytes, also when it comes as an IPv4-mapped
// IPv6 address; IPv6 as 16), or nothing for another family.
[[nodiscard]] std::optional<std::string> connectionAddressKey(const sockaddr* address,
                                                              socklen_t length);
// The same for a numeric address text ("127.0.0.1", "::1").
[[nodiscard]] std::optional<std::string> connectionAddressKey(std::string_view numeric);

class ConnectionLimiter {
  public:
    // perAddress >= 1; trusted: address keys (connectionAddressKey) without a limit.
    void init(unsigned perAddress, std::vector<std::string> trusted);

    // Whether a new connection from the address may be served: below the limit, or trusted.
    [[nodiscard]] bool admit(const sockaddr* address, socklen_t length) const;
    // A connection from the address is being served / has closed. started() answers whether the
    // connection was counted; only a counted one is passed to closed().
    [[nodiscard]] bool started(const sockaddr* address, socklen_t length);
    void closed(const sockaddr* address, socklen_t length);

    [[nodiscard]] unsigned openFrom(std::string_view key) const;

  private:
    [[nodiscard]] bool trusted(const std::string& key) const;

    unsigned perAddress_ = 1;
    std::vector<std::string> trusted_;
    mutable std::mutex mutex_;  // guards open_
    std::unordered_map<std::string, unsigned> open_;
};

}  // namespace vcardservice
