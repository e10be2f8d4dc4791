/*
 * Resolves a host and tries a TCP connection to each of its addresses in turn, stopping at the
 * first that succeeds. All attempts share one deadline, set once the lookup is done, so a slow
 * address leaves less time for those after it.
 */
#include "Classes/CardletServerProbe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Never negative: poll takes a negative timeout as "wait for ever", while 0 makes it return at
// once.
int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool connectsBefore(const addrinfo& address, Clock::time_point deadline) {
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address.ai_protocol);
    if (fd < 0)
        return false;
    bool connected = ::connect(fd, address.ai_addr, address.ai_addrlen) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd waiting{fd, POLLOUT, 0};
        int ready;
        // A signal can interrupt the wait. The time left is worked out afresh on each turn, so
        // repeated signals do not extend the deadline.
        do {
            ready = ::poll(&waiting, 1, remainingMs(deadline));
        } while (ready < 0 && errno == EINTR);
        // A socket also becomes writable when its connection fails, so readiness proves nothing
        // until SO_ERROR reads 0.
        int failure = 0;
        socklen_t length = sizeof failure;
        connected = ready == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) == 0 &&
                    failure == 0;
    }
    ::close(fd);
    return connected;
}

}  // namespace

bool CardletServerAnswers(const std::string& host, int port, std::chrono::milliseconds bound) {
    if (host.empty() || host.size() > 253 || port <= 0 || port > 65535)
        return false;
    // getaddrinfo has no timeout of its own; a resolver that hangs is bounded by its own
    // configuration (resolv.conf's timeout and attempts), the connection by `bound`.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
        return false;
    // Frees the whole address list on every return below.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
    const Clock::time_point deadline = Clock::now() + bound;
    for (const addrinfo* a = found; a && remainingMs(deadline) > 0; a = a->ai_next) {
        if (connectsBefore(*a, deadline))
            return true;
    }
    return false;
}
