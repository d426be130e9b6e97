/*
 * Exercises the sleep helper, thread creation and the counting blocker that lets one thread wait
 * for another. A worker and the main thread hand control back and forth through two blockers, and
 * an atomic counter shows how far the worker got. Each blocker is set up with init and torn down
 * with destroy.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>

#include "skiff_log_capture.h"
#include "zell_thread.h"
#include "zell_thread_blocker.h"

namespace {

// Monotonic time in seconds, so changes to the wall clock cannot skew the measured sleeps.
double now_seconds()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

struct handshake {
    zell_thread_blocker started;
    zell_thread_blocker go;
    std::atomic<int> passed{ 0 };
};

// Signals started, must pass go twice and counts each pass, then signals started again so the main
// thread knows both blocks have returned.
int64_t wait_twice(void *data)
{
    handshake *h = static_cast<handshake *>(data);
    h->started.unblock();
    h->go.block();
    h->passed++;
    h->go.block();
    h->passed++;
    h->started.unblock();
    return 5;
}

}  // namespace

TEST(Thread, SleepDurations)
{
    // Zero and negative durations must return at once, under 50 ms; positive ones must last at
    // least as long as requested, with generous upper bounds for slow machines.
    struct {
        int ms;
        double at_least, below;
    } rows[] = {
        { 0, 0.0, 0.05 },
        { -5, 0.0, 0.05 },
        { 30, 0.03, 1.0 },
        { 1500, 1.5, 3.0 },
    };
    for (auto &row : rows) {
        double start = now_seconds();
        zell_sleep_ms(row.ms);
        double took = now_seconds() - start;
        EXPECT_GE(took, row.at_least) << row.ms;
        EXPECT_LT(took, row.below) << row.ms;
    }
}

TEST(Thread, BlockerCountsUnblocksAcrossThreads)
{
    handshake h;
    h.started.init();
    h.go.init();
    ASSERT_EQ(zell_thread_create("test worker", wait_twice, &h), 1);
    h.started.block();
    // The pause gives the worker time to get past go wrongly; passed still at 0 shows that block
    // really waits.
    zell_sleep_ms(20);
    EXPECT_EQ(h.passed.load(), 0) << "block must wait without an unblock";
    h.go.unblock();
    h.go.unblock();
    h.started.block();
    EXPECT_EQ(h.passed.load(), 2);
    h.started.destroy();
    h.go.destroy();
}

TEST(Thread, EarlyUnblocksAreNotLost)
{
    zell_thread_blocker blocker;
    blocker.init();
    // Unblocks given before anyone waits are counted, so both later blocks return at once and
    // bring unblock_count back to 0.
    blocker.unblock();
    blocker.unblock();
    blocker.block();
    blocker.block();
    EXPECT_EQ(blocker.unblock_count, 0);
    blocker.destroy();
}

TEST(Thread, DestroyWithPendingUnblockIsRefused)
{
    skiff_log_capture log(1);
    zell_thread_blocker blocker;
    blocker.init();
    blocker.unblock();
    // destroy refuses while an unblock is pending and leaves the blocker intact, so it must be
    // drained and destroyed again.
    blocker.destroy();
    EXPECT_EQ(log.text(), "Error in ~zell_thread_blocker(), unblock counter was nonzero on destruct?\n");
    // Still usable: the pending unblock lets one block through.
    blocker.block();
    blocker.destroy();
}

TEST(Thread, NullFunctionIsRefused)
{
    skiff_log_capture log(1);
    // A null function is refused with 0, while a started thread gives 1.
    EXPECT_EQ(zell_thread_create("none", nullptr, nullptr), 0);
    EXPECT_EQ(log.text(), "Error in zell_thread_create(), NULL function.\n");
}
