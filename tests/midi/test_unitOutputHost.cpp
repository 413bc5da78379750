/*
 * Exercises the hand-over between the code that installs an output host with SetOutputHost and the
 * senders that reach it through a TOutputHostLease. A recording host stores the hints it gets, so
 * a test can compare what went into the lease with what arrived. Tests that install a host
 * withdraw it with SetOutputHost(nullptr) before they read its hints or let it die.
 */
#include "midi/unitOutputHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>
#include <vector>

namespace {

struct TRecordingHost final : TOutputHost
{
    std::vector<std::tuple<int, int, int>> Hints; // written by the sender, read after withdrawal
    // Raised after the hint is stored, so another thread can poll it while the vector is still off
    // limits.
    std::atomic<int> Seen{0};
    void ShowNoteHint(uint8_t Status, uint8_t Data1, uint8_t Data2) override
    {
        Hints.emplace_back(Status, Data1, Data2);
        Seen.fetch_add(1);
    }
};

TEST(OutputHost, WithoutAHostNoSwitchIsOnAndHintsGoNowhere)
{
    SetOutputHost(nullptr);
    TOutputHostLease lease;
    EXPECT_EQ(lease.Host(), nullptr);
    const TOutputSwitches s = lease.Switches();
    EXPECT_FALSE(s.Solo);
    EXPECT_FALSE(s.Mute);
    EXPECT_FALSE(s.Hint);
    lease.ShowNoteHint(0x90, 36, 100);
}

class OutputHostSwitches : public ::testing::TestWithParam<int>
{
};

TEST_P(OutputHostSwitches, LeaseReadsTheSwitchesThatTheHostSet)
{
    const int bits = GetParam();
    TRecordingHost host;
    // Bits 0, 1 and 2 stand for Solo, Mute and Hint: 5 sets Solo and Hint but not Mute.
    host.SetSwitches({(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0});
    SetOutputHost(&host);
    {
        // The inner scope ends the lease before the host is withdrawn; withdrawal waits for open
        // leases, also for one held by this thread.
        TOutputHostLease lease;
        ASSERT_EQ(lease.Host(), &host);
        const TOutputSwitches s = lease.Switches();
        EXPECT_EQ(s.Solo, (bits & 1) != 0);
        EXPECT_EQ(s.Mute, (bits & 2) != 0);
        EXPECT_EQ(s.Hint, (bits & 4) != 0);
        // Expected to arrive in all eight cases, even with Hint off: checking the switch is up to
        // the sender.
        lease.ShowNoteHint(0xB0, 7, 100);
    }
    SetOutputHost(nullptr);
    EXPECT_EQ(host.Hints, (std::vector<std::tuple<int, int, int>>{{0xB0, 7, 100}}));
}

INSTANTIATE_TEST_SUITE_P(AllCombinations, OutputHostSwitches, ::testing::Range(0, 8));

// A sender keeps leasing while hosts come and go; every host is freed right after it withdraws.
// The sanitizers would report a sender that still touched a withdrawn host.
TEST(OutputHost, WithdrawalWaitsForSendersSoThatTheHostCanBeFreed)
{
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        while (!stop.load()) {
            TOutputHostLease lease;
            if (lease.Switches().Hint)
                lease.ShowNoteHint(0x90, 38, 64);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        auto* host = new TRecordingHost;
        host->SetSwitches({false, false, true});
        SetOutputHost(host);
        // Makes sure that the sender has really used this host before it is withdrawn.
        while (host->Seen.load() == 0)
            std::this_thread::yield();
        SetOutputHost(nullptr);
        for (const auto& h : host->Hints)
            ASSERT_EQ(h, std::make_tuple(0x90, 38, 64));
        EXPECT_FALSE(host->Hints.empty());
        delete host;
    }
    stop = true;
    sender.join();
    EXPECT_EQ(TOutputHostLease().Host(), nullptr);
}

} // namespace
