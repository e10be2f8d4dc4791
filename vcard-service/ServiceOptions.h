#pragma once
// The command line of cardlet-vcard-service.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vcardservice {

enum class AddressFamily { IPv4, IPv6 };

// A numeric address and a port: "127.0.0.1:8080" or "[::1]:8080". Port 0 asks the system for a
// free one (the service says which when it starts). A host name given to --listen is resolved
// when the options are read, so the address is always numeric here.
struct ListenAddress {
    AddressFamily family = AddressFamily::IPv4;
    std::string host = "127.0.0.1";
    uint16_t port = 8080;

    [[nodiscard]] std::string text() const;  // as parsed: "127.0.0.1:8080", "[::1]:8080"
};

// "127.0.0.1:8080", "localhost:8080", "localhost" (port 8080), "[::1]:8080", "[::1]", "::1".
// On a mistake answers nothing, with a one-line explanation in *error when given.
[[nodiscard]] std::optional<ListenAddress> parseListenAddress(std::string_view text,
                                                              std::string* error = nullptr);

struct ServiceOptions {
    ListenAddress listen;
    std::string certFile;  // both set: HTTPS; both empty: plain HTTP
    std::string keyFile;
    unsigned threads = 0;  // 0 until parsed: then the processors, at most 8
    unsigned maxConnections = 512;
    std::optional<unsigned> maxPerAddress;  // absent: perAddressLimit() decides
    // Numeric addresses of reverse proxies in front, exempt from the per-address limit.
    std::vector<std::string> trustedProxies;
    unsigned timeoutSeconds = 10;
    bool help = false;
    bool version = false;

    [[nodiscard]] bool tls() const { return !certFile.empty(); }
    // Connections from one client address (64 unless set, never above the overall bound), in
    // both modes: plain HTTP may face clients as directly as HTTPS does. Behind a reverse proxy
    // every connection comes from the proxy, which --trusted-proxy exempts.
    [[nodiscard]] unsigned perAddressLimit() const;
};

// Fills options from the arguments (without the program name). On a mistake answers false with
// a one-line explanation.
inline constexpr size_t kMaxTrustedProxies = 16;

[[nodiscard]] bool parseServiceOptions(const std::vector<std::string>& arguments,
                                       ServiceOptions& options, std::string& error);

// The --help text.
[[nodiscard]] std::string serviceUsage();

}  // namespace vcardservice
