/*
 * Drives the limiter directly with hand-built socket addresses, so no connection is opened. The
 * calls follow a connection's life: admit asks whether one more may come, started counts it, and
 * closed gives its slot back. The cases cover the limit itself, a trusted proxy that is exempt
 * from it, and IPv4 clients that arrive in IPv4-mapped form.
 */
#include "vcard-service/ConnectionLimiter.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

using namespace vcardservice;

namespace {

sockaddr_in6 addressOf(const char* numeric) {
    sockaddr_in6 address{};
    if (inet_pton(AF_INET6, numeric, &address.sin6_addr) == 1) {
        address.sin6_family = AF_INET6;
        return address;
    }
    auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
    in4->sin_family = AF_INET;
    EXPECT_EQ(inet_pton(AF_INET, numeric, &in4->sin_addr), 1) << numeric;
    return address;
}

struct Client {
    sockaddr_in6 address;
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
    socklen_t length() const { return sizeof address; }
};

}  // namespace

TEST(ConnectionLimiter, AnAddressHoldsAtMostTheLimitAndGetsSlotsBackAsItCloses) {
    ConnectionLimiter limiter;
    limiter.init(2, {});
    const Client greedy{addressOf("192.0.2.1")}, other{addressOf("192.0.2.2")};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(limiter.admit(greedy.get(), greedy.length())) << i;
        // True means the connection is now counted and needs a matching closed.
        ASSERT_TRUE(limiter.started(greedy.get(), greedy.length()));
    }
    EXPECT_FALSE(limiter.admit(greedy.get(), greedy.length())) << "a third from the same address";
    EXPECT_TRUE(limiter.admit(other.get(), other.length())) << "another client is not held up";
    limiter.closed(greedy.get(), greedy.length());
    EXPECT_TRUE(limiter.admit(greedy.get(), greedy.length())) << "one closed, one may come";
    limiter.closed(greedy.get(), greedy.length());
    // Two started and two closed leave 0, although admit also said yes in between: asking takes no
    // slot.
    EXPECT_EQ(limiter.openFrom(*connectionAddressKey("192.0.2.1")), 0u);
}

TEST(ConnectionLimiter, ATrustedProxyIsNotLimitedAndOneClientIsOneWhateverTheFamily) {
    ConnectionLimiter limiter;
    limiter.init(1, {*connectionAddressKey("10.0.0.5")});
    const Client proxy{addressOf("10.0.0.5")}, mapped{addressOf("::ffff:10.0.0.5")};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(limiter.admit(proxy.get(), proxy.length())) << i;
        EXPECT_FALSE(limiter.started(proxy.get(), proxy.length())) << "not counted";
    }
    // The proxy was listed by its IPv4 key, so the mapped form must reduce to that same key to be
    // exempt.
    EXPECT_TRUE(limiter.admit(mapped.get(), mapped.length())) << "the proxy over a dual socket";

    const Client v4{addressOf("192.0.2.7")}, v4mapped{addressOf("::ffff:192.0.2.7")};
    ASSERT_TRUE(limiter.started(v4.get(), v4.length()));
    EXPECT_FALSE(limiter.admit(v4mapped.get(), v4mapped.length()))
        << "an IPv4 client seen through an IPv6 socket is the same client";
}

TEST(ConnectionLimiter, AddressKeys) {
    struct Case {
        const char* numeric;
        size_t bytes;  // 0: not an address
        const char* why;
    } cases[] = {
        {"127.0.0.1", 4, "IPv4"},
        {"::1", 16, "IPv6"},
        {"::ffff:127.0.0.1", 4, "IPv4-mapped IPv6 is IPv4"},
        {"localhost", 0, "names are not resolved"},
        {"", 0, "empty"},
        {"127.0.0.1:80", 0, "no port"},
    };
    for (const auto& c : cases) {
        auto key = connectionAddressKey(c.numeric);
        // A missing key counts as 0 bytes, so one column covers both outcomes.
        EXPECT_EQ(key ? key->size() : 0u, c.bytes) << c.why;
    }
    EXPECT_EQ(connectionAddressKey("::ffff:127.0.0.1"), connectionAddressKey("127.0.0.1"));
}
