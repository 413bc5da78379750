/*
 * These tests check the multimedia timer functions against real time: the clock, the device's
 * period range, and timers that call back on another thread. Most timer tests pass a TTickLog as
 * the user value to CALLBACK_Log, which records each call, and then wait with Eventually until
 * enough ticks have come. Others use lambdas without captures, which reach their state through
 * static variables. A log lives on its test's stack, so a test must kill its timer, or see its
 * last callback leave, before it returns.
 */
#include "winmm/mmsystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Waits for a condition that the timer thread makes true; the generous bound only keeps a
// broken timer from hanging the suite.
template <typename Pred> bool Eventually(Pred pred)
{
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Shared by the test and the timer's thread, hence the atomics. A test sets KillAtTick and SleepMs
// before it starts the timer; the callback fills in the rest.
struct TTickLog
{
    std::atomic<int> Ticks{0};
    std::atomic<int> Inside{0};
    std::atomic<int> Overlaps{0};
    std::atomic<UINT> LastId{0};
    // 0 means that the callback leaves its timer alone; otherwise the tick, counted from 1, at
    // which it kills it.
    std::atomic<UINT> KillAtTick{0};
    // Starts as ~0u so that a test can tell that the kill inside the callback has not returned
    // yet.
    std::atomic<MMRESULT> KillResult{~0u};
    std::atomic<int> SleepMs{0};
};

void CALLBACK_Log(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* log = reinterpret_cast<TTickLog*>(user);
    // fetch_add gives the value before the addition, so anything but 0 means that another call is
    // still inside.
    if (log->Inside.fetch_add(1) != 0)
        log->Overlaps.fetch_add(1);
    log->LastId = id;
    const int tick = log->Ticks.fetch_add(1) + 1;
    if (log->SleepMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(log->SleepMs.load()));
    if (log->KillAtTick != 0 && static_cast<UINT>(tick) == log->KillAtTick)
        log->KillResult = timeKillEvent(id);
    // The last access to the log: a test that sees the expected tick and Inside at 0 knows that
    // this call is done with it.
    log->Inside.fetch_sub(1);
}

} // namespace

TEST(Time, TimeGetTimeIsTheMonotonicClockInMilliseconds)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const auto before = static_cast<DWORD>(ts.tv_sec * 1000ull + ts.tv_nsec / 1000000);
    const DWORD now = timeGetTime();
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const auto after = static_cast<DWORD>(ts.tv_sec * 1000ull + ts.tv_nsec / 1000000);
    // The differences are taken modulo 2^32, so the check holds when the DWORD wraps: with before
    // 0xFFFFFFFF, now 1 and after 2, it compares 2 with 3. A time earlier than before would give a
    // huge difference and fail.
    EXPECT_LE(static_cast<DWORD>(now - before), static_cast<DWORD>(after - before));
}

TEST(Time, DevCapsGiveOneMillisecondMinimum)
{
    TIMECAPS caps{};
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_GE(caps.wPeriodMax, 1000u);
    // A size one byte short of the structure is refused, as is a null pointer.
    EXPECT_EQ(timeGetDevCaps(&caps, sizeof caps - 1), TIMERR_NOCANDO);
    EXPECT_EQ(timeGetDevCaps(nullptr, sizeof caps), TIMERR_NOCANDO);
}

TEST(Time, PeriodsOutsideTheDeviceRangeAreRefused)
{
    TIMECAPS caps{};
    timeGetDevCaps(&caps, sizeof caps);
    const struct
    {
        UINT Period;
        MMRESULT Result;
    } cases[] = {
        {0, TIMERR_NOCANDO},
        {1, TIMERR_NOERROR},
        {caps.wPeriodMax, TIMERR_NOERROR},
        {caps.wPeriodMax + 1, TIMERR_NOCANDO},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timeBeginPeriod(c.Period), c.Result) << c.Period;
        // Also undoes the period that the line above began, so no accepted request stays in force
        // after the test.
        EXPECT_EQ(timeEndPeriod(c.Period), c.Result) << c.Period;
    }
}

TEST(Timers, InvalidRequestsGiveNoTimer)
{
    TIMECAPS caps{};
    timeGetDevCaps(&caps, sizeof caps);
    TTickLog log;
    const auto user = reinterpret_cast<DWORD_PTR>(&log);
    const struct
    {
        const char* What;
        UINT Delay;
        LPTIMECALLBACK Callback;
        UINT Flags;
    } cases[] = {
        {"delay 0", 0, CALLBACK_Log, TIME_PERIODIC},
        {"delay above the maximum", caps.wPeriodMax + 1, CALLBACK_Log, TIME_PERIODIC},
        {"no callback", 4, nullptr, TIME_PERIODIC},
        {"unknown flag", 4, CALLBACK_Log, TIME_PERIODIC | 0x0010},
    };
    // Each case has one bad argument and the others valid, so a refusal can only come from that
    // one. An id of 0 means that no timer was made.
    for (const auto& c : cases)
        EXPECT_EQ(timeSetEvent(c.Delay, 0, c.Callback, user, c.Flags), 0u) << c.What;
    EXPECT_EQ(log.Ticks, 0);
}

TEST(Timers, PeriodicTimerCallsBackWithItsIdAndUserValue)
{
    TTickLog log;
    const UINT id =
        timeSetEvent(1, 0, CALLBACK_Log, reinterpret_cast<DWORD_PTR>(&log), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(Eventually([&] { return log.Ticks >= 5; }));
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    // Read after the kill, when no callback can still be writing it.
    EXPECT_EQ(log.LastId, id);
}

TEST(Timers, CallbackThatOverrunsItsPeriodNeverOverlapsItself)
{
    TTickLog log;
    // Three times the period, so new ticks fall due while a callback is still running.
    log.SleepMs = 3;
    const UINT id =
        timeSetEvent(1, 0, CALLBACK_Log, reinterpret_cast<DWORD_PTR>(&log), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(Eventually([&] { return log.Ticks >= 10; }));
    timeKillEvent(id);
    EXPECT_EQ(log.Overlaps, 0);
}

TEST(Timers, NoCallbackRunsOrComesOnceKillReturns)
{
    static std::atomic<bool> entered{false};
    static std::atomic<bool> release{false};
    static std::atomic<bool> exited{false};
    static std::atomic<int> callsAfterKill{0};
    static std::atomic<bool> killed{false};
    const LPTIMECALLBACK blocking = [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
        if (killed)
            callsAfterKill.fetch_add(1);
        // Only the first call finds false here and blocks; a later one passes straight through.
        if (!entered.exchange(true)) {
            while (!release)
                std::this_thread::yield();
            exited = true;
        }
    };
    const UINT id = timeSetEvent(1, 0, blocking, 0, TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Eventually([] { return entered.load(); }));
    // A plain bool is enough: the killer writes it, and the test reads it only after the join.
    bool exitedWhenKillReturned = false;
    std::thread killer([&] {
        EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
        // Copied as soon as the kill returns. Had the kill not waited for the blocked callback,
        // exited could still be false here.
        exitedWhenKillReturned = exited;
        killed = true;
    });
    std::this_thread::sleep_for(10ms); // lets the killer reach timeKillEvent first
    release = true;
    killer.join();
    EXPECT_TRUE(exitedWhenKillReturned);
    // Room for some twenty more ticks, had the timer survived the kill.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(callsAfterKill, 0);
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(Timers, CallbackMayKillItsOwnTimer)
{
    TTickLog log;
    log.KillAtTick = 3;
    const UINT id =
        timeSetEvent(1, 0, CALLBACK_Log, reinterpret_cast<DWORD_PTR>(&log), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // Waits for the callback to leave as well, since KillResult is set while it is still inside.
    ASSERT_TRUE(Eventually([&] { return log.KillResult != ~0u && log.Inside == 0; }));
    EXPECT_EQ(log.KillResult, TIMERR_NOERROR);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(log.Ticks, 3);
    // The timer's thread may still be on its way out: a kill now waits for it, and after that
    // the id is gone whatever the timing.
    const MMRESULT late = timeKillEvent(id);
    EXPECT_TRUE(late == MMSYSERR_INVALPARAM || late == TIMERR_NOERROR) << late;
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
    EXPECT_EQ(log.Ticks, 3);
}

TEST(Timers, KillFromAnotherThreadWaitsForACallbackThatKilledItself)
{
    // A player that stops itself at the end of the song goes on inside its tick, while the GUI
    // thread may stop or destroy it; the GUI thread's kill must not return before that tick ends.
    static std::atomic<bool> selfKilled{false};
    static std::atomic<bool> finished{false};
    const LPTIMECALLBACK stopping = [](UINT id, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
        if (selfKilled)
            return;
        timeKillEvent(id);
        selfKilled = true;
        std::this_thread::sleep_for(50ms); // the rest of the tick, after its own stop
        finished = true;
    };
    const UINT id = timeSetEvent(1, 0, stopping, 0, TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Eventually([] { return selfKilled.load(); }));
    // The result is not checked, because the timer has already been killed from inside its
    // callback. What counts is that the call returns only after finished is set.
    timeKillEvent(id);
    EXPECT_TRUE(finished);
}

TEST(Timers, OneShotTimerCallsBackOnce)
{
    TTickLog log;
    const UINT id =
        timeSetEvent(2, 0, CALLBACK_Log, reinterpret_cast<DWORD_PTR>(&log), TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    // Ticks becomes 1 while the callback is still inside, so Inside must be 0 too before the log
    // may go.
    ASSERT_TRUE(Eventually([&] { return log.Ticks == 1 && log.Inside == 0; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(log.Ticks, 1);
}

TEST(Timers, EachTimerHasItsOwnIdAndKillsOnlyItself)
{
    TTickLog first;
    TTickLog second;
    const UINT a =
        timeSetEvent(1, 0, CALLBACK_Log, reinterpret_cast<DWORD_PTR>(&first), TIME_PERIODIC);
    const UINT b =
        timeSetEvent(1, 0, CALLBACK_Log, reinterpret_cast<DWORD_PTR>(&second), TIME_PERIODIC);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(timeKillEvent(a), TIMERR_NOERROR);
    // Counted after the first timer's kill has returned, so the further ticks show that the second
    // one outlived it. From 5, say, it must reach at least 9.
    const int before = second.Ticks;
    EXPECT_TRUE(Eventually([&] { return second.Ticks > before + 3; }));
    EXPECT_EQ(timeKillEvent(b), TIMERR_NOERROR);
}

TEST(Timers, KillOfAnUnknownTimerFails)
{
    EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(timeKillEvent(0xFFFFFFF0u), MMSYSERR_INVALPARAM);
}

TEST(Timers, CallbackThatThrowsIsReportedOnceAndKeepsTicking)
{
    static std::atomic<int> calls{0};
    const LPTIMECALLBACK throwing = [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
        calls.fetch_add(1);
        throw std::runtime_error("tick failed");
    };
    // Capturing starts before the timer and ends after its kill, so the text holds what all of the
    // throwing ticks wrote.
    testing::internal::CaptureStderr();
    const UINT id = timeSetEvent(1, 0, throwing, 0, TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(Eventually([] { return calls >= 5; }));
    timeKillEvent(id);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("tick failed"), std::string::npos) << err;
    // The first line break must be the last character: one line in all, although at least five
    // calls threw. An empty text would pass here, as both sides wrap to the same value, but the
    // check above catches that.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

TEST(Timers, TicksFallOnStartPlusMultiplesOfTheDelayAndNeverEarly)
{
    // Tick k may come late but never before k delays have passed since timeSetEvent, even
    // after a callback that overran several periods; a timer that slept relative to the end of
    // each callback would pass too, but one that caught up by firing early would not.
    static std::vector<std::chrono::steady_clock::time_point> times;
    static std::atomic<int> count{0};
    // Sized before the timer starts, so the vector does not move while the callback writes into
    // it.
    times.assign(40, {});
    count = 0;
    const LPTIMECALLBACK record = [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
        const int k = count.load();
        if (k < 40) {
            times[k] = std::chrono::steady_clock::now();
            if (k == 5)
                std::this_thread::sleep_for(9ms); // overruns four periods
            // Stored after the time, so a test that sees 40 can read all the entries.
            count = k + 1;
        }
    };
    // Taken before the timer is set, so the timer's own start cannot be earlier and the lower
    // bounds below hold.
    const auto start = std::chrono::steady_clock::now();
    const UINT id = timeSetEvent(2, 0, record, 0, TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Eventually([] { return count >= 40; }));
    timeKillEvent(id);
    for (int k = 0; k < 40; ++k)
        EXPECT_GE(times[k] - start, (k + 1) * 2ms) << "tick " << k + 1;
    // After the overrun the timer skips the deadlines it missed instead of running them back
    // to back: tick 7 cannot come before the deadline that follows the end of tick 6.
    EXPECT_GE(times[6] - start, 7 * 2ms + 8ms);
}
