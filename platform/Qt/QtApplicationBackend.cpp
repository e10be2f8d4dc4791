#include "Qt/QtApplicationBackend.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QScreen>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "Foundation/CardletPaths.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"
#include "Qt/QtColorScheme.h"
#include "Qt/QtImageScaler.h"
#include "Qt/QtLinkForwarding.h"
#include "Qt/QtPasteboard.h"
#include "Qt/QtQuitOnSignal.h"
#include "Qt/QtScriptRunner.h"
#include "Qt/QtTextLayout.h"
#include "Qt/QtTextMeasurer.h"
#include "Qt/QtURLOpener.h"
#include "Qt/QtWindow.h"
#include "UIKit/UIMailHandOver.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITextMeasurer.h"

namespace {

// How long the process waits, at its end, for workers that are still running.
constexpr auto kExitWorkerWait = std::chrono::seconds(30);

// Members are destroyed in reverse order, so the backend goes before the application, and the
// application before the strings its argv points to.
struct Installed {
    // QGuiApplication keeps references to the argument count and vector for its whole life.
    int argc = 0;
    std::vector<std::string> argStorage;
    std::vector<char*> argv;
    // The file: URLs that stand in the arguments for files given by their paths.
    std::deque<std::string> fileURLs;
    std::unique_ptr<QGuiApplication> application;
    std::shared_ptr<QtApplicationBackend> backend;
};

Installed& installed() {
    static Installed state;
    return state;
}

void say(const std::string& line) {
    std::fputs(("cardlet: " + line + "\n").c_str(), stderr);
}

// A variable set to empty text counts as not set.
bool envSet(const char* name) {
    return !qEnvironmentVariableIsEmpty(name);
}

}  // namespace

// The lock is held through the queuing, so detach cannot take the target away between the check
// and the call. A queued closure runs later from the event loop, not under this lock, so it may
// post again.
bool QtMainThreadPoster::post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    if (!target_)
        return false;
    return QMetaObject::invokeMethod(target_, std::move(fn), Qt::QueuedConnection);
}

void QtMainThreadPoster::attach(QObject* target) {
    std::lock_guard lock(mutex_);
    target_ = target;
}

bool QtDisplayAvailable() {
    return envSet("QT_QPA_PLATFORM") || envSet("DISPLAY") || envSet("WAYLAND_DISPLAY");
}

QtApplicationBackend::QtApplicationBackend(QtLaunchOptions options)
    : options_(std::move(options)) {}

QtApplicationBackend::~QtApplicationBackend() {
    stop();
}

void QtApplicationBackend::start() {
    if (started_)
        return;
    started_ = true;
    window_ = std::make_unique<QtWindow>();
    // Light or dark as the desktop prefers, followed while the application runs. Only asked
    // here: the answer is applied when it comes, so the first frame never waits for a portal
    // that answers late or not at all (the runs without a display wait for it in run()).
    colorScheme_ = std::make_unique<QtColorScheme>(QDBusConnection::sessionBus(), [this] {
        if (window_)
            window_->modelChanged();
    });
    colorScheme_->begin();
    if (auto icon = NSBundle::mainBundle()->pathForResource("cardlet", "png"))
        window_->setIcon(QIcon(QString::fromStdString(*icon)));
    poster_->attach(window_.get());

    // Every post wakes the event loop once; posts while a drain is already queued ride along.
    std::weak_ptr<QtMainThreadPoster> poster = poster_;
    const auto wake = [this, poster] {
        auto strong = poster.lock();
        if (!strong || strong->drainQueued.exchange(true))
            return;
        if (!strong->post([this] { drainMainQueue(); }))
            strong->drainQueued = false;
    };
    NSRunLoop::mainRunLoop().setWakeUpHandler(wake);
    // Work posted before the loop existed.
    if (NSRunLoop::mainRunLoop().hasPending())
        wake();

    if (options_.mode == QtLaunchOptions::Mode::Window) {
        // On the desktop the window opens at a desktop size (within the screen); the runs
        // without a display keep the phone's 320 x 480 unless a script resizes them.
        QSize size(QtWindow::kDesktopWidth, QtWindow::kDesktopHeight);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            size = size.boundedTo(screen->availableGeometry().size());
        window_->resize(size.expandedTo(window_->minimumSize()));
        server_ = std::make_unique<QtLinkServer>([this](std::shared_ptr<NSURL> link) {
            if (link)
                UIApplication::sharedApplication()->deliverURL(std::move(link));
            if (window_) {
                window_->show();
                window_->raise();
                window_->requestActivate();
            }
        });
        const QString path =
            linkSocket_ ? *linkSocket_ : QtLinkSocketPath(CardletPaths::dataDirectory());
        if (!server_->listen(path))
            NSLog("cardlet: not listening for links from other instances at " + path.toStdString());
    }
}

void QtApplicationBackend::stop() {
    if (!started_)
        return;
    started_ = false;
    NSRunLoop::mainRunLoop().setWakeUpHandler({});
    poster_->detach();
    poster_->drainQueued = false;
    poster_->repaintQueued = false;
    server_.reset();
    colorScheme_.reset();
    window_.reset();
}

void QtApplicationBackend::drainMainQueue() {
    // Cleared before the queue runs, so that work posted during the drain queues another one
    // instead of being missed.
    poster_->drainQueued.store(false);
    NSRunLoop::mainRunLoop().runUntilIdle();
    if (window_)
        window_->modelChanged();
}

void QtApplicationBackend::setNeedsDisplay() {
    if (poster_->repaintQueued.exchange(true))
        return;
    const bool queued = poster_->post([this] {
        // Cleared before the update, so a request made during it queues a new repaint.
        poster_->repaintQueued.store(false);
        if (window_)
            window_->modelChanged();
    });
    if (!queued)
        poster_->repaintQueued = false;
}

// Each round handles Qt events, waits for the workers within the time left, then handles the
// events that caused. The deadline is fixed once, so extra rounds do not extend the timeout.
bool QtApplicationBackend::settle(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The cast drops fractions: with 0.6 ms left the count is 0 and the wait ends as timed
        // out.
        if (left.count() <= 0)
            return false;
        // Blocks until a worker posts or ends: no polling.
        if (!NSRunLoop::mainRunLoop().runUntilWorkersDone(left))
            return false;
        if (window_)
            window_->modelChanged();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The events just handled may have posted work or started a worker, in which case another
        // round is needed.
        if (!NSRunLoop::mainRunLoop().hasPending() && NSThread::runningWorkers() == 0)
            return true;
    }
}

bool QtApplicationBackend::writeScreenshot(const std::filesystem::path& file, std::string* error) {
    if (!window_) {
        if (error)
            *error = "no window";
        return false;
    }
    const QImage image = window_->renderer().renderFrame(window_->devicePixelRatio(), false);
    const QString path = QString::fromStdString(file.string());
    if (!image.save(path, "PNG")) {
        if (error)
            *error = "cannot write " + file.string();
        return false;
    }
    return true;
}

int QtApplicationBackend::run(UIApplication& /*application*/) {
    start();
    int status = 0;
    switch (options_.mode) {
        case QtLaunchOptions::Mode::Window: {
            const QtQuitOnSignal quitOnSignal;
            window_->show();
            status = QGuiApplication::exec();
            break;
        }
        case QtLaunchOptions::Mode::Screenshot: {
            // The picture shows the desktop's preference, as the window would a moment later.
            colorScheme_->waitForAnswer();
            if (!settle())
                say("the screen did not come to rest in time; taking the screenshot anyway");
            std::string error;
            if (!writeScreenshot(options_.screenshotFile, &error)) {
                say(error);
                status = 1;
            }
            break;
        }
        case QtLaunchOptions::Mode::Script:
            colorScheme_->waitForAnswer();
            status = QtRunScript(*this, options_.scriptFile, options_.screenshotDir);
            break;
    }
    // Workers finish what they started (an import, a send) before the process ends; what they
    // hand over meanwhile still runs.
    if (!NSRunLoop::mainRunLoop().runUntilWorkersDone(kExitWorkerWait))
        say("workers still running at exit");
    return status;
}

std::shared_ptr<QtApplicationBackend> QtInstalledBackend() {
    return installed().backend;
}

std::optional<int> QtInstallBackend(int argc, char* argv[]) {
    Installed& state = installed();
    if (state.backend)
        return std::nullopt;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = QtLaunchOptions::parse(args, &error);
    if (!options) {
        say(error + " (see cardlet --help)");
        return 2;
    }

    // A file given by its path reaches the application as its file: URL, the way the
    // application takes what it is asked to open.
    for (const auto& [index, url] : options->fileArguments) {
        state.fileURLs.push_back(url);
        argv[index + 1] = state.fileURLs.back().data();
    }

    QString socket;
    if (options->mode == QtLaunchOptions::Mode::Window) {
        // An instance that runs already takes the links (or just comes to the front).
        // Only an instance of the same book: a link for another book starts an instance of its own.
        socket = QtLinkSocketPath(CardletPaths::dataDirectory());
        std::vector<std::string> toSend = options->links;
        if (toSend.empty())
            toSend.emplace_back();
        bool forwarded = false;
        for (const std::string& link : toSend) {
            const auto result = QtLinkClient::forward(socket, link);
            if (result == QtLinkClient::Result::NoServer && !forwarded)
                break;
            if (result != QtLinkClient::Result::Delivered) {
                say(result == QtLinkClient::Result::Refused
                        ? "the running instance refused the link"
                        : "could not hand the link to the running instance");
                return 1;
            }
            forwarded = true;
        }
        if (forwarded)
            return 0;
        if (!QtDisplayAvailable()) {
            say("no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                "run it on a desktop, under xvfb-run (xvfb-run cardlet), or use the command line "
                "(cardlet --help, cardlet --screenshot FILE)");
            return kQtNoDisplayStatus;
        }
    } else if (options->mode == QtLaunchOptions::Mode::Screenshot || !envSet("QT_QPA_PLATFORM")) {
        // Without a display Qt would abort; the offscreen platform paints into memory.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    state.argStorage.assign(argv, argv + argc);
    state.argv.clear();
    for (std::string& arg : state.argStorage)
        state.argv.push_back(arg.data());
    state.argv.push_back(nullptr);
    state.argc = argc;
    QGuiApplication::setDesktopFileName(QStringLiteral("cardlet"));
    state.application = std::make_unique<QGuiApplication>(state.argc, state.argv.data());
    QGuiApplication::setApplicationName(QStringLiteral("cardlet"));

    if (!QtUIFontResolved())
        say("no usable font was found, so text would show as boxes; install fonts-dejavu-core");

    if (QScreen* screen = QGuiApplication::primaryScreen())
        UIScreen::mainScreen()->setScale(screen->devicePixelRatio() > 1 ? 2 : 1);
    UISetTextMeasurer(std::make_shared<QtTextMeasurer>());
    if (!options->urlsFile.empty()) {
        UIApplication::setURLOpener(std::make_shared<QtRecordingURLOpener>(options->urlsFile));
    } else {
        UIApplication::setURLOpener(std::make_shared<QtURLOpener>());
        // Mail goes to the desktop portal or xdg-email, whose outcome is waited for; a scripted
        // run records it through the URL opener above instead.
        UISetMailHandOver(std::make_shared<UIDesktopMailHandOver>());
    }
    UIPasteboard::setGeneralPasteboard(std::make_shared<QtPasteboard>());
    UISetImageScaler(std::make_shared<QtImageScaler>());
    const bool window = options->mode == QtLaunchOptions::Mode::Window;
    state.backend = std::make_shared<QtApplicationBackend>(std::move(*options));
    if (window)
        state.backend->setLinkSocketPath(socket);
    state.backend->start();
    UIApplicationSetBackend(state.backend);
    return std::nullopt;
}

void QtUninstallBackend() {
    Installed& state = installed();
    if (!state.backend)
        return;
    UIApplicationSetBackend(nullptr);
    UIApplication::setURLOpener(nullptr);
    UISetMailHandOver(nullptr);
    UIPasteboard::setGeneralPasteboard(nullptr);
    UISetImageScaler(nullptr);
    // The Qt measurer holds fonts, which must go before the application object.
    UISetTextMeasurer(std::make_shared<UIFixedTextMeasurer>());
    state.backend->stop();
    state.backend.reset();
    state.application.reset();
}
