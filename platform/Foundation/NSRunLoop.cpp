/*
 * Closures from any thread go into one process-wide queue, and the main thread takes them out one
 * at a time and runs them without holding the lock. The mutex and condition of that queue also
 * cover the worker count kept by the foundation_detail functions, so a drain can sleep until
 * either changes. Which thread counts as main is decided apart from this, by an atomic thread id
 * that falls back to the process's initial thread. A worker must post its last closure before it
 * is uncounted, or a drain could report idle too early.
 */
#include "Foundation/NSRunLoop.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Foundation/NSLog.h"
#include "Foundation/WorkerCount.h"

namespace {

// The queue and the worker count share one mutex and one condition, so that a drain waiting for
// "queue empty and no worker" wakes up on either event without polling.
struct MainQueue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> closures;
    size_t workers = 0;
    // Shared, so that post can copy the pointer under the lock and call the handler after
    // unlocking, even if setWakeUpHandler replaces it meanwhile.
    std::shared_ptr<const std::function<void()>> wakeUp;
};

// Never destroyed: a detached worker may still post or end while the process exits.
MainQueue& theQueue() {
    static MainQueue* queue = new MainQueue;
    return *queue;
}

// A default-constructed id means that no thread has adopted the role.
std::atomic<std::thread::id> gAdoptedMainThread{};

bool isInitialThread() {
    // On Linux the initial thread's id is the process id; cached per thread because views ask
    // on every operation.
    thread_local const bool initial = ::gettid() == ::getpid();
    return initial;
}

}  // namespace

bool NSIsMainThread() {
    const std::thread::id adopted = gAdoptedMainThread.load(std::memory_order_acquire);
    if (adopted != std::thread::id())
        return adopted == std::this_thread::get_id();
    return isInitialThread();
}

void NSAdoptCurrentThreadAsMain() {
    gAdoptedMainThread.store(std::this_thread::get_id(), std::memory_order_release);
}

void NSAssertMainThreadImpl(const char* file, int line) {
    if (NSIsMainThread())
        return;
    NSLog(std::string(file) + ":" + std::to_string(line) + ": called off the main thread");
    std::abort();
}

NSRunLoop& NSRunLoop::mainRunLoop() {
    static NSRunLoop* loop = new NSRunLoop;
    return *loop;
}

void NSRunLoop::post(std::function<void()> fn) {
    if (!fn)
        return;
    MainQueue& q = theQueue();
    std::shared_ptr<const std::function<void()>> wakeUp;
    {
        std::lock_guard lock(q.mutex);
        q.closures.push_back(std::move(fn));
        wakeUp = q.wakeUp;
    }
    // Waiters on this condition have different predicates, so waking just one could pick a thread
    // that goes straight back to sleep.
    q.changed.notify_all();
    if (wakeUp)
        (*wakeUp)();
}

void NSRunLoop::postAndWait(std::function<void()> fn) {
    if (!fn)
        return;
    // Waiting here would block the thread that drains the queue. The closure therefore runs ahead
    // of those already queued.
    if (NSIsMainThread()) {
        fn();
        return;
    }
    struct Done {
        std::mutex mutex;
        std::condition_variable ran;
        bool done = false;
    };
    // The closure holds its own reference, so the notify after its unlock still finds a living
    // condition when the waiter has already returned.
    auto done = std::make_shared<Done>();
    post([fn = std::move(fn), done]() mutable {
        fn();
        fn = nullptr;  // give up what the closure holds here, on the main thread
        {
            std::lock_guard lock(done->mutex);
            done->done = true;
        }
        done->ran.notify_all();
    });
    std::unique_lock lock(done->mutex);
    done->ran.wait(lock, [&] { return done->done; });
}

size_t NSRunLoop::runUntilIdle() {
    NSAssertMainThread();
    MainQueue& q = theQueue();
    size_t ran = 0;
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(q.mutex);
            if (q.closures.empty())
                break;
            // Taken out under the lock but run after it is released, so the closure can itself
            // post without deadlocking on the mutex.
            fn = std::move(q.closures.front());
            q.closures.pop_front();
        }
        fn();
        fn = nullptr;  // given up before the next one runs
        ++ran;
    }
    return ran;
}

bool NSRunLoop::runUntilWorkersDone(std::chrono::milliseconds timeout) {
    NSAssertMainThread();
    MainQueue& q = theQueue();
    // Fixed once, so repeated rounds share one timeout. It bounds the waiting only; a closure that
    // is running is not cut short.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        runUntilIdle();
        std::unique_lock lock(q.mutex);
        const auto somethingToDo = [&] { return !q.closures.empty() || q.workers == 0; };
        if (!q.changed.wait_until(lock, deadline, somethingToDo))
            return false;
        // Both are checked under one lock. If the last worker posted a closure and then ended, the
        // queue holds 1 and the count is 0, so another round drains it first.
        if (q.closures.empty() && q.workers == 0)
            return true;
    }
}

void NSRunLoop::setWakeUpHandler(std::function<void()> handler) {
    MainQueue& q = theQueue();
    auto shared =
        handler ? std::make_shared<const std::function<void()>>(std::move(handler)) : nullptr;
    std::lock_guard lock(q.mutex);
    q.wakeUp = std::move(shared);
}

bool NSRunLoop::hasPending() const {
    MainQueue& q = theQueue();
    std::lock_guard lock(q.mutex);
    return !q.closures.empty();
}

namespace foundation_detail {

// NSThread::detach calls this before it creates the thread, so a wait begun right after detach
// already sees the worker.
void workerStarted() {
    MainQueue& q = theQueue();
    std::lock_guard lock(q.mutex);
    ++q.workers;
}

void workerEnded() {
    MainQueue& q = theQueue();
    {
        std::lock_guard lock(q.mutex);
        --q.workers;
    }
    q.changed.notify_all();
}

size_t runningWorkers() {
    MainQueue& q = theQueue();
    std::lock_guard lock(q.mutex);
    return q.workers;
}

// Runs no closures, so on the main thread a worker blocked in postAndWait would keep the count
// above zero until the timeout.
bool waitForWorkers(std::chrono::milliseconds timeout) {
    MainQueue& q = theQueue();
    std::unique_lock lock(q.mutex);
    return q.changed.wait_for(lock, timeout, [&] { return q.workers == 0; });
}

}  // namespace foundation_detail
