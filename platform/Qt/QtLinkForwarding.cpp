#include "Qt/QtLinkForwarding.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>
#include <cerrno>
#include <cstring>

#include "Foundation/NSLog.h"
#include "Foundation/NSURL.h"

namespace {

// The client takes this byte alone as delivery; any other reply counts as refused.
constexpr char kAccepted = 'K';
constexpr char kRefused = 'R';
// A client that has not sent its link by then is dropped, so that a stuck peer holds nothing.
constexpr int kServerReadTimeoutMs = 5000;
// Connections served at once; more wait in the listen queue.
constexpr int kMaxPendingConnections = 8;

// Folds ASCII letters only, independent of the locale, because URL schemes ignore case: "CardLet"
// equals "cardlet".
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// A directory of our own that nobody else can enter or write into.
bool isPrivateDirectory(const QByteArray& path) {
    struct stat st {};
    if (path.isEmpty() || path[0] != '/' || ::stat(path.constData(), &st) != 0)
        return false;
    // 077 masks the group and other bits: mode 0700 passes, while 0750 leaves 050 and fails.
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// The peer of a local socket runs as the same user.
bool peerIsSameUser(int descriptor) {
    struct ucred cred {};
    socklen_t length = sizeof cred;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return false;
    return cred.uid == ::getuid();
}

// The socket address of a path; false when the path does not fit one.
bool addressOf(const QByteArray& path, sockaddr_un* address) {
    *address = {};
    address->sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.constData(), static_cast<size_t>(path.size()));
    return true;
}

using Clock = std::chrono::steady_clock;

// Waits until the descriptor is ready for the events or the deadline passed.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left < 0)
            return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// A connected stream socket to the path, or -1 (nobody listens there, or not in time).
int connectTo(const QByteArray& path, Clock::time_point deadline) {
    sockaddr_un address;
    if (!addressOf(path, &address))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    // A listener whose queue is full answers EAGAIN: try again until the deadline.
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        if (errno == EINTR)
            continue;
        if (errno == EINPROGRESS) {
            int error = 0;
            socklen_t length = sizeof error;
            if (waitFor(fd, POLLOUT, deadline) &&
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                return fd;
            break;
        }
        if (errno != EAGAIN || Clock::now() >= deadline)
            break;
        ::usleep(10000);
    }
    ::close(fd);
    return -1;
}

// Writes all of the bytes before the deadline.
bool sendAll(int fd, const char* data, size_t size, Clock::time_point deadline) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<NSURL> QtCheckCardletLink(std::string_view text, std::string* why) {
    const auto fail = [&](const char* reason) -> std::shared_ptr<NSURL> {
        if (why)
            *why = reason;
        return nullptr;
    };
    // An empty text is an error here, though a forwarded length of 0 is a valid request; read()
    // handles that case before it calls this function.
    if (text.empty())
        return fail("the link is empty");
    if (text.size() > static_cast<size_t>(kQtMaxForwardedLinkBytes))
        return fail("the link is longer than 1 MiB");
    const size_t colon = text.find(':');
    // Besides its own links the application opens local files given to it (vCard files).
    const bool file =
        colon != std::string_view::npos && equalsIgnoringCase(text.substr(0, colon), "file");
    if (colon == std::string_view::npos ||
        (!file && !equalsIgnoringCase(text.substr(0, colon), "cardlet")))
        return fail("not a cardlet: link");
    auto url = NSURL::URLWithString(text);
    if (!url)
        return fail("not a well-formed URL");
    if (file && (url->path().empty() || url->path()[0] != '/' ||
                 (url->host() && !url->host()->empty() && *url->host() != "localhost")))
        return fail("not a local file");
    return url;
}

QString QtLinkSocketPath(const std::filesystem::path& dataDirectory) {
    QByteArray dir = qgetenv("XDG_RUNTIME_DIR");
    if (!dir.isEmpty() && !isPrivateDirectory(dir)) {
        // Someone else could listen there in the instance's place, or read the links.
        NSLog("cardlet: XDG_RUNTIME_DIR " + dir.toStdString() +
              " is not a directory of this user's that only this user may enter; not used");
    }
    if (!isPrivateDirectory(dir)) {
        // Qt's own runtime directory: it makes one of mode 0700 when the variable is unset. Its
        // warning about the unset variable would only repeat what this fallback is for.
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        dir = QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
        qInstallMessageHandler(previous);
        if (!isPrivateDirectory(dir)) {
            NSLog("cardlet: no private runtime directory (" + dir.toStdString() +
                  " is not one); links are not handed to a running instance");
            return {};
        }
    }
    // Canonical as far as it exists: a book not made yet is named as it will be.
    std::error_code error;
    std::filesystem::path book = std::filesystem::weakly_canonical(dataDirectory, error);
    if (error)
        book = dataDirectory.lexically_normal();
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(book.string()),
                                                       QCryptographicHash::Sha256)
                                  .toHex()
                                  .left(32);
    return QFile::decodeName(dir) +
           QStringLiteral("/cardlet-%1-%2.socket").arg(::getuid()).arg(QString::fromLatin1(digest));
}

// One client of the server: it sends the length and the link, gets one byte and is closed.
class QtLinkServer::Connection : public QObject {
  public:
    Connection(QtLinkServer* server, int fd) : QObject(server), server_(server), fd_(fd) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { read(); });
        // A client that has not sent its link by then is dropped, so that a stuck peer holds
        // nothing.
        QTimer::singleShot(kServerReadTimeoutMs, this, [this] { deleteLater(); });
    }
    ~Connection() override { ::close(fd_); }

    void read() {
        if (done_)
            return;
        char chunk[16384];
        for (;;) {
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got > 0) {
                // Never more than one header and the largest link: the rest is not read.
                buffer_.append(chunk, got);
                if (examine())
                    return;
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // The peer went away (or failed) before its link was whole.
            finish();
            return;
        }
    }

  private:
    // True once the exchange is over (answered, or the connection is going).
    bool examine() {
        if (buffer_.size() < 4)
            return false;
        const quint32 length = qFromBigEndian<quint32>(buffer_.constData());
        if (length > static_cast<quint32>(kQtMaxForwardedLinkBytes)) {
            NSLog("cardlet: refused a forwarded link of " + std::to_string(length) +
                  " bytes (more than 1 MiB)");
            answer(kRefused);
            return true;
        }
        if (buffer_.size() < 4 + static_cast<qsizetype>(length))
            return false;
        const QByteArray link = buffer_.mid(4, length);
        if (link.isEmpty()) {
            answer(kAccepted);
            server_->deliver(nullptr);
            return true;
        }
        std::string why;
        auto url = QtCheckCardletLink(std::string_view(link.constData(), link.size()), &why);
        if (!url) {
            NSLog("cardlet: refused a forwarded link: " + why);
            answer(kRefused);
            return true;
        }
        answer(kAccepted);
        server_->deliver(std::move(url));
        return true;
    }

    void answer(char reply) {
        // One byte into a fresh socket's empty send buffer does not block.
        (void)::send(fd_, &reply, 1, MSG_NOSIGNAL);
        ::shutdown(fd_, SHUT_WR);
        finish();
    }

    void finish() {
        done_ = true;
        notifier_->setEnabled(false);
        deleteLater();
    }

    QtLinkServer* server_;
    int fd_;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray buffer_;
    bool done_ = false;
};

QtLinkServer::QtLinkServer(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {}

QtLinkServer::~QtLinkServer() {
    if (fd_ < 0)
        return;
    delete notifier_;
    ::close(fd_);
    // Only the socket this instance made: another that took the path over keeps its own.
    struct stat st {};
    if (::stat(path_.constData(), &st) == 0 && st.st_ino == inode_)
        ::unlink(path_.constData());
}

bool QtLinkServer::listen(const QString& path) {
    if (path.isEmpty() || fd_ >= 0)
        return false;
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address;
    if (!addressOf(native, &address)) {
        NSLog("cardlet: the socket path " + native.toStdString() + " is too long");
        return false;
    }
    // Asked first, because the new socket is moved over an existing one: a live instance would
    // lose its socket without noticing.
    struct stat existing {};
    if (::lstat(native.constData(), &existing) == 0) {
        const int probe = connectTo(native, Clock::now() + std::chrono::milliseconds(500));
        if (probe >= 0) {
            ::close(probe);
            return false;
        }
        // Left behind by an instance that ended without cleaning up.
        ::unlink(native.constData());
    }
    // Bound under a name of its own in the same directory, made the user's only, then moved to
    // its path: nobody else can connect in between, whatever the process's umask.
    const QByteArray staging = native + ".new-" + QByteArray::number(::getpid());
    sockaddr_un stagingAddress;
    if (!addressOf(staging, &stagingAddress)) {
        NSLog("cardlet: the socket path " + staging.toStdString() + " is too long");
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    ::unlink(staging.constData());
    struct stat made {};
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&stagingAddress), sizeof stagingAddress) !=
            0 ||
        ::chmod(staging.constData(), 0600) != 0 || ::listen(fd, kMaxPendingConnections) != 0 ||
        ::rename(staging.constData(), native.constData()) != 0 ||
        ::stat(native.constData(), &made) != 0) {
        ::unlink(staging.constData());
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = native;
    inode_ = made.st_ino;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QtLinkServer::accept);
    return true;
}

void QtLinkServer::accept() {
    for (;;) {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        if (!peerIsSameUser(client)) {
            ::close(client);
            continue;
        }
        auto* connection = new Connection(this, client);
        connection->read();
    }
}

void QtLinkServer::deliver(std::shared_ptr<NSURL> link) {
    if (handler_)
        handler_(std::move(link));
}

QtLinkClient::Result QtLinkClient::forward(const QString& path, std::string_view link,
                                           std::chrono::milliseconds timeout) {
    if (path.isEmpty())
        return Result::NoServer;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return Result::NoServer;
    if (link.size() > static_cast<size_t>(kQtMaxForwardedLinkBytes))
        return Result::Refused;
    // Each step has the whole timeout, as a slow but live instance may need it.
    const auto deadline = [timeout] { return Clock::now() + timeout; };
    const int fd = connectTo(native, deadline());
    if (fd < 0)
        return Result::NoServer;
    char header[4];
    qToBigEndian<quint32>(static_cast<quint32>(link.size()), header);
    Result result = Result::Failed;
    char reply = 0;
    if (sendAll(fd, header, 4, deadline()) && sendAll(fd, link.data(), link.size(), deadline())) {
        const auto end = deadline();
        for (;;) {
            const ssize_t got = ::recv(fd, &reply, 1, 0);
            if (got == 1) {
                result = reply == kAccepted ? Result::Delivered : Result::Refused;
                break;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLIN, end))
                continue;
            break;
        }
    }
    ::close(fd);
    return result;
}
