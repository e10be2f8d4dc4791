#pragma once
// Target and action: what a control or bar button sends when it is used. An action is a member
// function bound to a target that it does not own (the target is locked just before each call, so
// a target that has gone receives nothing), or a closure.
//
//   UIAction::make(screen, &Screen::doRightNavButton)   // void Screen::doRightNavButton()
//   UIAction::make(screen, &Screen::switchAction)       // void Screen::switchAction(
//                                                       //     const std::shared_ptr<UISwitch>&)
#include <functional>
#include <memory>
#include <utility>

#include "Foundation/NSObject.h"

class UIAction {
  public:
    using Block = std::function<void(const std::shared_ptr<NSObject>& sender)>;

    UIAction() = default;

    // The target's member function without arguments.
    template <class T, class U>
    static UIAction make(const std::shared_ptr<T>& target, void (U::*selector)()) {
        std::weak_ptr<T> weak = target;
        UIAction action([weak, selector](const std::shared_ptr<NSObject>&) {
            auto strong = weak.lock();
            if (!strong)
                return false;
            ((*strong).*selector)();
            return true;
        });
        action.target_ = identity(target.get());
        return action;
    }
    // The target's member function given the sender (the switch, the bar button); a sender of
    // another type calls nothing.
    template <class T, class U, class S>
    static UIAction make(const std::shared_ptr<T>& target,
                         void (U::*selector)(const std::shared_ptr<S>&)) {
        std::weak_ptr<T> weak = target;
        UIAction action([weak, selector](const std::shared_ptr<NSObject>& sender) {
            auto strong = weak.lock();
            auto typed = std::dynamic_pointer_cast<S>(sender);
            if (!strong || !typed)
                return false;
            ((*strong).*selector)(typed);
            return true;
        });
        action.target_ = identity(target.get());
        return action;
    }
    // A closure; it owns what it captures, so capture weak references to what must not be kept.
    static UIAction withBlock(Block block) {
        return UIAction([block = std::move(block)](const std::shared_ptr<NSObject>& sender) {
            block(sender);
            return true;
        });
    }

    // Sends the action; answers whether anything was called.
    bool send(const std::shared_ptr<NSObject>& sender) const { return call_ && call_(sender); }
    explicit operator bool() const { return static_cast<bool>(call_); }
    // Whether this action was made with that target (for removing targets).
    bool hasTarget(const void* target) const { return target_ && target_ == target; }

  private:
    explicit UIAction(std::function<bool(const std::shared_ptr<NSObject>&)> call)
        : call_(std::move(call)) {}
    template <class T>
    static const void* identity(T* target) {
        if constexpr (std::is_base_of_v<NSObject, T>) {
            return static_cast<const NSObject*>(target);
        } else {
            return static_cast<const void*>(target);
        }
    }

    std::function<bool(const std::shared_ptr<NSObject>&)> call_;
    const void* target_ = nullptr;
};
