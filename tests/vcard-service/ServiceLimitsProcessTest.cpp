// What cardlet-vcard-service refuses as a process: more connections from one address than its
// limit (in plain HTTP too), TLS that is old or without forward secrecy, an HTTP/1.1 request
// without Host. Every wait has a generous deadline that ends as soon as the answer is in: what is
// checked is what the service does, not how fast.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "ServiceProcess.h"

using namespace servicetest;

namespace {

constexpr auto kDeadline = std::chrono::seconds(60);
const std::string kRequest = "GET /?FN:x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// A connection that was served once (so the service has taken it) and now trickles: half of a
// second request, never finished.
std::unique_ptr<RawConnection> trickling(uint16_t port, const char* from) {
    auto connection = std::make_unique<RawConnection>();
    if (!connection->connectTo(port, from) || !connection->send(kRequest) ||
        connection->receive(kDeadline).find("200 OK") == std::string::npos ||
        !connection->send("GET /?FN:y HTTP/1.1\r\nHost: 127.0"))
        return nullptr;
    return connection;
}

bool served(uint16_t port, const char* from) {
    RawConnection connection;
    return connection.connectTo(port, from) && connection.send(kRequest) &&
           connection.receive(kDeadline).find("200 OK") != std::string::npos;
}

// Taken by the system and closed by the service without an answer.
bool refused(uint16_t port, const char* from) {
    RawConnection connection;
    if (!connection.connectTo(port, from))
        return true;
    (void)connection.send(kRequest);  // may already find the connection closed
    return connection.closedByPeer(kDeadline);
}

class ServiceLimits : public ::testing::Test {
  protected:
    void start(const std::vector<std::string>& arguments) {
        ASSERT_TRUE(service.start(arguments, dir.path())) << service.errors();
    }

    TemporaryDirectory dir;
    ServiceProcess service;
};

TEST_F(ServiceLimits, InPlainHttpOneAddressCannotHoldEveryConnection) {
    // The default limit (64), which plain HTTP had none of. An idle timeout far beyond the
    // deadlines: only the limit can close a connection here.
    start({"--timeout", "3600", "--threads", "2"});
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 64; ++i) {
        held.push_back(trickling(service.port(), "127.0.0.1"));
        ASSERT_TRUE(held.back()) << "connection " << i + 1 << " is within the limit";
    }
    EXPECT_TRUE(refused(service.port(), "127.0.0.1")) << "the 65th from the same address";
    EXPECT_TRUE(served(service.port(), "127.0.0.2")) << "another client is answered meanwhile";

    // One of them goes: its address may open one again, once the service has seen it go.
    held.pop_back();
    bool again = false;
    for (auto until = std::chrono::steady_clock::now() + kDeadline;
         !again && std::chrono::steady_clock::now() < until;) {
        again = served(service.port(), "127.0.0.1");
        if (!again)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(again);
    held.clear();  // a stop waits for requests under way
    EXPECT_EQ(service.stop(SIGTERM), 0) << service.errors();
}

TEST_F(ServiceLimits, ATrustedProxyCarriesMoreThanTheLimitOthersDoNot) {
    start({"--max-per-ip", "2", "--trusted-proxy", "127.0.0.1", "--timeout", "3600"});
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(trickling(service.port(), "127.0.0.1"));
        ASSERT_TRUE(held.back()) << "the proxy's connection " << i + 1;
    }
    EXPECT_TRUE(served(service.port(), "127.0.0.1"));
    for (int i = 0; i < 2; ++i) {
        held.push_back(trickling(service.port(), "127.0.0.3"));
        ASSERT_TRUE(held.back()) << "a direct client's connection " << i + 1;
    }
    EXPECT_TRUE(refused(service.port(), "127.0.0.3")) << "a direct client is still limited";
    held.clear();  // a stop waits for requests under way
    EXPECT_EQ(service.stop(SIGTERM), 0) << service.errors();
}

TEST_F(ServiceLimits, AnHttp11RequestWithoutHostIsABadRequest) {
    start({});
    struct Case {
        std::string request;
        const char* statusLine;
        const char* why;
    } cases[] = {
        {"GET /?FN:x HTTP/1.1\r\n\r\n", "HTTP/1.1 400 ", "HTTP/1.1 without Host"},
        {"GET /?FN:x HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", "HTTP/1.1 400 ", "two hosts"},
        // Answered in the server's own version, as HTTP allows.
        {"GET /?FN:x HTTP/1.0\r\n\r\n", "HTTP/1.1 200 ", "HTTP/1.0 needs none"},
        {kRequest, "HTTP/1.1 200 ", "with Host"},
    };
    for (const Case& c : cases) {
        RawConnection connection;
        ASSERT_TRUE(connection.connectTo(service.port())) << c.why;
        ASSERT_TRUE(connection.send(c.request)) << c.why;
        const std::string answer = connection.receive(kDeadline);
        EXPECT_EQ(answer.rfind(c.statusLine, 0), 0u) << c.why << ": " << answer;
        if (std::string_view(c.statusLine).find("400") != std::string_view::npos) {
            EXPECT_EQ(answer.find("BEGIN:VCARD"), std::string::npos) << c.why;
        }
    }
    EXPECT_EQ(service.stop(SIGTERM), 0) << service.errors();
}

TEST_F(ServiceLimits, HttpsSpeaksOnlyTls12And13WithForwardSecrecy) {
    // An RSA certificate, so that a static-RSA key exchange could be chosen if it were offered.
    const auto key = (dir.path() / "key.pem").string();
    const auto certificate = (dir.path() / "cert.pem").string();
    ProgramResult made =
        runProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                    key, "-out", certificate, "-days", "1", "-subj", "/CN=localhost"},
                   dir.path(), kDeadline);
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    start({"--cert", certificate, "--key", key});
    struct Case {
        std::vector<std::string> client;
        bool accepted;
        const char* why;
    } cases[] = {
        {{"-tls1_3"}, true, "TLS 1.3"},
        {{"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"}, true, "TLS 1.2, ECDHE, AEAD"},
        {{"-tls1_2", "-cipher", "ECDHE-RSA-CHACHA20-POLY1305"}, true, "TLS 1.2, ChaCha20"},
        {{"-tls1_2", "-cipher", "AES128-GCM-SHA256"}, false, "static RSA key exchange"},
        {{"-tls1_2", "-cipher", "ECDHE-RSA-AES128-SHA"}, false, "CBC with SHA-1"},
        {{"-tls1_2", "-cipher", "ECDHE-RSA-AES128-SHA256"}, false, "CBC with SHA-256"},
        // The client's own defaults would not offer these at all.
        {{"-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"}, false, "TLS 1.1"},
        {{"-tls1", "-cipher", "DEFAULT@SECLEVEL=0"}, false, "TLS 1.0"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {"/usr/bin/openssl", "s_client", "-connect",
                                         "127.0.0.1:" + std::to_string(service.port()), "-brief"};
        argv.insert(argv.end(), c.client.begin(), c.client.end());
        ProgramResult result = runProgram(argv, dir.path(), kDeadline);
        EXPECT_EQ(result.exitStatus == 0, c.accepted) << c.why << ": " << result.err;
    }
    EXPECT_EQ(service.stop(SIGTERM), 0) << service.errors();
}

}  // namespace
