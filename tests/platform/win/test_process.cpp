// The priority class of the current process.
#include "win/Process.h"

#include <gtest/gtest.h>

#include <thread>

#include <sched.h>

namespace {
// Opens the current process with both the query and the set right; the caller closes the handle.
HANDLE Self()
{
    return OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_SET_INFORMATION, 0,
                       GetCurrentProcessId());
}
} // namespace

TEST(Process, OnlyTheCurrentProcessOpensAndAccessIsChecked)
{
    // Any id but the current one is refused, whether or not such a process exists.
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, 0, GetCurrentProcessId() + 1), nullptr);
    HANDLE queryOnly = OpenProcess(PROCESS_QUERY_INFORMATION, 0, GetCurrentProcessId());
    ASSERT_NE(queryOnly, nullptr);
    const DWORD now = GetPriorityClass(queryOnly);
    EXPECT_NE(now, 0u);
    // Even writing back the class just read fails, because this handle lacks
    // PROCESS_SET_INFORMATION.
    EXPECT_EQ(SetPriorityClass(queryOnly, now), 0);
    EXPECT_EQ(GetPriorityClass(nullptr), 0u);
    EXPECT_TRUE(CloseHandle(queryOnly));
    EXPECT_FALSE(CloseHandle(nullptr));
    HANDLE self = Self();
    // This handle may set the class, so the refusal comes from the value itself.
    EXPECT_EQ(SetPriorityClass(self, 0x12345), 0);
    CloseHandle(self);
}

TEST(Process, RestoringTheClassReadBeforeChangesNothing)
{
    HANDLE self = Self();
    const DWORD before = GetPriorityClass(self);
    EXPECT_NE(SetPriorityClass(self, before), 0);
    EXPECT_EQ(GetPriorityClass(self), before);
    CloseHandle(self);
}

// Granted or refused, the class reads back as what the threads now have, and the old class
// comes back; threads started meanwhile share the boost.
TEST(Process, TheRealTimeClassAppliesToEveryThreadWhereAllowed)
{
    HANDLE self = Self();
    const DWORD before = GetPriorityClass(self);
    // Gives the process a second thread that was started before the class changes.
    std::thread other([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
    const BOOL granted = SetPriorityClass(self, REALTIME_PRIORITY_CLASS);
    if (granted) {
        EXPECT_EQ(GetPriorityClass(self), REALTIME_PRIORITY_CLASS);
        // On Linux a new thread inherits its creator's scheduling policy, and 0 asks about the
        // calling thread.
        std::thread later([] { EXPECT_EQ(sched_getscheduler(0), SCHED_RR); });
        later.join();
    } else {
        // A refusal must leave the old class in place.
        EXPECT_EQ(GetPriorityClass(self), before);
    }
    // Without this, the tests that follow in this process would keep running under the real-time
    // class.
    EXPECT_NE(SetPriorityClass(self, before), 0);
    EXPECT_EQ(GetPriorityClass(self), before);
    EXPECT_NE(sched_getscheduler(0), SCHED_RR);
    other.join();
    CloseHandle(self);
}
