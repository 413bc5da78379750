#pragma once
// Wakes the GUI thread from any thread, for hand-overs of values to it (see
// rtl/HandOverQueue.h): Wake writes to an eventfd, which neither allocates nor takes a lock,
// unlike posting an event, so a real-time thread never waits. The GUI thread's event loop then
// runs the handler once for all wakes since it last ran.

#include <functional>

class QSocketNotifier;

class TGuiWake
{
public:
    // On the GUI thread. An exception from the handler goes to the application's handler.
    explicit TGuiWake(std::function<void()> Handler);
    ~TGuiWake();
    TGuiWake(const TGuiWake&) = delete;
    TGuiWake& operator=(const TGuiWake&) = delete;

    // Any thread.
    void Wake() noexcept;
    // Wake as a plain callback, with the TGuiWake as its context (THandOverQueue's wake).
    static void WakeCallback(void* Self) noexcept { static_cast<TGuiWake*>(Self)->Wake(); }

private:
    const int FFd;
    QSocketNotifier* FNotifier = nullptr;
    std::function<void()> FHandler;
};
