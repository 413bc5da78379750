#include "win/SynchApi.h"

#include <sched.h>

#include <chrono>
#include <thread>

void Sleep(DWORD Milliseconds)
{
    if (Milliseconds == 0) {
        sched_yield();
        return;
    }
    if (Milliseconds == INFINITE)
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    // sleep_until on the steady clock resumes after interruptions and never returns early.
    std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                  std::chrono::milliseconds(Milliseconds));
}
