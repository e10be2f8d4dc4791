#pragma once
// A D-Bus session bus of the test's own (dbus-daemon on a socket in the test's directory) and a
// desktop portal on it that answers the one setting the window reads, the freedesktop appearance
// colour scheme, from a thread of its own; it can also announce a change as the real portal
// does. Used by the window tests in-process and by the end-to-end runs of the binary.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

class PrivateSessionBus {
  public:
    // environment: what the daemon and the services it starts on demand (the accessibility
    // bus launcher, say) run with; nothing of the test's own environment leaks in.
    explicit PrivateSessionBus(const std::filesystem::path& dir,
                               std::vector<std::string> environment = {})
        : socket_(dir / "bus") {
        std::filesystem::create_directories(dir);
        std::vector<std::string> args = {"/usr/bin/dbus-daemon", "--session", "--nofork",
                                         "--nopidfile", "--address=" + address()};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
    }
    ~PrivateSessionBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Waits (up to a minute) for the daemon's socket.
    bool waitUntilListening() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (pid_ > 0 && !std::filesystem::exists(socket_)) {
            if (std::chrono::steady_clock::now() > deadline || ::waitpid(pid_, nullptr, WNOHANG))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return pid_ > 0;
    }
    std::string address() const { return "unix:path=" + socket_.string(); }

  private:
    std::filesystem::path socket_;
    pid_t pid_ = -1;
};

// org.freedesktop.portal.Settings, the part of it that answers the colour scheme.
class FakePortal : public QDBusVirtualObject {
  public:
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    std::atomic<uint> scheme{1};  // 1 prefers dark, 2 light, 0 no preference

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("Read") || message.arguments().size() != 2 ||
            message.arguments()[0].toString() != QLatin1String("org.freedesktop.appearance") ||
            message.arguments()[1].toString() != QLatin1String("color-scheme")) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, "no such setting"));
            return true;
        }
        // Read answers the value in a variant inside a variant, as the real portal does.
        const QVariant inner =
            QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme.load())));
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
        return true;
    }
};

// The portal served on the bus under its well-known name, from its own thread (so that a
// blocking read on the test's thread still gets its answer).
class PortalService {
  public:
    explicit PortalService(const std::string& address)
        : connection_(QDBusConnection::connectToBus(QString::fromStdString(address),
                                                    QStringLiteral("fake-portal"))) {
        thread_.start();
        portal_ = new FakePortal;
        portal_->moveToThread(&thread_);
        ok_ = connection_.isConnected() &&
              connection_.registerService(QStringLiteral("org.freedesktop.portal.Desktop")) &&
              connection_.registerVirtualObject(QString::fromLatin1(FakePortal::kPath), portal_);
    }
    ~PortalService() {
        connection_.unregisterObject(QString::fromLatin1(FakePortal::kPath));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
        portal_->deleteLater();
        thread_.quit();
        thread_.wait();
    }
    bool ok() const { return ok_; }
    FakePortal& portal() { return *portal_; }
    QDBusConnection& connection() { return connection_; }
    bool unregister() {
        return connection_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    // The portal's SettingChanged signal for a new colour scheme.
    bool announce(uint scheme) {
        portal_->scheme = scheme;
        QDBusMessage signal = QDBusMessage::createSignal(
            QString::fromLatin1(FakePortal::kPath),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
        return connection_.send(signal);
    }

  private:
    QDBusConnection connection_;
    QThread thread_;
    FakePortal* portal_ = nullptr;
    bool ok_ = false;
};
