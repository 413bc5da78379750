#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <memory>
#include <thread>

#include "ui/AudioControls.h"

namespace {
// An event loop without widgets, so that this suite also runs under ThreadSanitizer.
class TCoreApplication : public ::testing::Environment
{
public:
    void SetUp() override { App = std::make_unique<QCoreApplication>(Argc, Argv); }
    void TearDown() override { App.reset(); }

private:
    int Argc = 1;
    char Name[8] = "hitimer";
    char* Argv[2] = {Name, nullptr};
    std::unique_ptr<QCoreApplication> App;
};
[[maybe_unused]] ::testing::Environment* const CoreApplication =
    ::testing::AddGlobalTestEnvironment(new TCoreApplication);

void DeliverWaiting()
{
    // The wake-up goes through the event dispatcher's descriptors; a few passes take it all.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TEST(HiTimer, AtMostTenTicksWaitAndTheRestAreDropped)
{
    // Enabled without a timer of its own, so that only the ticks posted here arrive.
    TMMHiTimer timer(nullptr);
    timer.SetInterval(0);
    int ticks = 0;
    timer.OnTimer = [&](TObject*) { ++ticks; };
    std::thread thread([&] {
        for (int i = 0; i < 25; ++i)
            timer.PostTick();
    });
    thread.join();
    EXPECT_EQ(timer.WaitingTicks(), 10);
    DeliverWaiting();
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(timer.WaitingTicks(), 0);
    timer.PostTick();
    DeliverWaiting();
    EXPECT_EQ(ticks, 11) << "room again once delivered";
}

TEST(HiTimer, DisablingDropsTheTicksStillWaiting)
{
    // Enabled without a timer of its own, so that only the ticks posted here arrive.
    TMMHiTimer timer(nullptr);
    timer.SetInterval(0);
    int ticks = 0;
    timer.OnTimer = [&](TObject*) { ++ticks; };
    timer.PostTick();
    timer.PostTick();
    timer.SetEnabled(true);
    timer.SetEnabled(false);
    DeliverWaiting();
    EXPECT_EQ(ticks, 0);
}

TEST(HiTimer, RunsOnTheGuiThreadWhileEnabled)
{
    TMMHiTimer timer(nullptr);
    timer.SetInterval(2);
    int ticks = 0;
    bool onGuiThread = true;
    timer.OnTimer = [&](TObject*) {
        ++ticks;
        onGuiThread =
            onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    timer.SetEnabled(true);
    QElapsedTimer waited;
    waited.start();
    while (ticks < 3 && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    timer.SetEnabled(false);
    EXPECT_GE(ticks, 3);
    EXPECT_TRUE(onGuiThread);
    const int stopped = ticks;
    DeliverWaiting();
    EXPECT_EQ(ticks, stopped);
}

TEST(HiTimer, AHandlerMayDisableItsTimer)
{
    // Enabled without a timer of its own, so that only the ticks posted here arrive.
    TMMHiTimer timer(nullptr);
    timer.SetInterval(0);
    int ticks = 0;
    timer.OnTimer = [&](TObject*) {
        ++ticks;
        timer.SetEnabled(false);
    };
    for (int i = 0; i < 5; ++i)
        timer.PostTick();
    DeliverWaiting();
    EXPECT_EQ(ticks, 1);
}
} // namespace
