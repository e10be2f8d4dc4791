/*
 * Turns the command-line arguments into ServiceOptions in one walk, stopping at the first mistake
 * with a message. Values go through parseNumber(), parseListenAddress() or connectionAddressKey()
 * before they are stored; a repeated option replaces its earlier value, except --trusted-proxy,
 * which appends. A host name to listen on is resolved during the walk, so parsing can wait on the
 * resolver. Options are written as they are read, so after a failure the structure may already
 * hold values from before the mistake.
 */
#include "vcard-service/ServiceOptions.h"

#include "vcard-service/ConnectionLimiter.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <thread>

namespace vcardservice {
namespace {

// from_chars() takes no leading blank or sign for an unsigned number, and the end check refuses
// anything after the digits: "80x" stops at the "x". A number too large for unsigned fails through
// the status.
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
    // hardware_concurrency() may answer 0 when the count is unknown; the clamp makes that 1, and
    // 32 processors become 8.
    unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(processors, 1u, 8u);
}

}  // namespace

std::string ListenAddress::text() const {
    std::string port_ = std::to_string(port);
    return family == AddressFamily::IPv6 ? "[" + host + "]:" + port_ : host + ":" + port_;
}

namespace {

// ListenAddress::port has the same default for when --listen is absent; change both together, or
// "--listen localhost" and no option at all would use different ports.
constexpr uint16_t kDefaultPort = 8080;

// Only the form with four decimal parts counts: "127.1" is not an address here and goes on to be
// treated as a host name.
bool isIPv4(std::string_view host) {
    in_addr parsed{};
    return inet_pton(AF_INET, std::string(host).c_str(), &parsed) == 1;
}

bool isIPv6(std::string_view host) {
    in6_addr parsed{};
    return inet_pton(AF_INET6, std::string(host).c_str(), &parsed) == 1;
}

// A DNS name as RFC 1123 allows it: labels of letters, digits and inner hyphens.
bool isHostName(std::string_view host) {
    if (host.empty() || host.size() > 253)
        return false;
    size_t label = 0;
    // The loop runs one step past the end and supplies a final ".", so the last label gets the
    // same checks as the others. "a-.b" fails at its dot because of the hyphen before it, and
    // "host." fails because an empty label follows its dot.
    for (size_t i = 0; i <= host.size(); ++i) {
        const char c = i < host.size() ? host[i] : '.';
        if (c == '.') {
            // The empty-label test has to come first: for a leading dot i is 0, and there is no
            // character before it to look at.
            if (label == 0 || label > 63 || host[i - 1] == '-')
                return false;
            label = 0;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || (c == '-' && label > 0)) {
            ++label;
        } else {
            return false;
        }
    }
    return true;
}

// The name's address to listen on: its IPv4 address when it has one (so that "localhost" is
// 127.0.0.1 wherever the resolver lists ::1 first), else its IPv6 one.
std::optional<std::pair<AddressFamily, std::string>> resolveHostName(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps the resolver from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0)
        return std::nullopt;
    std::optional<std::pair<AddressFamily, std::string>> best;
    for (addrinfo* a = found; a; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = "";
        if (a->ai_family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, text,
                      sizeof text);
            best = {{AddressFamily::IPv4, text}};
            break;
        }
        if (a->ai_family == AF_INET6 && !best) {
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr, text,
                      sizeof text);
            best = {{AddressFamily::IPv6, text}};
        }
    }
    // best holds its own copy of the text, so the list can go before the return.
    freeaddrinfo(found);
    return best;
}

}  // namespace

// The shape of the text picks the split: a leading bracket, several colons, or at most one. The
// first two are checked as IPv6 at once; the last is settled at the end, as an IPv4 address or a
// host name.
std::optional<ListenAddress> parseListenAddress(std::string_view text, std::string* error) {
    const auto refuse = [&](std::string why) -> std::optional<ListenAddress> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    constexpr const char* kForms =
        "--listen needs HOST, HOST:PORT or [IPv6]:PORT, such as localhost:8080, "
        "127.0.0.1:8080, ::1 or [::1]:8080";
    ListenAddress address;
    // An empty port means that none was given, so each branch has to refuse a separator with
    // nothing after it.
    std::string_view host = text, port;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos)
            return refuse(kForms);
        host = text.substr(1, close - 1);
        // In "[::1]:8080" the bracket closes at index 4, the colon is at 5 and the port starts at
        // 6. "[::1]" skips this block and gets the default port.
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':' || close + 2 >= text.size())
                return refuse(kForms);
            port = text.substr(close + 2);
        }
        if (!isIPv6(host))
            return refuse(kForms);
        address.family = AddressFamily::IPv6;
    } else if (std::count(text.begin(), text.end(), ':') > 1) {
        // A bare IPv6 address: it takes no port, and one whose last group could be a port is
        // refused rather than guessed at ("::1:80" is an address, but meant as [::1]:80).
        if (!isIPv6(text))
            return refuse(kForms);
        // For "::1:80" the part before the last colon, "::1", is itself an address, so the text is
        // refused. For "2001:db8::1" that part is "2001:db8:", which is not one, so the text
        // stands.
        const size_t last = text.rfind(':');
        if (last > 0 && isIPv6(text.substr(0, last)))
            return refuse("--listen " + std::string(text) +
                          ": put an IPv6 address in brackets to give a port, as [" +
                          std::string(text.substr(0, last)) +
                          "]:" + std::string(text.substr(last + 1)));
        address.family = AddressFamily::IPv6;
    } else if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (port.empty())
            return refuse(kForms);
    }
    if (!port.empty()) {
        const std::optional<unsigned> number = parseNumber(port, 0, 65535);
        if (!number)
            return refuse(kForms);
        // parseNumber() has bounded the value to 65535, so the cast loses nothing.
        address.port = static_cast<uint16_t>(*number);
    } else {
        address.port = kDefaultPort;
    }
    // Numeric addresses are finished here and never reach the resolver.
    if (address.family == AddressFamily::IPv6 || isIPv4(host)) {
        address.host = std::string(host);
        return address;
    }
    // An empty host, as in ":8080", is refused here too.
    if (!isHostName(host))
        return refuse(kForms);
    const auto resolved = resolveHostName(std::string(host));
    if (!resolved)
        return refuse("--listen " + std::string(host) + ": no address for this host name");
    address.family = resolved->first;
    address.host = resolved->second;
    return address;
}

// Worked out on each call rather than while parsing, because the two options may come in either
// order. A limit of 100 with 20 connections overall gives 20.
unsigned ServiceOptions::perAddressLimit() const {
    if (maxPerAddress)
        return std::min(*maxPerAddress, maxConnections);
    return std::min(64u, maxConnections);
}

bool parseServiceOptions(const std::vector<std::string>& arguments, ServiceOptions& options,
                         std::string& error) {
    // Set before the walk, so that --threads can replace it.
    options.threads = defaultThreads();
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        // Only the flag is set and the walk goes on, so a mistake in a later argument still fails
        // the whole parse.
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            continue;
        }
        if (argument == "--version") {
            options.version = true;
            continue;
        }
        // "--name VALUE" or "--name=VALUE".
        std::string_view name = argument;
        // Absent and empty differ: "--cert=" holds an empty value, while "--cert" has none yet and
        // takes the next argument.
        std::optional<std::string> value;
        if (size_t equals = argument.find('=');
            argument.starts_with("--") && equals != argument.npos) {
            // The first "=" splits, so a value may contain more of them: "--cert=a=b.pem" names
            // the file "a=b.pem".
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
            // Moving i past the value keeps the loop from reading it as an option. The next
            // argument is taken whatever it looks like, even with leading hyphens.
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
            // Written only on success, so a refused number leaves the earlier value in place.
            into = *parsed;
            return true;
        };
        if (name == "--listen") {
            if (!takeValue())
                return false;
            std::optional<ListenAddress> address = parseListenAddress(*value, &error);
            if (!address)
                return false;
            options.listen = *address;
        } else if (name == "--cert" || name == "--key") {
            if (!takeValue())
                return false;
            // An empty name would look like an option never given, both to the pairing check after
            // the loop and to tls().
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
            // The field is optional and has to stay absent unless the option is given, so the
            // number is read into a local first.
            unsigned limit = 0;
            if (!number(1, 10000, limit))
                return false;
            options.maxPerAddress = limit;
        } else if (name == "--trusted-proxy") {
            if (!takeValue())
                return false;
            // The key serves only as a check here and the text is what gets stored. Host names are
            // refused, since no resolver is asked.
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
    // Checked after the walk because the two may come in either order; the test is true when
    // exactly one is set.
    if (options.certFile.empty() != options.keyFile.empty()) {
        error = "--cert and --key go together";
        return false;
    }
    return true;
}

// The defaults and bounds in this text are written out by hand, so a change to ServiceOptions,
// kDefaultPort, kMaxTrustedProxies or defaultThreads() has to be repeated here.
std::string serviceUsage() {
    return "Usage: cardlet-vcard-service [OPTION]...\n"
           "Answers the vCard link of a Cardlet email, https://HOST/?<the card's lines, escaped>,\n"
           "with the card as a .vcf download. It keeps nothing, and its access log (one line per\n"
           "request on standard output) holds the time, method, path, status and size only.\n"
           "\n"
           "  --listen HOST[:PORT]    where to listen (default 127.0.0.1:8080): an IPv4 address,\n"
           "                          a host name (localhost: its IPv4 address when it has one),\n"
           "                          [IPv6]:PORT, or a bare IPv6 address such as ::1; without\n"
           "                          a port 8080, port 0 picks a free port\n"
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
           "  --version               show the version\n"
           "\n"
           "SIGTERM or SIGINT stops it: requests under way are finished first.\n";
}

}  // namespace vcardservice
