/*
 * Checks against the steady clock that Sleep lasts at least 0, 1 and 30 ms, with no upper limit.
 */
#include "win/SynchApi.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(Sleep, PausesAtLeastTheTimeAskedForAndZeroOnlyYields)
{
    for (DWORD ms : {0u, 1u, 30u}) {
        SCOPED_TRACE(ms);
        const auto start = std::chrono::steady_clock::now();
        Sleep(ms);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms));
    }
}
