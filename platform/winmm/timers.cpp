// Multimedia time and timers on the monotonic clock, one thread per timer.

#include "winmm/mmsystem.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

constexpr UINT MinPeriod = 1;
constexpr UINT MaxPeriod = 1000000;

using Clock = std::chrono::steady_clock;

struct TTimer
{
    UINT Id = 0;
    UINT Delay = 0;
    bool Periodic = false;
    LPTIMECALLBACK Callback = nullptr;
    DWORD_PTR User = 0;
    std::mutex Lock;
    std::condition_variable Wake;
    bool Killed = false; // under Lock
    std::thread Thread;
};

// Never destroyed, so that a timer still running at exit meets no destroyed registry.
struct TTimerRegistry
{
    std::mutex Lock;
    std::unordered_map<UINT, std::shared_ptr<TTimer>> Timers;
    UINT NextId = 1;
};

TTimerRegistry& Registry()
{
    static TTimerRegistry* registry = new TTimerRegistry;
    return *registry;
}

// Takes the timer out of the registry; only the one who takes it out joins or detaches its
// thread.
std::shared_ptr<TTimer> Unregister(UINT id)
{
    TTimerRegistry& registry = Registry();
    std::lock_guard guard(registry.Lock);
    auto it = registry.Timers.find(id);
    if (it == registry.Timers.end())
        return nullptr;
    std::shared_ptr<TTimer> timer = std::move(it->second);
    registry.Timers.erase(it);
    return timer;
}

void RunCallback(TTimer& timer, bool& reported)
{
    try {
        timer.Callback(timer.Id, 0, timer.User, 0, 0);
    } catch (const std::exception& e) {
        if (!reported)
            std::fprintf(stderr, "drumkit: timer %u: callback failed: %s\n", timer.Id, e.what());
        reported = true;
    } catch (...) {
        if (!reported)
            std::fprintf(stderr, "drumkit: timer %u: callback failed\n", timer.Id);
        reported = true;
    }
}

void TimerThread(std::shared_ptr<TTimer> timer)
{
    const auto period = std::chrono::milliseconds(timer->Delay);
    auto deadline = Clock::now() + period;
    bool reported = false;
    for (;;) {
        {
            std::unique_lock lock(timer->Lock);
            if (timer->Wake.wait_until(lock, deadline, [&] { return timer->Killed; }))
                break;
        }
        RunCallback(*timer, reported);
        if (!timer->Periodic)
            break;
        deadline += period;
        // A callback that overran its period loses the ticks it covered rather than have them
        // run back to back.
        const auto now = Clock::now();
        if (deadline <= now)
            deadline += ((now - deadline) / period + 1) * period;
    }
    // A one-shot timer that ran, or a timer its own callback killed, ends here; a kill from
    // another thread owns the join.
    if (std::shared_ptr<TTimer> self = Unregister(timer->Id))
        self->Thread.detach();
    else if (std::lock_guard lock(timer->Lock);
             timer->Thread.joinable() && timer->Thread.get_id() == std::this_thread::get_id())
        timer->Thread.detach();
}

} // namespace

DWORD timeGetTime()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<DWORD>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                              static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size)
{
    if (caps == nullptr || size < sizeof(TIMECAPS))
        return TIMERR_NOCANDO;
    caps->wPeriodMin = MinPeriod;
    caps->wPeriodMax = MaxPeriod;
    return TIMERR_NOERROR;
}

// The monotonic clock already has the finest resolution; only the range is checked.
MMRESULT timeBeginPeriod(UINT period)
{
    return period >= MinPeriod && period <= MaxPeriod ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

MMRESULT timeEndPeriod(UINT period)
{
    return period >= MinPeriod && period <= MaxPeriod ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user,
                      UINT flags)
{
    if (delay < MinPeriod || delay > MaxPeriod || callback == nullptr ||
        (flags & ~(TIME_PERIODIC | TIME_KILL_SYNCHRONOUS)) != 0)
        return 0;
    auto timer = std::make_shared<TTimer>();
    timer->Delay = delay;
    timer->Periodic = (flags & TIME_PERIODIC) != 0;
    timer->Callback = callback;
    timer->User = user;
    TTimerRegistry& registry = Registry();
    std::lock_guard guard(registry.Lock);
    do
        timer->Id = registry.NextId++;
    while (timer->Id == 0 || registry.Timers.count(timer->Id) != 0);
    try {
        // Started under the registry lock, so the thread's own Unregister waits until the
        // timer is listed and its Thread member is set.
        std::lock_guard timerGuard(timer->Lock);
        timer->Thread = std::thread(TimerThread, timer);
    } catch (const std::system_error&) {
        return 0;
    }
    registry.Timers.emplace(timer->Id, timer);
    return timer->Id;
}

MMRESULT timeKillEvent(UINT timerId)
{
    std::shared_ptr<TTimer> timer;
    std::thread thread;
    {
        TTimerRegistry& registry = Registry();
        std::lock_guard guard(registry.Lock);
        auto it = registry.Timers.find(timerId);
        if (it == registry.Timers.end())
            return MMSYSERR_INVALPARAM;
        timer = it->second;
        std::lock_guard lock(timer->Lock);
        timer->Killed = true;
        // From its own callback the timer stays listed until its thread ends, so that a kill
        // from another thread meanwhile still waits for the rest of that callback.
        if (timer->Thread.get_id() == std::this_thread::get_id())
            return TIMERR_NOERROR;
        registry.Timers.erase(it);
        thread = std::move(timer->Thread);
    }
    timer->Wake.notify_all();
    thread.join();
    return TIMERR_NOERROR;
}
