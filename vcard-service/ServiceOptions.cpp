#include "vcard-service/ServiceOptions.h"

#include "vcard-service/ConnectionLimiter.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <thread>

namespace vcardservice {
namespace {

std::optional<unsigned> parseNumber(std::string_view text, unsigned low, unsigned high) {
    unsigned value = 0;
    auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || status != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

unsigned defaultThreads() {
    unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(processors, 1u, 8u);
}

}  // namespace

std::string ListenAddress::text() const {
    std::string port_ = std::to_string(port);
    return family == AddressFamily::IPv6 ? "[" + host + "]:" + port_ : host + ":" + port_;
}

std::optional<ListenAddress> parseListenAddress(std::string_view text) {
    ListenAddress address;
    std::string_view host, port;
    if (!text.empty() && text.front() == '[') {
        size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            return std::nullopt;
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
        address.family = AddressFamily::IPv6;
        in6_addr parsed{};
        if (inet_pton(AF_INET6, std::string(host).c_str(), &parsed) != 1)
            return std::nullopt;
    } else {
        size_t colon = text.rfind(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        in_addr parsed{};
        if (inet_pton(AF_INET, std::string(host).c_str(), &parsed) != 1)
            return std::nullopt;
    }
    std::optional<unsigned> number = parseNumber(port, 0, 65535);
    if (!number)
        return std::nullopt;
    address.host = std::string(host);
    address.port = static_cast<uint16_t>(*number);
    return address;
}

unsigned ServiceOptions::perAddressLimit() const {
    if (maxPerAddress)
        return std::min(*maxPerAddress, maxConnections);
    return std::min(64u, maxConnections);
}

bool parseServiceOptions(const std::vector<std::string>& arguments, ServiceOptions& options,
                         std::string& error) {
    options.threads = defaultThreads();
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            continue;
        }
        // "--name VALUE" or "--name=VALUE".
        std::string_view name = argument;
        std::optional<std::string> value;
        if (size_t equals = argument.find('=');
            argument.starts_with("--") && equals != argument.npos) {
            name = argument.substr(0, equals);
            value = std::string(argument.substr(equals + 1));
        }
        auto takeValue = [&]() -> bool {
            if (value)
                return true;
            if (i + 1 >= arguments.size()) {
                error = std::string(name) + " needs a value";
                return false;
            }
            value = arguments[++i];
            return true;
        };
        auto number = [&](unsigned low, unsigned high, unsigned& into) -> bool {
            if (!takeValue())
                return false;
            std::optional<unsigned> parsed = parseNumber(*value, low, high);
            if (!parsed) {
                error = std::string(name) + " needs a whole number from " + std::to_string(low) +
                        " to " + std::to_string(high);
                return false;
            }
            into = *parsed;
            return true;
        };
        if (name == "--listen") {
            if (!takeValue())
                return false;
            std::optional<ListenAddress> address = parseListenAddress(*value);
            if (!address) {
                error =
                    "--listen needs a numeric ADDRESS:PORT, such as 127.0.0.1:8080 or [::1]:8080";
                return false;
            }
            options.listen = *address;
        } else if (name == "--cert" || name == "--key") {
            if (!takeValue())
                return false;
            if (value->empty()) {
                error = std::string(name) + " needs a file name";
                return false;
            }
            (name == "--cert" ? options.certFile : options.keyFile) = *value;
        } else if (name == "--threads") {
            if (!number(1, 64, options.threads))
                return false;
        } else if (name == "--max-connections") {
            if (!number(1, 10000, options.maxConnections))
                return false;
        } else if (name == "--max-per-ip") {
            unsigned limit = 0;
            if (!number(1, 10000, limit))
                return false;
            options.maxPerAddress = limit;
        } else if (name == "--trusted-proxy") {
            if (!takeValue())
                return false;
            if (!connectionAddressKey(*value)) {
                error = "--trusted-proxy needs a numeric address, such as 127.0.0.1 or ::1";
                return false;
            }
            if (options.trustedProxies.size() >= kMaxTrustedProxies) {
                error =
                    "--trusted-proxy: at most " + std::to_string(kMaxTrustedProxies) + " addresses";
                return false;
            }
            options.trustedProxies.push_back(*value);
        } else if (name == "--timeout") {
            if (!number(1, 3600, options.timeoutSeconds))
                return false;
        } else {
            error = "unknown option " + std::string(name);
            return false;
        }
    }
    if (options.certFile.empty() != options.keyFile.empty()) {
        error = "--cert and --key go together";
        return false;
    }
    return true;
}

std::string serviceUsage() {
    return "Usage: cardlet-vcard-service [OPTION]...\n"
           "Answers the vCard link of a Cardlet email, https://HOST/?<the card's lines, escaped>,\n"
           "with the card as a .vcf download. It keeps nothing, and its access log (one line per\n"
           "request on standard output) holds the time, method, path, status and size only.\n"
           "\n"
           "  --listen ADDRESS:PORT   where to listen (default 127.0.0.1:8080; [::1]:8080 for\n"
           "                          IPv6; port 0 picks a free port)\n"
           "  --cert FILE --key FILE  speak HTTPS with this PEM certificate (chain) and key;\n"
           "                          without them plain HTTP, for a reverse proxy in front\n"
           "  --threads N             worker threads (default: processors, at most 8)\n"
           "  --max-connections N     open connections at most (default 512)\n"
           "  --max-per-ip N          open connections from one address at most (default 64)\n"
           "  --trusted-proxy ADDRESS a reverse proxy in front (numeric address, may be given\n"
           "                          up to 16 times): its connections carry every client's,\n"
           "                          so --max-per-ip does not apply to them\n"
           "  --timeout SECONDS       close a connection idle this long (default 10)\n"
           "  --help                  show this text\n"
           "\n"
           "SIGTERM or SIGINT stops it: requests under way are finished first.\n";
}

}  // namespace vcardservice
