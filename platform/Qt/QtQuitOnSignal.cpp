/*
 * Turns SIGINT and SIGTERM into an ordinary quit of the event loop. The handler writes a byte to
 * one end of a socket pair, and the notifier on the other end wakes the loop, which restores the
 * former handlers and quits. The descriptors and saved handlers are global, so one object at a
 * time is active.
 */
#include "Qt/QtQuitOnSignal.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <csignal>

namespace {

// The handler may only write to a descriptor; the event loop reads it.
int gSignalFds[2] = {-1, -1};
struct sigaction gPreviousInt {};
struct sigaction gPreviousTerm {};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gSignalFds[0], &byte, 1);
}

void restoreHandlers() {
    ::sigaction(SIGINT, &gPreviousInt, nullptr);
    ::sigaction(SIGTERM, &gPreviousTerm, nullptr);
}

}  // namespace

QtQuitOnSignal::QtQuitOnSignal() {
    // A second object, or a failed socketpair(), leaves this one inactive, and its destructor then
    // touches nothing.
    if (gSignalFds[0] >= 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalFds) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &gPreviousInt);
    ::sigaction(SIGTERM, &action, &gPreviousTerm);
    notifier_ = std::make_unique<QSocketNotifier>(gSignalFds[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [] {
        char byte;
        while (::read(gSignalFds[1], &byte, 1) > 0) {
        }
        restoreHandlers();
        QCoreApplication::quit();
    });
}

QtQuitOnSignal::~QtQuitOnSignal() {
    if (!notifier_)
        return;
    // The notifier must go before the descriptor it watches is closed.
    notifier_.reset();
    restoreHandlers();
    ::close(gSignalFds[0]);
    ::close(gSignalFds[1]);
    gSignalFds[0] = gSignalFds[1] = -1;
}
