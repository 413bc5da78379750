#include "winmm/backends/TMidiQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

TEST(MidiQueue, FullRingDropsAndCountsWithoutLosingWhatIsIn)
{
    auto queue = std::make_unique<TMidiQueue>();
    for (DWORD i = 0; i < TMidiQueue::Capacity; ++i)
        ASSERT_TRUE(queue->Push({0, i, TMidiItemKind::Short}));
    EXPECT_FALSE(queue->Push({0, 99999, TMidiItemKind::Short}));
    EXPECT_FALSE(queue->Push({0, 99999, TMidiItemKind::Short}));
    EXPECT_EQ(queue->TakeDropped(), 2u);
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
            const bool last = queue->StopRequested();
            while (queue->Pop(item)) {
                const DWORD producer = item.Message >> 24;
                EXPECT_EQ(item.Message & 0xFFFFFF, next[producer]);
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
