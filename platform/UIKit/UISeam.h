#pragma once
// One replaceable service of the platform (the mail hand-over, the picture scaler, the
// clipboard): the one a backend or a test set, else a default made on first use. Any thread.
#include <memory>
#include <mutex>

template <class Service, class Default>
class UISeam {
  public:
    std::shared_ptr<Service> get() {
        std::lock_guard lock(mutex_);
        if (!service_)
            service_ = std::make_shared<Default>();
        return service_;
    }
    // Nothing puts the default back.
    void set(std::shared_ptr<Service> service) {
        std::lock_guard lock(mutex_);
        service_ = std::move(service);
    }

  private:
    std::mutex mutex_;
    std::shared_ptr<Service> service_;
};
