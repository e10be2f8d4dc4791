#pragma once
// The main run loop: a queue of closures run on the main thread, in the order posted. The window
// backend drains it on its own event loop (woken by the wake-up handler at each post); tests and
// the command line drain it themselves with runUntilIdle().
#include <chrono>
#include <cstddef>
#include <functional>

class NSRunLoop {
  public:
    static NSRunLoop& mainRunLoop();

    // Any thread. Queues the closure for the main thread; never waits. Closures posted from one
    // thread run in the order they were posted. The closure is destroyed on the main thread right
    // after it has run, so whatever it holds is given up there.
    void post(std::function<void()> fn);
    // Any thread. Runs the closure on the main thread and returns when it has run; on the main
    // thread itself it runs at once. A worker that calls it blocks until the main thread drains
    // the queue (runUntilIdle, runUntilWorkersDone or the window's event loop).
    void postAndWait(std::function<void()> fn);

    // Main thread. Runs queued closures, including those they post, until the queue is empty;
    // answers how many ran.
    size_t runUntilIdle();
    // Main thread. Drains the queue until no worker is running and the queue is empty, or the
    // timeout passes; answers whether it became idle.
    bool runUntilWorkersDone(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Called from the posting thread after every post, so that an event loop can wake up and call
    // runUntilIdle() on the main thread. It must not block; an empty handler removes it.
    void setWakeUpHandler(std::function<void()> handler);

    bool hasPending() const;

    NSRunLoop(const NSRunLoop&) = delete;
    NSRunLoop& operator=(const NSRunLoop&) = delete;

  private:
    NSRunLoop() = default;
};

// The thread that runs the application loop: the process's initial thread, unless another thread
// adopted the role (a test that plays the main thread on a thread of its own).
bool NSIsMainThread();
void NSAdoptCurrentThreadAsMain();

// Debug builds stop on a view touched off the main thread.
#ifdef NDEBUG
#define NSAssertMainThread() ((void)0)
#else
#define NSAssertMainThread() NSAssertMainThreadImpl(__FILE__, __LINE__)
#endif
// Aborts with a message naming the place when called off the main thread.
void NSAssertMainThreadImpl(const char* file, int line);
