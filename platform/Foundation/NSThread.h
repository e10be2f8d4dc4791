#pragma once
// Worker threads and the hand-over to the main thread. A worker holds its target and object until
// it ends; workers are counted so that tests and the application's exit can wait for them.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>

#include "Foundation/NSRunLoop.h"

class NSThread {
  public:
    // Starts a counted worker running the body. When it has run, the body (and the target it
    // holds) is handed to the main queue to be given up there, before the worker stops counting:
    // a screen whose worker outlives it is destroyed on the main thread, with its views. Should no thread be available, the failure is
    // logged and the body runs on the calling thread instead, so that the work is not lost.
    static void detach(std::function<void()> body);

    // detachNewThreadSelector:toTarget:withObject: with no object.
    template <class T, class U>
    static void detachNewThreadSelector(void (U::*selector)(), std::shared_ptr<T> target) {
        detach([target = std::move(target), selector] { ((*target).*selector)(); });
    }
    // ... and with an object (a shared object, or any value such as a keyed record), kept alive
    // with the target until the worker ends.
    template <class T, class U, class A>
    static void detachNewThreadSelector(void (U::*selector)(const A&), std::shared_ptr<T> target,
                                        std::type_identity_t<A> object) {
        detach([target = std::move(target), selector, object = std::move(object)] {
            ((*target).*selector)(object);
        });
    }

    static size_t runningWorkers();
    // Blocks until no worker runs (or the timeout passes); answers whether none runs. Does not
    // drain the main queue: on the main thread use NSRunLoop::runUntilWorkersDone instead.
    static bool waitForWorkers(std::chrono::milliseconds timeout = std::chrono::seconds(30));
};

// performSelectorOnMainThread:withObject:waitUntilDone: — the target (and object) are kept alive
// until the step has run on the main thread, and given up there. Waiting from a worker blocks it
// until the main thread has run the step; on the main thread the step runs at once.
template <class T, class U>
void performSelectorOnMainThread(std::shared_ptr<T> target, void (U::*selector)(),
                                 bool waitUntilDone) {
    auto step = [target = std::move(target), selector] { ((*target).*selector)(); };
    if (waitUntilDone) {
        NSRunLoop::mainRunLoop().postAndWait(std::move(step));
    } else {
        NSRunLoop::mainRunLoop().post(std::move(step));
    }
}
template <class T, class U, class A>
void performSelectorOnMainThread(std::shared_ptr<T> target, void (U::*selector)(const A&),
                                 std::type_identity_t<A> object, bool waitUntilDone) {
    auto step = [target = std::move(target), selector, object = std::move(object)] {
        ((*target).*selector)(object);
    };
    if (waitUntilDone) {
        NSRunLoop::mainRunLoop().postAndWait(std::move(step));
    } else {
        NSRunLoop::mainRunLoop().post(std::move(step));
    }
}

// The per-thread memory scope a worker opens first and closes last. Reference counting frees
// objects as they go, so the scope only counts its nesting on its thread; a worker that ends with
// a scope still open (one made with new and never deleted) is reported, and stops debug builds.
class NSAutoreleasePool {
  public:
    NSAutoreleasePool();
    ~NSAutoreleasePool();
    NSAutoreleasePool(const NSAutoreleasePool&) = delete;
    NSAutoreleasePool& operator=(const NSAutoreleasePool&) = delete;
    static int depth();  // open scopes on this thread
};
