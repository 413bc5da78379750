// test-labels: stress
// The player under load on the real timer: ticks every millisecond while the GUI thread drives
// every operation, another thread reads the position, and the trace shows that every note that
// went out was answered. Meant for ThreadSanitizer, in whose suite it runs.
#include "midi/cmpMidiPlayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "EngineOutput.h"
#include "support/SongBuilder.h"

namespace {

constexpr auto RunFor = std::chrono::seconds(4);

enum TOperationKind
{
    OpPlay,
    OpFastForward,
    OpPause,
    OpResume,
    OpSeekForward,
    OpSeekBack,
    OpSeekNearTheEnd,
    OpStop,
    OpStopButton,
    OpRewind,
    OpOutputsOffOn,
    OpUnbindRebind,
    OpReloadWhilePlaying,
    OpReloadLikeTheWindow,
    OpTempo,
    OpKinds
};

} // namespace

TEST(PlayerStress, GuiOperationsRacingMillisecondTicksLeaveNoNoteSounding)
{
    TTracedEngineOutput out;
    TMidiData data(nullptr);
    BuildDenseSong(data, 1, 3);
    TTrackOutputs outputs(nullptr);
    outputs.SetMidiData(&data);
    // Ports that free themselves without the pause for pending system-exclusive messages.
    auto activate = [&outputs] {
        outputs.SetActive(true);
        for (int i = 0; i < outputs.Count(); ++i)
            outputs.Outputs(i)->Port->SysexLatency = 0;
    };
    activate();
    TMidiPlayer player(nullptr);
    player.SetTimerResolution(1);
    player.SetTimerPeriod(1);
    player.SetTrackOutputs(&outputs);
    std::atomic<int> sentByTicks{0};
    const auto gui = std::this_thread::get_id();
    // Runs under the player's lock, on whichever thread sends.
    outputs.OnEvent = [&](TObject*, int, const TEventData&) {
        if (std::this_thread::get_id() != gui)
            sentByTicks.fetch_add(1, std::memory_order_relaxed);
    };
    std::atomic<int> endStops{0};
    player.OnStop = [&](TObject*) {
        if (std::this_thread::get_id() != gui)
            endStops.fetch_add(1, std::memory_order_relaxed);
    };

    // Another thread reads what the window reads, all the time.
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::int64_t sum = 0;
        while (!done.load()) {
            sum += player.GetPosition() + player.GetTime() + player.GetPlay() +
                   player.Iterator->Finished.load();
            std::this_thread::yield();
        }
        EXPECT_GE(sum, 0);
    });

    std::mt19937 random(11);
    const auto end = std::chrono::steady_clock::now() + RunFor;
    int rounds = 0;
    while (std::chrono::steady_clock::now() < end) {
        ++rounds;
        const int position = player.GetPosition();
        switch (static_cast<TOperationKind>(random() % OpKinds)) {
        case OpPlay:
            player.SetPlay(true);
            break;
        case OpFastForward:
            player.SetFastForward(true);
            break;
        case OpPause:
            player.SetPaused(true);
            break;
        case OpResume:
            player.SetPlay(random() % 2 == 0);
            break;
        case OpSeekForward:
            player.SetPosition(position + static_cast<int>(random() % 4000));
            break;
        case OpSeekBack:
            player.SetPosition(static_cast<int>(random() % (position + 1)));
            break;
        case OpSeekNearTheEnd: {
            // Close to the end of the drum track, so that the ticks soon reach the song's end.
            const int last = outputs.Count() > 1
                                 ? outputs.Outputs(1)
                                       ->Track->GetEvent(outputs.Outputs(1)->Track->EventCount - 1)
                                       ->Time
                                 : 0;
            player.SetPosition(last - static_cast<int>(random() % 400));
            break;
        }
        case OpStop:
            player.Stop();
            break;
        case OpStopButton:
            player.SetPlay(false);
            player.SetPosition(0);
            break;
        case OpRewind:
            player.Rewind();
            break;
        case OpOutputsOffOn: {
            // The window's switch of the outputs while a timer may exist: under the lock.
            std::lock_guard lock(player.TickLock());
            outputs.SetActive(false);
            activate();
            break;
        }
        case OpUnbindRebind:
            player.SetTrackOutputs(nullptr);
            player.SetTrackOutputs(&outputs);
            break;
        case OpReloadWhilePlaying: {
            // A new song under the lock while the ticks go on; the player follows at Refresh.
            std::lock_guard lock(player.TickLock());
            outputs.SetActive(false);
            data.Clear();
            BuildDenseSong(data, 1, 1 + static_cast<int>(random() % 3));
            activate();
            break;
        }
        case OpReloadLikeTheWindow:
            player.Refresh();
            outputs.SetActive(false);
            data.Clear();
            BuildDenseSong(data, 1, 1 + static_cast<int>(random() % 3));
            activate();
            player.Refresh();
            player.StopAtEnd = random() % 4 != 0;
            break;
        case OpTempo:
            player.TempoPercent = 50 + static_cast<int>(random() % 1000);
            break;
        case OpKinds:
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    }
    player.Stop();
    done = true;
    reader.join();
    outputs.OnEvent = nullptr;

    EXPECT_GT(rounds, 100);
    EXPECT_GT(sentByTicks.load(), 0);
    EXPECT_EQ(NotesLeftSounding(out.Sent()), "");
    std::printf("%d operations, %d events sent by ticks, %d stops at the end of the song\n", rounds,
                sentByTicks.load(), endStops.load());
}
