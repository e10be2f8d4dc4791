// Whether a book's server answers: a connection to a port that listens, none to one that does
// not, and nothing at all tried for an address that cannot be one.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Classes/CardletServerProbe.h"

namespace {

constexpr std::chrono::seconds kBound{30};  // only reached when the test fails

// A loopback socket on a free port, listening or only bound (a port nobody answers on).
struct LoopbackPort {
    explicit LoopbackPort(bool listening) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            (listening && ::listen(fd, 4) != 0))
            return;
        port = ntohs(address.sin_port);
    }
    ~LoopbackPort() {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
    int port = 0;
};

TEST(ServerProbe, AnswersWhenTheServerListensAndNotWhenNobodyDoes) {
    LoopbackPort listening(true);
    LoopbackPort silent(false);  // bound but not listening: refused, and no one else takes it
    ASSERT_NE(listening.port, 0);
    ASSERT_NE(silent.port, 0);
    EXPECT_TRUE(CardletServerAnswers("127.0.0.1", listening.port, kBound));
    EXPECT_TRUE(CardletServerAnswers("localhost", listening.port, kBound));
    EXPECT_FALSE(CardletServerAnswers("127.0.0.1", silent.port, kBound));
}

TEST(ServerProbe, AnAddressThatCannotBeOneIsNoServer) {
    LoopbackPort listening(true);
    ASSERT_NE(listening.port, 0);
    for (int port : {0, -1, 65536})
        EXPECT_FALSE(CardletServerAnswers("127.0.0.1", port, kBound)) << port;
    EXPECT_FALSE(CardletServerAnswers("", listening.port, kBound));
    EXPECT_FALSE(CardletServerAnswers(std::string(300, 'a'), listening.port, kBound));
}

}  // namespace
