#pragma once
// Shared between the view platform's own files; not for the layers above.
#include <memory>

class UIView;
class UIViewController;

namespace uikit_internal {

// While one exists (on the main thread), adding a screen's view to a window or removing it sends
// no appearance calls: presentation sends its own, in its own order.
class AppearanceSuppression {
  public:
    AppearanceSuppression();
    ~AppearanceSuppression();
    AppearanceSuppression(const AppearanceSuppression&) = delete;
    AppearanceSuppression& operator=(const AppearanceSuppression&) = delete;
    static bool active();
};

// A strong reference to the object when a shared_ptr owns it, else nothing.
template <class T, class S>
std::shared_ptr<T> strongSelf(S* object) {
    auto owned = object->weak_from_this().lock();
    return owned ? std::static_pointer_cast<T>(owned) : nullptr;
}
template <class T, class S>
std::weak_ptr<T> weakSelf(S* object) {
    return strongSelf<T>(object);
}

}  // namespace uikit_internal
