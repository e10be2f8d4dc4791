#pragma once
// Foundation's own bookkeeping of running workers, shared by NSThread and the main run loop so
// that a drain can wake up both when a closure is posted and when the last worker ends. Not for
// use above Foundation.
#include <chrono>
#include <cstddef>

namespace foundation_detail {
void workerStarted();
// Called by a worker as its very last step, after it gave up its target.
void workerEnded();
size_t runningWorkers();
bool waitForWorkers(std::chrono::milliseconds timeout);
}  // namespace foundation_detail
