#pragma once
// The application loop on Qt: the QGuiApplication, the window, the main-thread queue drained on
// Qt's event loop (woken by every post, never polled), the single-instance link socket, and the
// two runs without a display (--screenshot, --script).
//
// main calls QtInstallBackend before UIApplicationMain and QtUninstallBackend after it:
//
//   if (auto status = QtInstallBackend(argc, argv)) return *status;
//   int status = UIApplicationMain(argc, argv, nullptr, "CardletAppDelegate");
//   QtUninstallBackend();
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Qt/QtLaunchOptions.h"
#include "UIKit/UIApplication.h"

class QtColorScheme;
class QtLinkServer;
class QtWindow;

// Runs closures on the main thread's Qt event loop from any thread, through the target object
// while one is attached; without one (before start, after stop) their closures are dropped. It
// lives as long as the backend, so that other threads may use it at any time.
class QtMainThreadPoster {
  public:
    // Answers whether the closure is on its way.
    bool post(std::function<void()> fn);
    void attach(QObject* target);
    void detach() { attach(nullptr); }

    // A drain or a repaint is already on its way: further requests ride along.
    std::atomic<bool> drainQueued{false};
    std::atomic<bool> repaintQueued{false};

  private:
    std::mutex mutex_;
    QObject* target_ = nullptr;
};

class QtApplicationBackend : public UIApplicationBackend {
  public:
    explicit QtApplicationBackend(QtLaunchOptions options);
    ~QtApplicationBackend() override;

    // Makes the window, connects the main-thread queue to the event loop and, for the window
    // mode, starts listening for links from other instances. Main thread; needs the application
    // object.
    void start();
    // The opposite of start; also called by the destructor.
    void stop();

    int run(UIApplication& application) override;
    void setNeedsDisplay() override;

    QtWindow* window() const { return window_.get(); }

    // The link socket's path as the install already worked it out for this book, so that start
    // does not work it out again (empty: no private runtime directory).
    void setLinkSocketPath(QString path) { linkSocket_ = std::move(path); }

    // Processes Qt events and the main queue until the queue is empty and no worker runs, or the
    // timeout passes; answers whether everything came to rest.
    bool settle(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Drains the main-thread queue now and shows the result.
    void drainMainQueue();

    // The screen as a PNG file at the window's device pixel ratio; answers whether it was written.
    [[nodiscard]] bool writeScreenshot(const std::filesystem::path& file, std::string* error);

  private:
    QtLaunchOptions options_;
    std::unique_ptr<QtWindow> window_;
    std::unique_ptr<QtLinkServer> server_;
    std::unique_ptr<QtColorScheme> colorScheme_;
    std::optional<QString> linkSocket_;
    const std::shared_ptr<QtMainThreadPoster> poster_ = std::make_shared<QtMainThreadPoster>();
    bool started_ = false;
};

// Installs the Qt backend for UIApplicationMain: checks the window's command line, hands a link
// to an instance that runs already, makes the application object, installs the text measurer, the
// URL opener and the backend. Answers an exit status when the process should end instead of
// starting the application (a link handed over, bad arguments, no display).
[[nodiscard]] std::optional<int> QtInstallBackend(int argc, char* argv[]);
// Takes everything down again, the application object last.
void QtUninstallBackend();
// The installed backend (nothing before QtInstallBackend).
std::shared_ptr<QtApplicationBackend> QtInstalledBackend();

// The message and status for a window that cannot open because there is no display.
bool QtDisplayAvailable();
inline constexpr int kQtNoDisplayStatus = 2;
