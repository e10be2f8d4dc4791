#pragma once
// Worker threads and the hand-over to the main thread. A worker holds its target and object until
// it ends; workers are counted so that tests and the application's exit can wait for them.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "Foundation/NSRunLoop.h"

class NSThread {
public:
    // Starts a counted worker running the body.
    static void detach(std::function<void()> body);

    // detachNewThreadSelector:toTarget:withObject: with no object.
    template <class T, class U>
    static void detachNewThreadSelector(void (U::*selector)(), std::shared_ptr<T> target) {
        detach([target = std::move(target), selector] { ((*target).*selector)(); });
    }
    // ... and with an object, kept alive with the target until the worker ends.
    template <class T, class U, class O, class P>
    static void detachNewThreadSelector(void (U::*selector)(const std::shared_ptr<P>&),
                                        std::shared_ptr<T> target, std::shared_ptr<O> object) {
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
// until the step has run on the main thread.
template <class T, class U>
void performSelectorOnMainThread(std::shared_ptr<T> target, void (U::*selector)(),
                                 bool waitUntilDone) {
    auto step = [target = std::move(target), selector] { ((*target).*selector)(); };
    if (waitUntilDone) {
        NSRunLoop::mainRunLoop().postAndWait(step);
    } else {
        NSRunLoop::mainRunLoop().post(step);
    }
}
template <class T, class U, class O, class P>
void performSelectorOnMainThread(std::shared_ptr<T> target,
                                 void (U::*selector)(const std::shared_ptr<P>&),
                                 std::shared_ptr<O> object, bool waitUntilDone) {
    auto step = [target = std::move(target), selector, object = std::move(object)] {
        ((*target).*selector)(object);
    };
    if (waitUntilDone) {
        NSRunLoop::mainRunLoop().postAndWait(step);
    } else {
        NSRunLoop::mainRunLoop().post(step);
    }
}

// The per-thread memory scope a worker opens first and closes last. Reference counting frees
// objects as they go, so the scope only counts its nesting; a worker that forgets to close one is
// caught in debug builds.
class NSAutoreleasePool {
public:
    NSAutoreleasePool();
    ~NSAutoreleasePool();
    NSAutoreleasePool(const NSAutoreleasePool&) = delete;
    NSAutoreleasePool& operator=(const NSAutoreleasePool&) = delete;
    static int depth();  // open scopes on this thread
};
