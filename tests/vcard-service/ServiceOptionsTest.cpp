/*
 * Runs the command-line parser and the access-log formatter on tables of inputs, without starting
 * the service. Good command lines are judged by the options they fill in, bad ones by a false
 * result and the start of the error text. Rows with localhost go through name resolution, so the
 * machine must resolve it to 127.0.0.1. The log cases compare whole lines, newline included.
 */
#include "vcard-service/ServiceOptions.h"

#include <gtest/gtest.h>

#include "vcard-service/AccessLog.h"

using namespace vcardservice;

TEST(ServiceOptions, DefaultsServePlainHttpOnLoopback) {
    ServiceOptions options;
    std::string error;
    ASSERT_TRUE(parseServiceOptions({}, options, error)) << error;
    EXPECT_EQ(options.listen.text(), "127.0.0.1:8080");
    EXPECT_FALSE(options.tls());
    // The default thread count is held to a range, so the test passes for whichever number from 1
    // to 8 the parser picks.
    EXPECT_GE(options.threads, 1u);
    EXPECT_LE(options.threads, 8u);
    EXPECT_EQ(options.maxConnections, 512u);
    // Plain HTTP may face clients directly too: one address holds at most 64 connections.
    EXPECT_EQ(options.perAddressLimit(), 64u);
    EXPECT_TRUE(options.trustedProxies.empty());
    EXPECT_EQ(options.timeoutSeconds, 10u);
    EXPECT_FALSE(options.help);
}

// Rows differ in how an option is written (separate or joined value) as well as in what it means,
// since both spellings must lead to the same options.
TEST(ServiceOptions, GoodCommandLines) {
    struct Case {
        std::vector<std::string> arguments;
        // The address as text() gives it: host and port are both present even if the argument had
        // no port, and IPv6 gains brackets, so "::1" is expected as "[::1]:8080".
        std::string listen;
        bool tls;
        // The limit in effect, not the number typed: it is capped by the overall limit. With
        // --max-connections 20, the default of 64 becomes 20, and so does an explicit 30.
        unsigned perAddress;
        const char* why;
    } cases[] = {
        {{"--listen", "0.0.0.0:443"}, "0.0.0.0:443", false, 64, "IPv4, separate value"},
        {{"--listen=[::1]:0"}, "[::1]:0", false, 64, "IPv6 in brackets, joined value, port 0"},
        {{"--listen", "localhost:8081"}, "127.0.0.1:8081", false, 64, "a host name: its IPv4"},
        {{"--listen", "localhost"}, "127.0.0.1:8080", false, 64, "a host name, port 8080"},
        {{"--listen", "127.0.0.1"}, "127.0.0.1:8080", false, 64, "an address, port 8080"},
        {{"--listen", "::1"}, "[::1]:8080", false, 64, "a bare IPv6 address"},
        {{"--listen", "[::1]"}, "[::1]:8080", false, 64, "IPv6 in brackets, no port"},
        {{"--listen", "2001:db8::8080"},
         "[2001:db8::8080]:8080",
         false,
         64,
         "its last group cannot be a port: 2001:db8: is no address"},
        {{"--cert", "c.pem", "--key", "k.pem"},
         "127.0.0.1:8080",
         true,
         64,
         "64 per address by default with HTTPS as with plain HTTP"},
        {{"--max-per-ip", "4"}, "127.0.0.1:8080", false, 4, "the limit set for plain HTTP"},
        {{"--cert=c.pem", "--key=k.pem", "--max-per-ip", "8"},
         "127.0.0.1:8080",
         true,
         8,
         "the per-address limit set"},
        {{"--max-connections", "20"},
         "127.0.0.1:8080",
         false,
         20,
         "the per-address limit never above the overall one"},
        {{"--max-connections", "20", "--max-per-ip", "30"},
         "127.0.0.1:8080",
         false,
         20,
         "a per-address limit above the overall one is the overall one"},
    };
    for (const auto& c : cases) {
        // Fresh options for each row, so that a value set by one command line cannot make the next
        // one pass.
        ServiceOptions options;
        std::string error;
        ASSERT_TRUE(parseServiceOptions(c.arguments, options, error)) << c.why << ": " << error;
        EXPECT_EQ(options.listen.text(), c.listen) << c.why;
        EXPECT_EQ(options.tls(), c.tls) << c.why;
        EXPECT_EQ(options.perAddressLimit(), c.perAddress) << c.why;
    }
    // Options that the table has no columns for are checked one by one from here.
    ServiceOptions options;
    std::string error;
    ASSERT_TRUE(
        parseServiceOptions({"--threads", "3", "--timeout", "2", "--help"}, options, error));
    EXPECT_EQ(options.threads, 3u);
    EXPECT_EQ(options.timeoutSeconds, 2u);
    EXPECT_TRUE(options.help);

    // This parses into the options used just above; only the proxy list is read afterwards. Giving
    // the option twice adds to the list, in the order given, whether the value is separate or
    // joined.
    ASSERT_TRUE(parseServiceOptions({"--trusted-proxy", "127.0.0.1", "--trusted-proxy=::1"},
                                    options, error))
        << error;
    EXPECT_EQ(options.trustedProxies, (std::vector<std::string>{"127.0.0.1", "::1"}));
    ServiceOptions versioned;
    ASSERT_TRUE(parseServiceOptions({"--version"}, versioned, error));
    EXPECT_TRUE(versioned.version);
}

// Each row is wrong in one way, often just past an edge: port 65536 is one above the highest, and
// 0 threads one below the lowest. The proxy list repeats a single address kMaxTrustedProxies + 1
// times, so duplicates count toward its limit.
TEST(ServiceOptions, BadCommandLinesSayWhy) {
    struct Case {
        std::vector<std::string> arguments;
        // Only the beginning of the message, so the parser may add details after it without
        // breaking the row.
        std::string error;
        const char* why;
    } cases[] = {
        {{"--listen"}, "--listen needs a value", "missing value"},
        {{"--listen", "127.0.0.1:65536"}, "--listen needs HOST, HOST:PORT", "port range"},
        {{"--listen", "127.0.0.1:8x"}, "--listen needs HOST, HOST:PORT", "port digits"},
        {{"--listen", "127.0.0.1:"}, "--listen needs HOST, HOST:PORT", "an empty port"},
        {{"--listen", "::1:80"},
         "--listen ::1:80: put an IPv6 address in brackets to give a port, as [::1]:80",
         "IPv6 without brackets whose last group could be a port"},
        {{"--listen", "[::1]80"}, "--listen needs HOST, HOST:PORT", "no colon after ]"},
        {{"--listen", "[1.2.3.4]:80"}, "--listen needs HOST, HOST:PORT", "IPv4 in brackets"},
        {{"--listen", "bad_name:80"}, "--listen needs HOST, HOST:PORT", "not a host name"},
        {{"--listen", "-x.example:80"}, "--listen needs HOST, HOST:PORT", "a leading hyphen"},
        {{"--listen", "no-such-host.invalid:80"},
         "--listen no-such-host.invalid: no address for this host name",
         "a name that does not resolve (.invalid never does)"},
        {{"--cert", "c.pem"}, "--cert and --key go together", "a certificate without a key"},
        {{"--key", "k.pem"}, "--cert and --key go together", "a key without a certificate"},
        {{"--cert="}, "--cert needs a file name", "an empty file name"},
        {{"--threads", "0"}, "--threads needs a whole number from 1 to 64", "too few threads"},
        {{"--threads", "-1"}, "--threads needs a whole number from 1 to 64", "negative"},
        {{"--timeout", "9999"}, "--timeout needs a whole number from 1 to 3600", "too long"},
        {{"--max-connections", ""},
         "--max-connections needs a whole number from 1 to 10000",
         "empty number"},
        {{"--trusted-proxy"}, "--trusted-proxy needs a value", "a proxy without address"},
        {{"--trusted-proxy", "proxy.example"},
         "--trusted-proxy needs a numeric address",
         "a host name is not resolved"},
        {{"--trusted-proxy", "10.0.0.0/8"},
         "--trusted-proxy needs a numeric address",
         "one address, not a network"},
        {std::vector<std::string>(kMaxTrustedProxies + 1, "--trusted-proxy=10.0.0.1"),
         "--trusted-proxy: at most 16 addresses", "a bounded list"},
        {{"--port", "80"}, "unknown option --port", "an unknown option"},
        {{"extra"}, "unknown option extra", "a stray argument"},
    };
    for (const auto& c : cases) {
        ServiceOptions options;
        std::string error;
        EXPECT_FALSE(parseServiceOptions(c.arguments, options, error)) << c.why;
        // rfind with position 0 can match only at the very start, which makes this a prefix test.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.why << ": " << error;
    }
}

// A log line keeps its five fields, separated by single spaces, whatever the request held. That is
// why an empty field becomes "-" and a space within a path becomes %20.
TEST(AccessLog, OneLineOfTimeMethodPathStatusAndSize) {
    // 2024-02-29T23:59:58Z
    auto when = std::chrono::system_clock::from_time_t(1709251198);
    struct Case {
        std::string method, path;
        // Status 0 stands for no answer and is logged as "-".
        unsigned status;
        // No size is logged as "-", while a size of 0 is logged as "0": an empty answer differs
        // from none.
        std::optional<size_t> size;
        // Cut fields get "..." on top of the maximum length. The slash counts toward the path's
        // maximum, hence kMaxLoggedPath - 1 letters after it in the last row.
        std::string line;
        const char* why;
    } cases[] = {
        {"GET", "/", 200, 312, "2024-02-29T23:59:58Z GET / 200 312\n", "an answered request"},
        {"GET", "/?FN:Jane%20Doe", 200, 40, "2024-02-29T23:59:58Z GET / 200 40\n",
         "a query handed in by mistake still stays out"},
        {"-", "/x", 0, std::nullopt, "2024-02-29T23:59:58Z - /x - -\n",
         "a request that never got an answer of ours"},
        {"GET", "/a b\n\x01\xC3\xA9", 404, 11,
         "2024-02-29T23:59:58Z GET /a%20b%0A%01%C3%A9 404 11\n",
         "spaces, line breaks, controls and non-ASCII escaped: always one line"},
        {"", "", 400, 0, "2024-02-29T23:59:58Z - - 400 0\n", "empty method and path"},
        {std::string(20, 'M'), "/" + std::string(200, 'p'), 404, 11,
         "2024-02-29T23:59:58Z " + std::string(kMaxLoggedMethod, 'M') + "... /" +
             std::string(kMaxLoggedPath - 1, 'p') + "... 404 11\n",
         "long methods and paths cut"},
    };
    for (const auto& c : cases) {
        // All rows share one fixed instant, and the expected time is in UTC, so the machine's
        // clock and time zone do not matter.
        EXPECT_EQ(accessLogLine(when, c.method, c.path, c.status, c.size), c.line) << c.why;
    }
}
