#pragma once
// One running instance per user and address book: a "cardlet LINK" started while an instance of
// the same book runs hands the link to it over a local socket and ends; on another book
// (--data-dir, --demo) it starts an instance of its own. The socket lives in the user's runtime
// directory (XDG_RUNTIME_DIR), is named for the user and the book, and only that user may
// connect to it.
//
// The exchange: the client sends the link's length (4 bytes, big-endian) and the link's bytes;
// the server answers one byte, 'K' when it took the link or 'R' when it refused it. A length of 0
// asks the running instance only to show its window.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class NSURL;
class QSocketNotifier;

// Forwarded links are bounded; an import link with a picture stays well below this.
inline constexpr qsizetype kQtMaxForwardedLinkBytes = 1024 * 1024;

// The link when the text is a well-formed "cardlet:" URL, or a "file:" URL of a local file (a
// vCard file opened with Cardlet), of at most the forwarded size; otherwise nothing, with the
// reason in *why.
std::shared_ptr<NSURL> QtCheckCardletLink(std::string_view text, std::string* why = nullptr);

// The socket's path for this user and the book in the data directory:
// <runtime directory>/cardlet-<uid>-<hash of the directory's canonical path>.socket, so that two
// spellings of one directory (a link, "..") meet and two books never do. Empty when no private
// runtime directory is available (said in the log, naming the directory refused).
QString QtLinkSocketPath(const std::filesystem::path& dataDirectory);

class QtLinkServer : public QObject {
    Q_OBJECT
  public:
    // Called on the main thread with each accepted link (nothing: the window should only show).
    using Handler = std::function<void(std::shared_ptr<NSURL> link)>;

    explicit QtLinkServer(Handler handler, QObject* parent = nullptr);
    ~QtLinkServer() override;

    // Listens on the path (removing a stale socket that nobody answers on); answers whether it
    // listens. False also when another instance answers there.
    [[nodiscard]] bool listen(const QString& path);

  private:
    class Connection;
    void accept();
    void deliver(std::shared_ptr<NSURL> link);

    Handler handler_;
    // The listening socket (a plain Unix-domain socket: Qt Network and the libraries it brings
    // would cost every window's start for this one socket) and the path it is bound to.
    int fd_ = -1;
    QByteArray path_;
    // The socket file's inode, so that only this instance's own socket is removed at the end.
    unsigned long inode_ = 0;
    QSocketNotifier* notifier_ = nullptr;
};

class QtLinkClient {
  public:
    enum class Result { NoServer, Delivered, Refused, Failed };

    // Hands the link (empty: only show the window) to the instance listening on the path; blocks
    // until it answered or the timeout passed. Needs no event loop.
    static Result forward(const QString& path, std::string_view link,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5));
};
