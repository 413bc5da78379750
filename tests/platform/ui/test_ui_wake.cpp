// The GUI wake: wakes from any thread run the handler on the GUI thread, once per batch.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <thread>
#include <vector>

#include "ui/GuiWake.h"

namespace {
void RunEvents()
{
    // The wake goes through the event dispatcher's descriptors; a few passes take it all.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TEST(GuiWake, WakesFromOtherThreadsRunTheHandlerOnceOnTheGuiThread)
{
    const auto gui = std::this_thread::get_id();
    int runs = 0;
    bool onGui = true;
    TGuiWake wake([&] {
        ++runs;
        onGui = onGui && std::this_thread::get_id() == gui;
    });
    RunEvents();
    EXPECT_EQ(runs, 0) << "no run without a wake";

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i)
                TGuiWake::WakeCallback(&wake);
        });
    for (auto& thread : threads)
        thread.join();
    RunEvents();
    EXPECT_EQ(runs, 1) << "all wakes before a run are one";
    EXPECT_TRUE(onGui);

    wake.Wake();
    RunEvents();
    EXPECT_EQ(runs, 2);
}

// Wakers publish a value, then wake, while the GUI thread keeps running its event loop: the
// last value published is always seen by a run that follows its wake.
TEST(GuiWake, EveryValuePublishedBeforeAWakeIsSeenByARunAfterIt)
{
    constexpr int wakers = 4, perWaker = 2000;
    std::atomic<int> published{0};
    std::atomic<int> finished{0};
    int seen = 0;
    TGuiWake wake([&] { seen = published.load(std::memory_order_acquire); });
    std::vector<std::thread> threads;
    for (int t = 0; t < wakers; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < perWaker; ++i) {
                published.fetch_add(1, std::memory_order_release);
                wake.Wake();
            }
            finished.fetch_add(1);
        });
    while (finished.load() < wakers)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < 1000 && seen != wakers * perWaker; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(seen, wakers * perWaker);
}

TEST(GuiWake, DestroyedWithAWakePendingRunsNothing)
{
    int runs = 0;
    {
        TGuiWake wake([&] { ++runs; });
        wake.Wake();
    }
    RunEvents();
    EXPECT_EQ(runs, 0);
}
} // namespace
