#include "bridge/background.h"
#include "eventloop.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// Background runs block their threads for as long as the service takes. On a machine with
// two processors, a slow status poll, a slow microphone list, the last-dictation lookup
// and the user's next command are all under way at once; none may wait for another.
TEST(BackgroundTest, RunsDoNotWaitForEachOtherOnTwoProcessors)
{
    // The first two processors this test may use, whichever they are.
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two) < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);

    constexpr int runs = 4;
    std::mutex mutex;
    std::condition_variable started;
    int running = 0;
    std::atomic<int> together = 0;
    int finished = 0;
    QObject context;
    for (int i = 0; i < runs; ++i) {
        Background::run(
            &context,
            [&] {
                std::unique_lock lock(mutex);
                ++running;
                started.notify_all();
                // Each run holds its thread until every run has started, as a blocked call would.
                if (started.wait_for(lock, 5s, [&] { return running == runs; })) {
                    ++together;
                }
                return 0;
            },
            [&](Outcome<int> outcome) {
                EXPECT_TRUE(outcome.ok());
                ++finished;
            });
    }
    ASSERT_TRUE(waitUntil([&] { return finished == runs; }, 15s));
    EXPECT_EQ(together, runs);
}

} // namespace
