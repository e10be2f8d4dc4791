#include "Foundation/NSThread.h"

#include <cassert>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "Foundation/NSLog.h"
#include "Foundation/WorkerCount.h"

namespace {

thread_local int tPoolDepth = 0;

void checkScopesClosed() {
    if (tPoolDepth == 0)
        return;
    NSLog("worker ended with " + std::to_string(tPoolDepth) + " memory scope(s) still open");
#ifndef NDEBUG
    std::abort();
#endif
}

}  // namespace

void NSThread::detach(std::function<void()> body) {
    if (!body)
        return;
    foundation_detail::workerStarted();
    // The body sits in a shared slot so that it is still here should the thread fail to start;
    // the worker takes it out, so that its last reference is given up on the worker.
    auto slot = std::make_shared<std::function<void()>>(std::move(body));
    try {
        std::thread([slot] {
            std::function<void()> fn;
            fn.swap(*slot);
            fn();
            // The body holds the worker's target, typically a screen with its views: its last
            // reference is given up on the main thread, where views live, not here.
            NSRunLoop::mainRunLoop().post([released = std::move(fn)] {});
            checkScopesClosed();
            foundation_detail::workerEnded();
        }).detach();
    } catch (const std::system_error& error) {
        NSLog(std::string("could not start a worker thread (") + error.what() +
              "); running its work here");
        std::function<void()> fn;
        fn.swap(*slot);
        fn();
        fn = nullptr;
        foundation_detail::workerEnded();
    }
}

size_t NSThread::runningWorkers() {
    return foundation_detail::runningWorkers();
}

bool NSThread::waitForWorkers(std::chrono::milliseconds timeout) {
    return foundation_detail::waitForWorkers(timeout);
}

NSAutoreleasePool::NSAutoreleasePool() {
    ++tPoolDepth;
}

NSAutoreleasePool::~NSAutoreleasePool() {
    assert(tPoolDepth > 0 && "memory scope closed on a thread that did not open it");
    --tPoolDepth;
}

int NSAutoreleasePool::depth() {
    return tPoolDepth;
}
