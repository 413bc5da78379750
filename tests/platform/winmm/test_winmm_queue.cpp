/*
 * These tests drive TMidiQueue from outside: what a full ring does, and whether a sleeping
 * consumer receives what several producers push. Producers push an item and then call Notify,
 * while the consumer pops until the queue is empty and only then goes to sleep. One threaded test
 * sleeps in WaitForItems and ends through RequestStop. The other sleeps in poll on an eventfd,
 * which the callback given to SetWake writes to, and ends on a marker item.
 */
#include "winmm/backends/TMidiQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

TEST(MidiQueue, FullRingDropsAndCountsWithoutLosingWhatIsIn)
{
    auto queue = std::make_unique<TMidiQueue>();
    for (DWORD i = 0; i < TMidiQueue::Capacity; ++i)
        ASSERT_TRUE(queue->Push({0, i, TMidiItemKind::Short}));
    // Both refused items carry 99999, a number the loop above did not push, so one that slipped in
    // would show up when the ring is read back.
    EXPECT_FALSE(queue->Push({0, 99999, TMidiItemKind::Short}));
    EXPECT_FALSE(queue->Push({0, 99999, TMidiItemKind::Short}));
    EXPECT_EQ(queue->TakeDropped(), 2u);
    // Taking the count also resets it, so a second take right after the first gives 0.
    EXPECT_EQ(queue->TakeDropped(), 0u);
    TMidiItem item;
    for (DWORD i = 0; i < TMidiQueue::Capacity; ++i) {
        ASSERT_TRUE(queue->Pop(item));
        EXPECT_EQ(item.Message, i);
    }
    EXPECT_FALSE(queue->Pop(item));
    EXPECT_TRUE(queue->Push({0, 7, TMidiItemKind::Reset})); // the ring wraps around
    ASSERT_TRUE(queue->Pop(item));
    EXPECT_EQ(item.Kind, TMidiItemKind::Reset);
}

TEST(MidiQueue, SleepingConsumerGetsEveryItemOfEveryProducerInEachProducersOrder)
{
    constexpr int Producers = 4;
    constexpr DWORD PerProducer = 20000;
    auto queue = std::make_unique<TMidiQueue>();
    std::vector<DWORD> next(Producers, 0);
    std::size_t received = 0;
    std::thread consumer([&] {
        TMidiItem item;
        for (;;) {
            // The stop flag is read before the queue is drained. RequestStop comes after the
            // producers have ended, so once the flag reads true, the drain that follows finds all
            // that is left. Read after the drain, it could miss items pushed in between.
            const bool last = queue->StopRequested();
            while (queue->Pop(item)) {
                // The top byte is the producer and the low 24 bits its running number: 0x02000005
                // is item 5 of producer 2.
                const DWORD producer = item.Message >> 24;
                EXPECT_EQ(item.Message & 0xFFFFFF, next[producer]);
                // Continues from the number that came, not from the one expected, so a single gap
                // gives one failure instead of one for each later item.
                next[producer] = (item.Message & 0xFFFFFF) + 1;
                ++received;
            }
            if (last)
                return;
            queue->WaitForItems();
        }
    });
    std::vector<std::thread> producers;
    for (DWORD p = 0; p < Producers; ++p)
        producers.emplace_back([&, p] {
            for (DWORD i = 0; i < PerProducer; ++i) {
                while (!queue->Push({0, p << 24 | i, TMidiItemKind::Short}))
                    std::this_thread::yield(); // full: this test wants every item through
                queue->Notify();
            }
        });
    for (std::thread& t : producers)
        t.join();
    queue->RequestStop();
    consumer.join();
    EXPECT_EQ(received, Producers * PerProducer);
}

// A consumer that sleeps in a poll of its own (the sound server's loop): the producers wake it
// through the callback, and no wake-up is lost between its last look and its sleep.
TEST(MidiQueue, ConsumerSleepingInItsOwnPollIsWokenForEveryItem)
{
    constexpr int Producers = 4;
    constexpr DWORD PerProducer = 20000;
    // Cannot be mistaken for an item: the largest that a producer sends is 3 << 24 | 19999, which
    // is 0x03004E1F.
    constexpr DWORD Last = 0xFFFFFFFF;
    auto queue = std::make_unique<TMidiQueue>();
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::atomic<int> wakes{0};
    struct TWake
    {
        int Fd;
        std::atomic<int>* Count;
    } wake{fd, &wakes};
    // Set before any other thread starts. The context points at locals of this test, which stay
    // alive until all threads are joined.
    queue->SetWake(
        [](void* context) {
            auto* w = static_cast<TWake*>(context);
            w->Count->fetch_add(1, std::memory_order_relaxed);
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = write(w->Fd, &one, sizeof one);
        },
        &wake);
    std::size_t received = 0;
    int lostWakes = 0;
    std::thread consumer([&] {
        TMidiItem item;
        for (;;) {
            while (queue->Pop(item)) {
                if (item.Message == Last)
                    return;
                ++received;
            }
            // On false the consumer must not sleep but look into the queue again.
            if (!queue->AnnounceSleep())
                continue;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) {
                ++lostWakes; // items may be waiting, and nobody woke the consumer
                continue;
            }
            // Reading sets the eventfd back to 0, so the next poll really sleeps. Several wake-ups
            // may merge into one read, which loses nothing because the loop then empties the whole
            // queue.
            std::uint64_t count;
            [[maybe_unused]] const ssize_t n = read(fd, &count, sizeof count);
        }
    });
    std::vector<std::thread> producers;
    for (DWORD p = 0; p < Producers; ++p)
        producers.emplace_back([&, p] {
            for (DWORD i = 0; i < PerProducer; ++i) {
                while (!queue->Push({0, p << 24 | i, TMidiItemKind::Short}))
                    std::this_thread::yield();
                queue->Notify();
            }
        });
    for (std::thread& t : producers)
        t.join();
    // Pushed after the producers are joined, so it stands behind all of their items.
    ASSERT_TRUE(queue->Push({0, Last, TMidiItemKind::Short}));
    queue->Notify();
    consumer.join();
    close(fd);
    EXPECT_EQ(received, Producers * PerProducer);
    EXPECT_EQ(lostWakes, 0);
    EXPECT_GT(wakes.load(), 0);
}
