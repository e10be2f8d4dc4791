/*
 * Checks how work moves from worker threads to the main thread. Workers started through NSThread
 * post closures or selector steps to the main run loop, and the test body, which is itself the
 * main thread, decides when they run by draining the queue. runUntilWorkersDone drains while it
 * waits, whereas waitForWorkers only waits and leaves the queue as it is, so the choice between
 * them decides what a test can still see queued. The queue, the wake-up handler and the worker
 * count are shared by the process, hence the fixture that empties them around its tests. The last
 * two tests need no fixture: they check failures that end the process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"
#include "Foundation/Value.h"

using namespace std::chrono_literals;

namespace {

// Every test starts and ends with no worker running and nothing queued, so that counts and
// orders seen by one test are its own.
class MainQueue : public ::testing::Test {
  protected:
    void SetUp() override {
        // An ASSERT in SetUp keeps the test body from running, so leftovers of an earlier test
        // cannot distort its counts.
        ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone(10s));
        ASSERT_TRUE(NSIsMainThread()) << "the tests run on the process's initial thread";
    }
    void TearDown() override {
        // Cleared before draining: a handler set by a test refers to that test's local variables,
        // which are gone by now, and a worker that is still ending may post once more.
        NSRunLoop::mainRunLoop().setWakeUpHandler(nullptr);
        EXPECT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone(10s));
        EXPECT_FALSE(NSRunLoop::mainRunLoop().hasPending());
    }
};

// A screen stand-in: records on which thread its steps run and where it is given up.
class Target {
  public:
    // With a null pointer the place of destruction is not recorded. Otherwise the pointed-to flag
    // has to outlive the target, so tests declare it first.
    explicit Target(std::atomic<int>* destroyedOnMain = nullptr)
        : destroyedOnMain_(destroyedOnMain) {}
    // Writes 1 on the main thread and 0 elsewhere. Tests preset the flag to -1, so "not destroyed
    // yet" differs from both.
    ~Target() {
        if (destroyedOnMain_)
            *destroyedOnMain_ = NSIsMainThread() ? 1 : 0;
    }
    // May run on a worker or on the main thread, which is why both counters are atomic. Comparing
    // them tells how many steps ran in the wrong place.
    void step() {
        stepsOnMain += NSIsMainThread() ? 1 : 0;
        ++steps;
    }
    // The text is dereferenced without a check, so the record must hold a text under "title".
    void show(const Value& record) { shown.emplace_back(*record.objectForKey("title").asText()); }
    // The step is counted on the object passed in, not on this target, so a test can see that the
    // argument arrived.
    void work(const std::shared_ptr<Target>& other) { other->step(); }

    std::atomic<int> steps{0};
    std::atomic<int> stepsOnMain{0};
    std::vector<std::string> shown;  // main thread only

  private:
    std::atomic<int>* destroyedOnMain_;
};

TEST_F(MainQueue, ClosuresFromOneWorkerRunInPostedOrderOnTheMainThread) {
    // A plain vector is enough because the closures that fill it run on the test's own thread,
    // inside runUntilWorkersDone.
    std::vector<int> order;  // touched by the main thread only
    std::atomic<int> offMain{0};
    NSThread::detach([&] {
        for (int i = 0; i < 200; ++i) {
            // i is captured by value, since the loop has moved on by the time the closure runs. By
            // reference the numbers would be wrong and the variable could already be gone.
            NSRunLoop::mainRunLoop().post([&, i] {
                if (!NSIsMainThread())
                    ++offMain;
                order.push_back(i);
            });
        }
    });
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone(10s));
    // ASSERT, because the loop below indexes up to 199 and must not read past a shorter vector.
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(offMain, 0);
}

TEST_F(MainQueue, RunUntilIdleAlsoRunsWhatTheClosuresPost) {
    std::vector<std::string> order;
    auto& loop = NSRunLoop::mainRunLoop();
    loop.post([&] {
        order.push_back("a");
        // Posted while "a" runs, so it lines up behind "b", which is already queued. That gives a,
        // b, c rather than a, c, b.
        loop.post([&] { order.push_back("c"); });
    });
    loop.post([&] { order.push_back("b"); });
    EXPECT_TRUE(loop.hasPending());
    // The count covers the nested closure too: two posted beforehand and one posted during the
    // run.
    EXPECT_EQ(loop.runUntilIdle(), 3u);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(loop.hasPending());
    // An empty queue returns at once with 0 instead of waiting for work.
    EXPECT_EQ(loop.runUntilIdle(), 0u);
}

TEST_F(MainQueue, PostAndWaitRunsOnTheMainThreadBeforeTheWorkerGoesOn) {
    // Not atomic on purpose of the check: the worker's read is ordered after the write only by
    // postAndWait returning after the closure ran.
    int value = 0;  // written on the main thread, read by the worker after the wait
    std::atomic<bool> ranOnMain{false};
    std::atomic<int> seenByWorker{-1};
    NSThread::detach([&] {
        NSRunLoop::mainRunLoop().postAndWait([&] {
            ranOnMain = NSIsMainThread();
            value = 42;
        });
        seenByWorker = value;
    });
    // The worker is blocked until the main thread runs its closure, so this wait has to drain the
    // queue. waitForWorkers would only run into its time limit here.
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone(10s));
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(seenByWorker, 42);

    // On the main thread itself it runs at once, without going through the queue.
    bool ran = false;
    NSRunLoop::mainRunLoop().postAndWait([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(NSRunLoop::mainRunLoop().hasPending());
}

TEST_F(MainQueue, PerformSelectorKeepsTargetAndObjectUntilTheStepRanAndGivesThemUpThere) {
    std::atomic<int> targetDestroyedOnMain{-1};
    std::atomic<int> objectDestroyedOnMain{-1};
    auto target = std::make_shared<Target>(&targetDestroyedOnMain);
    auto object = std::make_shared<Target>(&objectDestroyedOnMain);
    // Weak pointers watch the lifetimes without extending them.
    std::weak_ptr<Target> weakTarget = target, weakObject = object;

    // Both pointers are moved into the closure and from there into the call, so the test keeps no
    // reference of its own. The closure is mutable because moving out of its captures changes
    // them.
    NSThread::detach([target = std::move(target), object = std::move(object)]() mutable {
        performSelectorOnMainThread(std::move(target), &Target::work, std::move(object), false);
    });
    // Waits without draining, so the step is still queued when the next lines look at it.
    ASSERT_TRUE(NSThread::waitForWorkers(10s));
    EXPECT_FALSE(weakTarget.expired()) << "the queued step holds the target";
    EXPECT_FALSE(weakObject.expired()) << "the queued step holds the object";
    EXPECT_EQ(weakObject.lock()->steps, 0);

    EXPECT_EQ(NSRunLoop::mainRunLoop().runUntilIdle(), 2u)
        << "the step, and the worker's own release";
    EXPECT_TRUE(weakTarget.expired());
    EXPECT_TRUE(weakObject.expired());
    // 1 means destroyed on the main thread. A release on the worker would have left 0, and a leak
    // -1.
    EXPECT_EQ(targetDestroyedOnMain, 1);
    EXPECT_EQ(objectDestroyedOnMain, 1);
}

TEST_F(MainQueue, AlertRecordsRaisedOnAWorkerAreShownInOrder) {
    auto target = std::make_shared<Target>();
    // Captured by copy, as the test still needs the target to read what was shown.
    NSThread::detach([target] {
        for (const char* title : {"first", "second", "third"}) {
            // The false means not waiting for the step, so the worker may queue all three records
            // before the first is shown. Their order then rests on the queue alone.
            performSelectorOnMainThread(target, &Target::show,
                                        Value(Value::Dictionary{{"title", title}, {"body", "b"}}),
                                        false);
        }
    });
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone(10s));
    EXPECT_EQ(target->shown, (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(MainQueue, WaitUntilDoneFromAWorkerReturnsOnlyAfterTheStep) {
    auto target = std::make_shared<Target>();
    std::atomic<int> stepsSeenAfterReturn{-1};
    NSThread::detach([target, &stepsSeenAfterReturn] {
        performSelectorOnMainThread(target, &Target::step, true);
        // Read straight after the call returns. Had it returned before the step ran, this could
        // store 0 instead of 1.
        stepsSeenAfterReturn = target->stepsOnMain.load();
    });
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone(10s));
    EXPECT_EQ(stepsSeenAfterReturn, 1);

    // From the main thread the step runs at once.
    performSelectorOnMainThread(target, &Target::step, true);
    // One step came from the worker and one from the direct call, both on the main thread: 1 + 1 =
    // 2.
    EXPECT_EQ(target->stepsOnMain, 2);
}

// A worker's target that waits at a gate the test opens, and tells when it is given up.
class GatedTarget {
  public:
    // The latches are held by reference and must outlive the target, including its release on the
    // main thread.
    GatedTarget(std::latch& gate, std::latch& givenUp) : gate_(gate), givenUp_(givenUp) {}
    // Each destruction takes one count, so a latch must start with the number of targets sharing
    // it: 1 for the first, 2 for the other two.
    ~GatedTarget() { givenUp_.count_down(); }
    void waitAtGate() { gate_.wait(); }

  private:
    std::latch& gate_;
    std::latch& givenUp_;
};

TEST_F(MainQueue, WorkersAreCountedAndHoldTheirTargetUntilTheyEnd) {
    // The first worker has its own gate so that it can end alone, while the other two keep running
    // behind the shared one.
    std::latch firstGate(1), otherGates(1), firstGivenUp(1), othersGivenUp(2);
    std::vector<std::weak_ptr<GatedTarget>> weak;
    for (int i = 0; i < 3; ++i) {
        auto target = std::make_shared<GatedTarget>(i == 0 ? firstGate : otherGates,
                                                    i == 0 ? firstGivenUp : othersGivenUp);
        weak.push_back(target);
        // Moving the pointer leaves the worker as sole owner, so the weak pointers tell exactly
        // when it lets go.
        NSThread::detachNewThreadSelector(&GatedTarget::waitAtGate, std::move(target));
    }
    EXPECT_EQ(NSThread::runningWorkers(), 3u);
    // The gates are still closed, so both waits must give up after their time limit and return
    // false.
    EXPECT_FALSE(NSThread::waitForWorkers(20ms));
    EXPECT_FALSE(NSRunLoop::mainRunLoop().runUntilWorkersDone(20ms));
    for (const auto& w : weak)
        EXPECT_FALSE(w.expired()) << "a running worker holds its target";

    firstGate.count_down();
    // Polls the count without draining the queue. The hand-over is queued before the count drops,
    // so once 2 is read the release is certain to be waiting for the next runUntilIdle.
    while (NSThread::runningWorkers() > 2)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(weak[0].expired()) << "a finished worker's target waits for the main thread";
    NSRunLoop::mainRunLoop().runUntilIdle();
    EXPECT_TRUE(weak[0].expired());
    EXPECT_FALSE(weak[1].expired());

    // Waiting on a latch does not use it up, so one count opens the gate for both remaining
    // workers.
    otherGates.count_down();
    EXPECT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone(10s));
    EXPECT_EQ(NSThread::runningWorkers(), 0u);
    for (const auto& w : weak)
        EXPECT_TRUE(w.expired());
}

TEST_F(MainQueue, AWorkersTargetIsGivenUpOnTheMainThread) {
    std::atomic<bool> onMainThread{false};
    // The destructor notes its thread. The flag starts false, so only a release on the main thread
    // can turn it true.
    struct Probe {
        explicit Probe(std::atomic<bool>& flag) : onMain(flag) {}
        std::atomic<bool>& onMain;
        ~Probe() { onMain = NSIsMainThread(); }
        void run() {}
    };
    // The temporary is the only reference outside the worker, so nothing in the test can delay the
    // destruction.
    NSThread::detachNewThreadSelector(&Probe::run, std::make_shared<Probe>(onMainThread));
    EXPECT_TRUE(NSThread::waitForWorkers(10s)) << "the hand-over is queued before the count drops";
    EXPECT_EQ(NSRunLoop::mainRunLoop().runUntilIdle(), 1u);
    EXPECT_TRUE(onMainThread) << "screens and their views go on the main thread";
}

TEST_F(MainQueue, DetachWithAnObjectKeepsBothForTheWorker) {
    auto target = std::make_shared<Target>();
    auto object = std::make_shared<Target>();
    std::weak_ptr<Target> weakObject = object;
    // The object is moved but the target copied: the weak pointer follows the object's life, and
    // the target stays readable at the end.
    NSThread::detachNewThreadSelector(&Target::work, target, std::move(object));
    ASSERT_TRUE(NSThread::waitForWorkers(10s));
    EXPECT_FALSE(weakObject.expired()) << "given up on the main thread, not on the worker";
    NSRunLoop::mainRunLoop().runUntilIdle();
    EXPECT_TRUE(weakObject.expired()) << "given up once the worker ended";
    // The step went to the object, so the target's own count stays 0.
    EXPECT_EQ(target->steps, 0);
}

TEST_F(MainQueue, WakeUpHandlerIsCalledFromThePostingThreadAfterEachPost) {
    std::atomic<int> wakeUps{0};
    std::atomic<int> wakeUpsOffMain{0};
    std::atomic<int> queuedAtWakeUp{0};
    auto& loop = NSRunLoop::mainRunLoop();
    // The handler runs on the posting thread while the test thread waits, so its counters have to
    // be atomic.
    loop.setWakeUpHandler([&] {
        ++wakeUps;
        if (!NSIsMainThread())
            ++wakeUpsOffMain;
        if (loop.hasPending())
            ++queuedAtWakeUp;
    });
    NSThread::detach([&] {
        for (int i = 0; i < 3; ++i)
            loop.post([] {});
    });
    // The queue must not be drained while the worker posts. Otherwise a closure could be gone
    // before the handler asks hasPending, and queuedAtWakeUp would fall short of 4.
    ASSERT_TRUE(NSThread::waitForWorkers(10s));
    // Three posts, and the worker handing its body over to be given up on the main thread.
    EXPECT_EQ(wakeUps, 4);
    EXPECT_EQ(wakeUpsOffMain, 4);
    EXPECT_EQ(queuedAtWakeUp, 4) << "the closure is queued before the handler runs";
    EXPECT_EQ(loop.runUntilIdle(), 4u);

    loop.setWakeUpHandler(nullptr);
    // Posting works without a handler too. The closure is queued, but nobody is told, so the count
    // stays at 4.
    loop.post([] {});
    EXPECT_EQ(wakeUps, 4);
    loop.runUntilIdle();
}

TEST_F(MainQueue, MemoryScopesCountTheirNestingPerThread) {
    EXPECT_EQ(NSAutoreleasePool::depth(), 0);
    std::atomic<int> workerDepthAtStart{-1}, workerDepthInside{-1};
    {
        NSAutoreleasePool outer;
        {
            NSAutoreleasePool inner;
            EXPECT_EQ(NSAutoreleasePool::depth(), 2);
            // Started while two scopes are open on the main thread. A counter shared between
            // threads would show the worker 2 at its start instead of 0.
            NSThread::detach([&] {
                workerDepthAtStart = NSAutoreleasePool::depth();
                // Closes when the closure returns, so the worker ends with no scope open.
                NSAutoreleasePool pool;
                workerDepthInside = NSAutoreleasePool::depth();
            });
            ASSERT_TRUE(NSThread::waitForWorkers(10s));
        }
        EXPECT_EQ(NSAutoreleasePool::depth(), 1);
    }
    EXPECT_EQ(NSAutoreleasePool::depth(), 0);
    EXPECT_EQ(workerDepthAtStart, 0) << "the main thread's scopes are not the worker's";
    EXPECT_EQ(workerDepthInside, 1);
}

TEST_F(MainQueue, TheMainThreadIsTheInitialOneUnlessAnotherIsAdopted) {
    std::atomic<int> workerIsMain{-1};
    NSThread::detach([&] { workerIsMain = NSIsMainThread() ? 1 : 0; });
    ASSERT_TRUE(NSThread::waitForWorkers(10s));
    EXPECT_EQ(workerIsMain, 0);

    std::atomic<int> adoptedIsMain{-1};
    std::atomic<int> testThreadWhileAdopted{-1};
    std::thread other([&] {
        // Moves the role to this thread. There is one main thread at a time, so the test thread
        // loses it until it adopts the role again.
        NSAdoptCurrentThreadAsMain();
        adoptedIsMain = NSIsMainThread() ? 1 : 0;
    });
    other.join();
    testThreadWhileAdopted = NSIsMainThread() ? 1 : 0;
    // Needed before the fixture's TearDown, and for the SetUp of the next test, which asserts that
    // it runs on the main thread.
    NSAdoptCurrentThreadAsMain();  // hand the role back to the test thread
    EXPECT_EQ(adoptedIsMain, 1);
    EXPECT_EQ(testThreadWhileAdopted, 0);
    EXPECT_TRUE(NSIsMainThread());
}

TEST(MemoryScope, AWorkerEndingWithAScopeOpenIsReportedAndStopsDebugBuilds) {
    // This style runs the statement in a freshly started copy of the test program rather than in a
    // bare fork, which matters because the statement itself starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Not quiet, because the death test matches its pattern against the child's standard error.
    NSLogCapture log(/*quiet=*/false);
    // Expects the process to die only in debug builds. With NDEBUG the statement simply runs in
    // this process, and the log count below takes over the check.
    EXPECT_DEBUG_DEATH(
        {
            NSThread::detach([] { new NSAutoreleasePool; });  // never closed
            (void)NSThread::waitForWorkers(10s);
        },
        "worker ended with 1 memory scope\\(s\\) still open");
#ifdef NDEBUG
    EXPECT_EQ(log.count("worker ended with 1 memory scope(s) still open"), 1u);
#endif
}

TEST(MainThreadAssertion, StopsWithAMessageOffTheMainThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Calls the function directly with a fixed file and line, so the expected message does not
    // depend on where this test stands.
    NSAssertMainThreadImpl("View.cpp", 12);  // on the main thread: nothing happens
    EXPECT_DEATH(
        {
            std::thread worker([] { NSAssertMainThreadImpl("View.cpp", 12); });
            worker.join();
        },
        "View.cpp:12: called off the main thread");
}

}  // namespace
