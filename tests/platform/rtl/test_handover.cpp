/*
 * Exercises a queue that passes values from pushing threads to a draining consumer and calls back
 * when there is something to fetch. The tests push THint records numbered by Seq, drain them with
 * a lambda and compare what arrived with what went in. The callback gets a plain pointer to an
 * object beside the queue, which counts the wakes or releases a semaphore. Together they pin down
 * order, completeness, the number of wakes, reuse of memory and what remains when a handler
 * throws.
 */
#include "rtl/HandOverQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <semaphore>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/CountingNew.h"

namespace {

// Seq holds the full push number. Where the tests check them, Data1 and Data2 repeat its low 16
// bits, so a record mixed from two pushes would not match itself: Seq 258 goes with Data1 2 and
// Data2 1.
struct THint
{
    uint8_t Status, Data1, Data2;
    uint32_t Seq;
};

struct TWakeCounter
{
    std::atomic<int> Wakes{0};
    static void Wake(void* self) { static_cast<TWakeCounter*>(self)->Wakes.fetch_add(1); }
};

std::vector<uint32_t> DrainSeqs(THandOverQueue<THint>& queue)
{
    std::vector<uint32_t> seqs;
    queue.Drain([&](const THint& h) { seqs.push_back(h.Seq); });
    return seqs;
}

class HandOverBacklog : public ::testing::TestWithParam<uint32_t>
{
};

TEST_P(HandOverBacklog, DeliversEveryValueInCallOrderWhateverTheBacklog)
{
    const uint32_t n = GetParam();
    TWakeCounter wake;
    THandOverQueue<THint> queue(&TWakeCounter::Wake, &wake);
    for (uint32_t i = 0; i < n; ++i)
        queue.Push({0x90, uint8_t(i), uint8_t(i >> 8), i});
    std::vector<THint> got;
    EXPECT_EQ(queue.Drain([&](const THint& h) { got.push_back(h); }), n);
    ASSERT_EQ(got.size(), n);
    for (uint32_t i = 0; i < n; ++i) {
        ASSERT_EQ(got[i].Seq, i);
        ASSERT_EQ(got[i].Data1, uint8_t(i));
        ASSERT_EQ(got[i].Data2, uint8_t(i >> 8));
    }
    // The whole backlog was pushed before the first drain, so only the first push found the queue
    // drained.
    EXPECT_EQ(wake.Wakes.load(), 1);
    EXPECT_TRUE(DrainSeqs(queue).empty());
}

// Around the first segment's size (1024 nodes, one of them the dummy) and far beyond it.
INSTANTIATE_TEST_SUITE_P(Backlogs, HandOverBacklog,
                         ::testing::Values(1u, 1023u, 1024u, 1025u, 3073u, 200000u));

TEST(HandOverQueue, WakesOnlyWhenTurningFromDrainedToNonEmpty)
{
    TWakeCounter wake;
    THandOverQueue<THint> queue(&TWakeCounter::Wake, &wake);
    // Draining a queue that was never filled reports 0 values and must not cause a wake by itself.
    EXPECT_EQ(queue.Drain([](const THint&) {}), 0u);
    EXPECT_EQ(wake.Wakes.load(), 0);

    queue.Push({0x90, 1, 1, 1});
    queue.Push({0x90, 2, 2, 2});
    queue.Push({0x90, 3, 3, 3});
    EXPECT_EQ(wake.Wakes.load(), 1);
    EXPECT_EQ(DrainSeqs(queue), (std::vector<uint32_t>{1, 2, 3}));

    // The drain above emptied the queue, so 4 wakes once more, while 5 joins a value still waiting
    // and stays silent.
    queue.Push({0x90, 4, 4, 4});
    EXPECT_EQ(wake.Wakes.load(), 2);
    queue.Push({0x90, 5, 5, 5});
    EXPECT_EQ(wake.Wakes.load(), 2);
    EXPECT_EQ(DrainSeqs(queue), (std::vector<uint32_t>{4, 5}));
    EXPECT_TRUE(DrainSeqs(queue).empty());
    EXPECT_EQ(wake.Wakes.load(), 2);
}

TEST(HandOverQueue, AllocatesNothingOnceItHasHeldTheLargestBacklog)
{
    THandOverQueue<THint> queue;
    constexpr uint32_t backlog = 5000;
    for (int round = 0; round < 3; ++round) {
        const long before = CountingNew::Total.load();
        for (uint32_t i = 0; i < backlog; ++i)
            queue.Push({0xB0, 7, 100, i});
        uint32_t drained = 0;
        queue.Drain([&](const THint&) { ++drained; });
        ASSERT_EQ(drained, backlog);
        // Round 0 may allocate while the queue grows to 5000 values. Later rounds hold no more
        // than that, so the global count must stand still.
        if (round > 0) {
            EXPECT_EQ(CountingNew::Total.load() - before, 0) << "round " << round;
        }
    }
}

TEST(HandOverQueue, HandlerExceptionLosesNothingAndWakesAgain)
{
    TWakeCounter wake;
    THandOverQueue<THint> queue(&TWakeCounter::Wake, &wake);
    for (uint32_t i = 1; i <= 5; ++i)
        queue.Push({0x90, 0, 0, i});
    std::vector<uint32_t> seen;
    EXPECT_THROW(queue.Drain([&](const THint& h) {
        seen.push_back(h.Seq);
        if (h.Seq == 3)
            throw std::runtime_error("handler failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3}));
    // The first push gave one wake. The drain cut short by the exception gives the second, because
    // 4 and 5 are still queued and later pushes would not wake for a queue that is not drained.
    // Value 3 reached the handler and counts as delivered.
    EXPECT_EQ(wake.Wakes.load(), 2);
    EXPECT_EQ(DrainSeqs(queue), (std::vector<uint32_t>{4, 5}));
}

// The consumer sleeps until woken, as the GUI thread does between posted events.
struct TSemaphoreWake
{
    // A release made before the consumer waits is kept, so a wake that arrives during a drain is
    // not lost.
    std::counting_semaphore<> Signal{0};
    static void Wake(void* self) { static_cast<TSemaphoreWake*>(self)->Signal.release(); }
};

TEST(HandOverQueue, CallsFromOtherThreadsAreAllCarriedOutInCallOrder)
{
    constexpr uint32_t perProducer = 100000;
    constexpr int producers = 2;
    TSemaphoreWake wake;
    THandOverQueue<THint> queue(&TSemaphoreWake::Wake, &wake);

    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&queue, p] {
            for (uint32_t i = 0; i < perProducer; ++i)
                queue.Push({uint8_t(0x90 + p), uint8_t(i), uint8_t(i >> 8), i});
        });

    // The next Seq expected from each producer. The two streams may interleave freely, so order is
    // checked only within a producer, which Status identifies: 0x91 is index 1.
    uint32_t next[producers] = {};
    uint32_t total = 0;
    bool inOrder = true;
    // One wake can stand for many values, so the loop counts what the drains return and not the
    // wakes.
    while (total < producers * perProducer) {
        ASSERT_TRUE(wake.Signal.try_acquire_for(std::chrono::seconds(30)))
            << "a push was not followed by a wake; " << total << " values arrived";
        total += uint32_t(queue.Drain([&](const THint& h) {
            const int p = h.Status - 0x90;
            inOrder = inOrder && h.Seq == next[p] && h.Data1 == uint8_t(h.Seq) &&
                      h.Data2 == uint8_t(h.Seq >> 8);
            next[p] = h.Seq + 1;
        }));
    }
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(total, producers * perProducer);
    EXPECT_TRUE(DrainSeqs(queue).empty());
}

} // namespace
