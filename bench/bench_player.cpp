// The player on the real timer at the window's settings (a tick every 4 ms, timer period 1 ms),
// playing a dense song (drums in sixteenths, eighth-note tracks with controllers, a tempo change
// every 8 bars) through the trace backend:
// - lateness of every event: when the iterator handed it to its port, minus when it fell due,
//   the moment the position (in the position's own arithmetic, Time running with the clock
//   scaled by TempoPercent) passed the event's tick; a 4 ms tick makes 0-4 ms inherent;
// - drift of the player's Time against the clock over the whole song;
// - CPU time of the timer thread per second of playback, and allocations in the ticks;
// and the cost of a position change backwards to the middle of a 10-minute song (a rescan from
// the start), through the none backend.
//
// Playback runs with TempoPercent 1000 for the 10-minute song, so that it takes one minute.

#include "midi/cmpMidiPlayer.h"

#include "midi/unitOutputHost.h"
#include "support/MidiTrace.h"
#include "support/SongBuilder.h"
#include "tests/support/CountingNew.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace {

// The program's one MIDI output on the given backend ("trace" to a file of its own, or "none"),
// handed to the engine for the object's life.
class TBenchOutput
{
public:
    explicit TBenchOutput(const char* Backend)
    {
        setenv("DRUMKIT_MIDI_BACKEND", Backend, 1);
        setenv("DRUMKIT_MIDI_TRACE", FTrace.Path().c_str(), 1);
        HMIDIOUT handle = nullptr;
        FIsOpen = midiOutOpen(&handle, MIDI_MAPPER, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR;
        FHandle = handle;
        SetEngineMidiOut(&FHandle, &FIsOpen);
    }
    ~TBenchOutput()
    {
        SetEngineMidiOut(nullptr, nullptr);
        if (FIsOpen.exchange(false))
            midiOutClose(FHandle.load());
        unsetenv("DRUMKIT_MIDI_BACKEND");
        unsetenv("DRUMKIT_MIDI_TRACE");
    }
    TBenchOutput(const TBenchOutput&) = delete;
    TBenchOutput& operator=(const TBenchOutput&) = delete;
    bool IsOpen() const { return FIsOpen.load(); }

private:
    TTempFile FTrace;
    std::atomic<HMIDIOUT> FHandle{nullptr};
    std::atomic<bool> FIsOpen{false};
};

std::int64_t MonotonicMicros()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

std::int64_t ThreadCpuNanos()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// The player's clock, watched: the first call (the start) gives the start time; every later
// call is the beginning of a tick that advances, on the timer thread, where it notes the
// thread's CPU time and allocation count.
struct TTickWatch
{
    std::thread::id Starter;
    std::atomic<bool> Started{false};
    std::atomic<DWORD> StartMs{0};
    std::atomic<long> Ticks{0};
    std::atomic<std::int64_t> FirstCpu{-1}, LastCpu{0};
    std::atomic<long> FirstAllocations{-1}, LastAllocations{0};
} Watch;

DWORD WatchedClock()
{
    const DWORD now = timeGetTime();
    if (std::this_thread::get_id() == Watch.Starter) {
        if (!Watch.Started.exchange(true))
            Watch.StartMs = now;
        return now;
    }
    const std::int64_t cpu = ThreadCpuNanos();
    const long allocations = CountingNew::OnThisThread;
    if (Watch.FirstCpu.load() < 0) {
        Watch.FirstCpu = cpu;
        Watch.FirstAllocations = allocations;
    }
    Watch.LastCpu = cpu;
    Watch.LastAllocations = allocations;
    Watch.Ticks.fetch_add(1);
    return now;
}

// When the iterator handed an event to the port of output Port.
struct TSent
{
    int Port;
    std::int64_t Micros;
};

// For every millisecond of song time, the tick the position stands at (the position's own
// arithmetic); an event at tick t falls due at the first millisecond whose tick is past t.
std::vector<std::int32_t> TickAtEveryMillisecond(TMidiData& Data, std::int32_t LastTick)
{
    std::vector<std::int32_t> ticks;
    TMidiPosition position(nullptr);
    position.SetMidiData(&Data);
    for (std::int32_t ms = 0; position.Tick <= LastTick; ++ms) {
        position.SeekTime(ms);
        ticks.push_back(position.Tick);
    }
    return ticks;
}

double Percentile(std::vector<double>& Sorted, double Fraction)
{
    if (Sorted.empty())
        return 0;
    const auto at = static_cast<std::size_t>(Fraction * static_cast<double>(Sorted.size() - 1));
    return Sorted[at];
}

// The song's outputs, active, sending system exclusive without the pause after it.
void ActivateOutputs(TTrackOutputs& Outputs, TMidiData& Data)
{
    Outputs.SetMidiData(&Data);
    Outputs.SetActive(true);
    for (int i = 0; i < Outputs.Count(); ++i)
        Outputs.Outputs(i)->Port->SysexLatency = 0;
}

// Args: song minutes, TempoPercent, 1 for the none backend instead of the trace.
void BM_PlaybackLateness(benchmark::State& state)
{
    const int minutes = static_cast<int>(state.range(0));
    const int percent = static_cast<int>(state.range(1));
    TBenchOutput out(state.range(2) != 0 ? "none" : "trace");
    if (!out.IsOpen()) {
        state.SkipWithError("the MIDI output did not open");
        return;
    }
    TMidiData data(nullptr);
    BuildDenseSong(data, minutes, 8);
    TTrackOutputs outputs(nullptr);
    ActivateOutputs(outputs, data);

    // The ticks of the events each output hands to its port while playing, in order.
    std::vector<std::vector<std::int32_t>> channelTicks(outputs.Count());
    std::int32_t lastTick = 0;
    std::size_t channelEvents = 0;
    for (int i = 0; i < outputs.Count(); ++i) {
        const TMidiTrackStream* track = outputs.Outputs(i)->Track;
        for (std::int32_t j = 0; j < track->EventCount; ++j) {
            const TMidiEventRecord* e = track->GetEvent(j);
            lastTick = std::max(lastTick, e->Time);
            if (e->EventData.Status < 0xF0)
                channelTicks[i].push_back(e->Time);
        }
        channelEvents += channelTicks[i].size();
    }
    const std::vector<std::int32_t> tickAt = TickAtEveryMillisecond(data, lastTick);

    std::vector<TSent> sent(channelEvents + 1024);
    std::atomic<std::size_t> sentCount{0};
    outputs.OnEvent = [&](TObject*, int port, const TEventData&) {
        const std::size_t n = sentCount.load(std::memory_order_relaxed);
        if (n < sent.size()) {
            sent[n] = {port, MonotonicMicros()};
            sentCount.store(n + 1, std::memory_order_release);
        }
    };

    for (auto _ : state) {
        TMidiPlayer player(nullptr);
        player.SetTimerPeriod(1);
        player.SetTimerResolution(4);
        player.TempoPercent = percent;
        player.Clock = WatchedClock;
        player.SetTrackOutputs(&outputs);
        std::atomic<bool> ended{false};
        player.OnStop = [&](TObject*) { ended = true; };
        Watch.Starter = std::this_thread::get_id();
        Watch.Started = false;
        Watch.Ticks = 0;
        Watch.FirstCpu = -1;
        Watch.FirstAllocations = -1;
        sentCount = 0;
        const auto wallStart = std::chrono::steady_clock::now();
        player.SetPlay(true);
        while (!ended.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        player.Stop(); // waits for the timer thread that stopped itself
        state.SetIterationTime(wallSeconds);

        // Lateness of every event sent by a tick.
        const DWORD startMs = Watch.StartMs;
        std::vector<std::size_t> nextOf(outputs.Count(), 0);
        std::vector<double> lateness;
        lateness.reserve(sentCount);
        for (std::size_t k = 0; k < sentCount.load(); ++k) {
            const TSent& s = sent[k];
            if (nextOf[s.Port] >= channelTicks[s.Port].size())
                continue;
            const std::int32_t tick = channelTicks[s.Port][nextOf[s.Port]++];
            const auto due = std::upper_bound(tickAt.begin(), tickAt.end(), tick) - tickAt.begin();
            const double dueMicros = (double(startMs) * 1000.0 + double(due) * 100000.0 / percent);
            lateness.push_back((double(s.Micros) - dueMicros) / 1000.0);
        }
        std::sort(lateness.begin(), lateness.end());
        // Time against the clock at the last tick: what the song time lost or gained.
        const double songMsByClock = double(DWORD(player.LastTime - startMs)) * percent / 100.0;
        const double drift = double(player.GetTime()) - songMsByClock;
        const double cpuSeconds = double(Watch.LastCpu - Watch.FirstCpu) / 1e9;
        const long ticks = Watch.Ticks;

        state.counters["events"] = double(lateness.size());
        state.counters["late_min_ms"] = lateness.empty() ? 0 : lateness.front();
        state.counters["late_p50_ms"] = Percentile(lateness, 0.5);
        state.counters["late_p99_ms"] = Percentile(lateness, 0.99);
        state.counters["late_max_ms"] = lateness.empty() ? 0 : lateness.back();
        state.counters["drift_song_ms"] = drift;
        state.counters["ticks_per_s"] = double(ticks) / wallSeconds;
        state.counters["timer_cpu_pct"] = 100.0 * cpuSeconds / wallSeconds;
        state.counters["allocs_per_tick"] =
            ticks > 1 ? double(Watch.LastAllocations - Watch.FirstAllocations) / double(ticks - 1)
                      : 0;
        state.counters["song_s"] = double(player.GetTime()) / 1000.0;
    }
    outputs.OnEvent = nullptr;
}
BENCHMARK(BM_PlaybackLateness)
    ->Args({1, 100, 0})
    ->Args({10, 1000, 0})
    ->Args({10, 1000, 1})
    ->ArgNames({"minutes", "tempo_percent", "none_backend"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Position := the middle of a 10-minute song from its end: notes released, controllers reset,
// then the position starts again from the song's start, rewinds the outputs, sends their
// patches and every controller and program change up to the middle.
void BM_SetPositionBackToTheMiddle(benchmark::State& state)
{
    TBenchOutput out("none");
    {
        TMidiData data(nullptr);
        BuildDenseSong(data, 10, 8);
        TTrackOutputs outputs(nullptr);
        outputs.SetMidiData(&data);
        outputs.SetActive(true);
        TMidiPlayer player(nullptr);
        player.SetTrackOutputs(&outputs);
        std::int32_t end = 0;
        for (int i = 0; i < outputs.Count(); ++i) {
            const TMidiTrackStream* track = outputs.Outputs(i)->Track;
            end = std::max(end, track->GetEvent(track->EventCount - 1)->Time);
        }
        const std::int32_t middle = end / 2;
        for (auto _ : state) {
            player.SetPosition(end);
            const auto start = std::chrono::steady_clock::now();
            player.SetPosition(middle);
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        state.counters["events_in_song"] = 0;
        for (int i = 0; i < outputs.Count(); ++i)
            state.counters["events_in_song"] += outputs.Outputs(i)->Track->EventCount;
        for (int i = 0; i < outputs.Count(); ++i)
            outputs.Outputs(i)->Port->SysexLatency = 0;
    }
}
BENCHMARK(BM_SetPositionBackToTheMiddle)->UseManualTime()->Unit(benchmark::kMillisecond);

// The ticks' own work without the timer: the callback called directly, a clock of its own
// moving 4 ms a call, through a whole dense song at TempoPercent 100 (none backend). Per tick
// and as the share of one core at 250 ticks a second; allocations counted on this thread.
std::atomic<DWORD> DirectNow{0};
DWORD DirectClock()
{
    return DirectNow.load(std::memory_order_relaxed);
}

void BM_TickWork(benchmark::State& state)
{
    TBenchOutput out("none");
    TMidiData data(nullptr);
    BuildDenseSong(data, 2, 8);
    TTrackOutputs outputs(nullptr);
    ActivateOutputs(outputs, data);
    TMidiPlayer player(nullptr);
    player.SetTimerResolution(1000000); // the real timer does not tick within the run
    player.Clock = DirectClock;
    player.SetTrackOutputs(&outputs);
    player.StopAtEnd = false;
    long ticks = 0;
    long allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        player.Stop();
        player.SetPosition(0);
        player.SetPlay(true);
        const long allocationsBefore = CountingNew::OnThisThread;
        state.ResumeTiming();
        while (!player.Iterator->Finished.load(std::memory_order_relaxed)) {
            DirectNow.fetch_add(4, std::memory_order_relaxed);
            TMidiPlayer::MidiTimerCallback(0, 0, reinterpret_cast<DWORD_PTR>(&player), 0, 0);
            ++ticks;
        }
        state.PauseTiming();
        allocations += CountingNew::OnThisThread - allocationsBefore;
        state.ResumeTiming();
    }
    player.Stop();
    state.SetItemsProcessed(ticks);
    state.counters["allocs_per_tick"] = double(allocations) / double(ticks);
    state.counters["ticks"] = benchmark::Counter(double(ticks), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TickWork)->Unit(benchmark::kMillisecond);

// The floor under the ticks' work: the timer thread's CPU time per second while the player
// plays at TempoPercent 0, so that every tick measures the time, advances by nothing and finds
// nothing due: what is left is the timer's own wake-ups.
void BM_TicksThatSendNothing(benchmark::State& state)
{
    TBenchOutput out("none");
    TMidiData data(nullptr);
    BuildDenseSong(data, 1, 8);
    TTrackOutputs outputs(nullptr);
    ActivateOutputs(outputs, data);
    for (auto _ : state) {
        TMidiPlayer player(nullptr);
        player.SetTimerPeriod(1);
        player.SetTimerResolution(4);
        player.TempoPercent = 0;
        player.Clock = WatchedClock;
        player.SetTrackOutputs(&outputs);
        Watch.Starter = std::this_thread::get_id();
        Watch.Started = false;
        Watch.Ticks = 0;
        Watch.FirstCpu = -1;
        Watch.FirstAllocations = -1;
        const auto start = std::chrono::steady_clock::now();
        player.SetPlay(true);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        player.Stop();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["timer_cpu_pct"] =
            100.0 * double(Watch.LastCpu - Watch.FirstCpu) / 1e9 / seconds;
        state.counters["ticks_per_s"] = double(Watch.Ticks) / seconds;
    }
}
BENCHMARK(BM_TicksThatSendNothing)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
