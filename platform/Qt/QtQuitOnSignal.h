#pragma once
// While one exists, SIGINT and SIGTERM end the event loop the way closing the window does, so
// that workers still finish before the process ends. A second signal, once the loop has ended,
// ends the process at once.
#include <QObject>
#include <QSocketNotifier>
#include <memory>

class QtQuitOnSignal : public QObject {
    Q_OBJECT
  public:
    QtQuitOnSignal();
    ~QtQuitOnSignal() override;
    bool isActive() const { return notifier_ != nullptr; }

  private:
    std::unique_ptr<QSocketNotifier> notifier_;
};
