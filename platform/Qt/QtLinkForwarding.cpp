#include "Qt/QtLinkForwarding.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include "Foundation/NSLog.h"
#include "Foundation/NSURL.h"

namespace {

constexpr char kAccepted = 'K';
constexpr char kRefused = 'R';
// A client that has not sent its link by then is dropped, so that a stuck peer holds nothing.
constexpr int kServerReadTimeoutMs = 5000;
// Connections served at once; more wait in the listen queue.
constexpr int kMaxPendingConnections = 8;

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
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// The peer of a local socket runs as the same user.
bool peerIsSameUser(qintptr descriptor) {
    struct ucred cred {};
    socklen_t length = sizeof cred;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return false;
    return cred.uid == ::getuid();
}

}  // namespace

std::shared_ptr<NSURL> QtCheckCardletLink(std::string_view text, std::string* why) {
    const auto fail = [&](const char* reason) -> std::shared_ptr<NSURL> {
        if (why)
            *why = reason;
        return nullptr;
    };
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

QtLinkServer::QtLinkServer(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.setMaxPendingConnections(kMaxPendingConnections);
    connect(&server_, &QLocalServer::newConnection, this, &QtLinkServer::accept);
}

QtLinkServer::~QtLinkServer() {
    server_.close();
}

bool QtLinkServer::listen(const QString& path) {
    if (path.isEmpty())
        return false;
    // Asked first, because listening with access options moves the new socket over an existing
    // one: a live instance would lose its socket without noticing.
    if (QFileInfo::exists(path)) {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500)) {
            probe.abort();
            return false;
        }
        // Left behind by an instance that ended without cleaning up.
        QLocalServer::removeServer(path);
    }
    return server_.listen(path);
}

void QtLinkServer::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        if (!peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        QTimer::singleShot(kServerReadTimeoutMs, socket, [socket] { socket->abort(); });
        read(socket);
    }
}

void QtLinkServer::read(QLocalSocket* socket) {
    if (socket->property("answered").toBool())
        return;
    if (socket->bytesAvailable() < 4)
        return;
    char header[4];
    socket->peek(header, 4);
    const quint32 length = qFromBigEndian<quint32>(header);
    const auto answer = [socket](char reply) {
        socket->setProperty("answered", true);
        socket->write(&reply, 1);
        socket->flush();
        socket->disconnectFromServer();
    };
    if (length > static_cast<quint32>(kQtMaxForwardedLinkBytes)) {
        NSLog("cardlet: refused a forwarded link of " + std::to_string(length) +
              " bytes (more than 1 MiB)");
        answer(kRefused);
        return;
    }
    if (socket->bytesAvailable() < 4 + static_cast<qint64>(length))
        return;
    socket->skip(4);
    const QByteArray link = socket->read(length);
    if (link.isEmpty()) {
        answer(kAccepted);
        if (handler_)
            handler_(nullptr);
        return;
    }
    std::string why;
    auto url = QtCheckCardletLink(std::string_view(link.constData(), link.size()), &why);
    if (!url) {
        NSLog("cardlet: refused a forwarded link: " + why);
        answer(kRefused);
        return;
    }
    answer(kAccepted);
    if (handler_)
        handler_(std::move(url));
}

QtLinkClient::Result QtLinkClient::forward(const QString& path, std::string_view link,
                                           std::chrono::milliseconds timeout) {
    if (path.isEmpty() || !QFileInfo::exists(path))
        return Result::NoServer;
    if (link.size() > static_cast<size_t>(kQtMaxForwardedLinkBytes))
        return Result::Refused;
    const int ms = static_cast<int>(timeout.count());
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(ms))
        return Result::NoServer;
    char header[4];
    qToBigEndian<quint32>(static_cast<quint32>(link.size()), header);
    QByteArray message(header, 4);
    message.append(link.data(), static_cast<qsizetype>(link.size()));
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(ms))
            return Result::Failed;
    }
    if (socket.bytesAvailable() < 1 && !socket.waitForReadyRead(ms))
        return Result::Failed;
    char reply = 0;
    if (socket.read(&reply, 1) != 1)
        return Result::Failed;
    socket.disconnectFromServer();
    return reply == kAccepted ? Result::Delivered : Result::Refused;
}
