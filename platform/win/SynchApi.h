#pragma once
// Pausing the calling thread.

#include "win/WinTypes.h"

constexpr DWORD INFINITE = 0xFFFFFFFF;

// Suspends the calling thread for at least Milliseconds on the monotonic clock; 0 gives up the
// rest of its time slice, INFINITE never returns.
void Sleep(DWORD Milliseconds);
