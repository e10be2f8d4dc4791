// One instance per user: a link handed over the local socket reaches the running instance, which
// checks it; the socket is private to the user.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QLocalSocket>
#include <QtEndian>

#include <cstring>

#include <future>
#include <thread>

#include "Foundation/NSLog.h"
#include "Foundation/NSURL.h"
#include "Foundation/TemporaryDirectory.h"
#include "Qt/QtLinkForwarding.h"
#include "QtTestSupport.h"

namespace qttest {
namespace {

// What the server's callback has seen: links as absolute strings in order of arrival, and the
// number of calls that came with a null link.
struct Received {
    std::vector<std::string> links;
    int showOnly = 0;
};

// Gives each test a listening server on a socket in a temporary directory of its own, so tests do
// not meet each other's instance.
class LinkForwarding : public ::testing::Test {
  protected:
    void SetUp() override {
        ::chmod(dir.path().c_str(), 0700);
        path = QString::fromStdString((dir.path() / "cardlet-test.socket").string());
        server = std::make_unique<QtLinkServer>([this](std::shared_ptr<NSURL> link) {
            if (link)
                received.links.push_back(link->absoluteString());
            else
                ++received.showOnly;
        });
        ASSERT_TRUE(server->listen(path));
    }

    // The client blocks, so it runs on a thread of its own while this one runs the server.
    QtLinkClient::Result forward(const std::string& link) {
        auto result = std::async(std::launch::async, [this, link] {
            return QtLinkClient::forward(path, link, std::chrono::seconds(5));
        });
        // The server answers from this thread's event loop, so blocking on the future here would
        // starve it and the client would run into its five-second limit. The zero-second wait only
        // polls. EXPECT is used because ASSERT needs a function returning void.
        EXPECT_TRUE(processEventsUntil(
            [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        // If the wait above gave up, get() still blocks until the client's own timeout ends its
        // thread, so no thread outlives the call.
        return result.get();
    }

    TemporaryDirectory dir;
    QString path;
    Received received;
    // Declared last and so destroyed first: the callback captures the fixture and writes to
    // received, which must still exist as long as the server does.
    std::unique_ptr<QtLinkServer> server;
};

TEST_F(LinkForwarding, ALinkReachesTheRunningInstance) {
    EXPECT_EQ(forward("cardlet://add/YnBsaXN0"), QtLinkClient::Result::Delivered);
    EXPECT_EQ(received.links, (std::vector<std::string>{"cardlet://add/YnBsaXN0"}));
    // The scheme is compared ignoring case; an empty message only asks for the window.
    EXPECT_EQ(forward("CARDLET://add/x"), QtLinkClient::Result::Delivered);
    EXPECT_EQ(forward(""), QtLinkClient::Result::Delivered);
    // The link with the upper-case scheme is the second one; the empty message reached the
    // callback as a null link and is counted in showOnly.
    EXPECT_EQ(received.links.size(), 2u);
    EXPECT_EQ(received.showOnly, 1);
}

TEST_F(LinkForwarding, TheRunningInstanceRefusesWhatIsNoCardletLink) {
    struct Case {
        const char* why;
        std::string link;
    };
    // Each link makes the whole trip over the socket. "cardletx" shares its first seven letters
    // with the real scheme, so a comparison that stopped there would let it through.
    const Case cases[] = {
        {"another scheme", "mailto:someone@example.com"},
        {"a scheme that only begins like ours", "cardletx://add/x"},
        {"no scheme at all", "add/x"},
        {"not a well-formed URL", "cardlet://add/a b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(forward(c.link), QtLinkClient::Result::Refused) << c.why;
    EXPECT_TRUE(received.links.empty());
}

TEST_F(LinkForwarding, LinksAreBoundedAtOneMebibyte) {
    const std::string prefix = "cardlet://add/";
    // The prefix is 14 bytes long, so the bound minus 14 letters brings the whole link to exactly
    // the bound, the largest size still delivered.
    const std::string largest = prefix + std::string(kQtMaxForwardedLinkBytes - prefix.size(), 'A');
    EXPECT_EQ(forward(largest), QtLinkClient::Result::Delivered);
    EXPECT_EQ(forward(largest + "A"), QtLinkClient::Result::Refused) << "one byte more";
    // Fatal, because the next line indexes the first element.
    ASSERT_EQ(received.links.size(), 1u);
    EXPECT_EQ(received.links[0].size(), static_cast<size_t>(kQtMaxForwardedLinkBytes));

    // A peer that announces more than the bound is answered at once, before it sends anything.
    auto answer = std::async(std::launch::async, [this] {
        // Made inside the worker because a Qt socket belongs to the thread that creates it; its
        // blocking waitFor calls need no event loop there.
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(5000))
            return '?';
        char header[4];
        // The length goes first, most significant byte first: 7f ff ff ff. Nothing follows it, so
        // a server that waited for the body would leave this peer without an answer.
        qToBigEndian<quint32>(0x7fffffff, header);
        socket.write(header, 4);
        socket.waitForBytesWritten(5000);
        // Stays '?' when no reply comes within five seconds, so the comparison with 'R' fails on a
        // definite value.
        char reply = '?';
        if (socket.waitForReadyRead(5000))
            socket.read(&reply, 1);
        return reply;
    });
    EXPECT_TRUE(processEventsUntil(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answer.get(), 'R');
    EXPECT_EQ(received.links.size(), 1u);
}

TEST_F(LinkForwarding, OnlyTheUserCanReachTheSocket) {
    struct stat st {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());
    // The mask keeps the group and other bits: mode 0600 gives 0, while 0660 would give 060 and
    // fail.
    EXPECT_EQ(st.st_mode & 077, 0u) << "neither group nor others may connect";
}

TEST_F(LinkForwarding, ASecondServerDoesNotTakeOverALiveSocketButReplacesAStaleOne) {
    QtLinkServer second([](std::shared_ptr<NSURL>) {});
    EXPECT_FALSE(second.listen(path)) << "the first instance still answers there";
    // An instance that ended without cleaning up leaves a socket file that nobody answers on.
    server.reset();
    // Binding creates the socket file and closing the descriptor does not remove it, which leaves
    // a file with no listener behind. The bind would fail if the file of the server just destroyed
    // were still there, so it also shows that a normal end cleans up.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = path.toLocal8Bit();
    // Strictly less, so that a zero byte from the initialised structure still ends the path after
    // the copy.
    ASSERT_LT(static_cast<size_t>(native.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, native.constData(), native.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    QtLinkServer third([](std::shared_ptr<NSURL>) {});
    EXPECT_TRUE(third.listen(path));
}

// No event loop has to run here, as there is no server in this process to answer; the socket file
// does not even exist.
TEST(LinkForwardingClient, WithoutARunningInstanceThereIsNoServer) {
    TemporaryDirectory dir;
    const QString path = QString::fromStdString((dir.path() / "nobody.socket").string());
    EXPECT_EQ(QtLinkClient::forward(path, "cardlet://add/x", std::chrono::milliseconds(500)),
              QtLinkClient::Result::NoServer);
}

TEST(LinkSocketPath, IsPerUserAndBookInThePrivateRuntimeDirectory) {
    TemporaryDirectory books;
    // The directory "other" is not created here, so "other/../book" cannot be followed through the
    // file system and has to be resolved from its spelling.
    const auto book = books.path() / "book", other = books.path() / "other";
    std::filesystem::create_directories(book);
    std::filesystem::create_directory_symlink(book, books.path() / "link");
    const QString path = QtLinkSocketPath(book);
    // Read from the environment, where the test environment's SetUp has put a private directory.
    // For user 1000 the path then begins with that directory and "/cardlet-1000-".
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    EXPECT_TRUE(path.startsWith(runtime + QStringLiteral("/cardlet-%1-").arg(::getuid())))
        << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral(".socket"))) << path.toStdString();
    struct Case {
        std::filesystem::path directory;
        bool same;
        const char* why;
    } cases[] = {
        {book, true, "the same directory"},
        {books.path() / "link", true, "a link to it: the same book"},
        {other / ".." / "book", true, "another spelling of it"},
        {book / "", true, "with a trailing slash"},
        {other, false, "another book, even one not made yet"},
        {books.path() / "cardlet-demo", false, "the demo book beside it"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QtLinkSocketPath(c.directory) == path, c.same) << c.why;

    // A runtime directory that others may write into is not used.
    TemporaryDirectory open;
    ::chmod(open.path().c_str(), 0777);
    // The variable belongs to the whole process, so it is put back at the end; the checks in
    // between are non-fatal and cannot skip that step.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(open.path().string()));
    // Must exist before the path is asked for, or the message about the refused directory would
    // not be captured.
    NSLogCapture log;
    EXPECT_FALSE(
        QtLinkSocketPath(books.path()).startsWith(QString::fromStdString(open.path().string())));
    const std::vector<std::string> lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find("XDG_RUNTIME_DIR " + open.path().string() + " is not") != line.npos;
    })) << "the directory refused is named";
    qputenv("XDG_RUNTIME_DIR", saved);
}

TEST(CardletLinkCheck, AcceptsOnlyBoundedCardletLinks) {
    struct Case {
        std::string text;
        bool accepted;
        const char* why;
    };
    const Case cases[] = {
        {"cardlet://add/YnBsaXN0", true, "an import link"},
        {"Cardlet://add/x", true, "the scheme in another case"},
        {"", false, "empty"},
        {"http://example.com/", false, "a web address"},
        {"cardlet", false, "no colon"},
        {"cardlet://add/" + std::string(kQtMaxForwardedLinkBytes, 'A'), false, "over 1 MiB"},
    };
    for (const Case& c : cases) {
        // Fresh for each case: the checker has to leave it empty for an accepted link and fill it
        // for a refused one, so a refusal can be explained.
        std::string why;
        EXPECT_EQ(QtCheckCardletLink(c.text, &why) != nullptr, c.accepted) << c.why;
        EXPECT_EQ(why.empty(), c.accepted) << c.why;
    }
}

}  // namespace
}  // namespace qttest
