// Cost of the output port's send routine (per call, with its tail) through the none backend, and
// of the scans over the full 16 x 128 tables when nothing is sounding. Allocations are counted
// over the measured calls.

#include "midi/cmpMidiOutput.h"
#include "midi/unitOutputHost.h"

#include "tests/support/CountingNew.h"
#include "tests/support/EventData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

// The window's side as the program has it during playback: the switches, and a sink that
// returns at once.
class TQuietWindow final : public TOutputHost
{
public:
    void ShowNoteHint(uint8_t, uint8_t, uint8_t) override {}
};

class TBenchOutput
{
public:
    TBenchOutput()
    {
        setenv("DRUMKIT_MIDI_BACKEND", "none", 1);
        HMIDIOUT handle = nullptr;
        FIsOpen = midiOutOpen(&handle, MIDI_MAPPER, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR;
        FHandle = handle;
        SetEngineMidiOut(&FHandle, &FIsOpen);
        SetOutputHost(&Window);
    }
    ~TBenchOutput()
    {
        SetOutputHost(nullptr);
        SetEngineMidiOut(nullptr, nullptr);
        if (FIsOpen.exchange(false))
            midiOutClose(FHandle.load());
    }
    bool IsOpen() const { return FIsOpen.load(); }
    TQuietWindow Window;

private:
    std::atomic<HMIDIOUT> FHandle{nullptr};
    std::atomic<bool> FIsOpen{false};
};

// A song's mix: note-ons and their note-offs on every channel, drums among them, and
// controllers, with the hints on.
void BM_OutputMidiEvent(benchmark::State& state)
{
    TBenchOutput out;
    if (!out.IsOpen()) {
        state.SkipWithError("the none backend did not open");
        return;
    }
    out.Window.SetSwitches({false, state.range(0) != 0, true});
    TMidiOutputPort port(nullptr);
    port.SysexLatency = 0;
    port.SetActive(true);
    std::vector<TEventData> events;
    for (int i = 0; i < 4096; ++i) {
        const int channel = i % 16;
        const int note = 36 + (i / 16) % 48;
        events.push_back(Ev(0x90 | channel, note, 100));
        events.push_back(i % 8 == 0 ? Ev(0xB0 | channel, 7, i % 128) : Ev(0x80 | channel, note, 0));
    }
    constexpr std::size_t samples = 1 << 16;
    std::vector<std::int64_t> ns(samples);
    std::size_t at = 0;
    const long allocationsBefore = CountingNew::OnThisThread;
    for (auto _ : state) {
        const TEventData& e = events[at % events.size()];
        const auto start = std::chrono::steady_clock::now();
        port.OutputMidiEvent(e);
        const auto end = std::chrono::steady_clock::now();
        ns[at % samples] =
            std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
        ++at;
    }
    const long allocations = CountingNew::OnThisThread - allocationsBefore;
    const std::size_t n = std::min(at, samples);
    std::sort(ns.begin(), ns.begin() + static_cast<std::ptrdiff_t>(n));
    if (n > 0) {
        state.counters["p50_ns"] = static_cast<double>(ns[n / 2]);
        state.counters["p99_ns"] = static_cast<double>(ns[n * 99 / 100]);
        state.counters["p999_ns"] = static_cast<double>(ns[n * 999 / 1000]);
        state.counters["max_ns"] = static_cast<double>(ns[n - 1]);
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    port.ReleaseNotes();
}
BENCHMARK(BM_OutputMidiEvent)->Arg(0)->Arg(1)->ArgName("mute");

// A scan of a fresh port's tables that finds nothing to send; allocations counted.
void ScanWithNothingToSend(benchmark::State& state, void (TMidiOutputPort::*Scan)() noexcept)
{
    TBenchOutput out;
    TMidiOutputPort port(nullptr);
    port.SysexLatency = 0;
    port.SetActive(true);
    const long allocationsBefore = CountingNew::OnThisThread;
    for (auto _ : state)
        (port.*Scan)();
    state.counters["allocations"] =
        static_cast<double>(CountingNew::OnThisThread - allocationsBefore);
}

void BM_ReleaseNotesNothingSounding(benchmark::State& state)
{
    ScanWithNothingToSend(state, &TMidiOutputPort::ReleaseNotes);
}
BENCHMARK(BM_ReleaseNotesNothingSounding)->Unit(benchmark::kMicrosecond);

void BM_ResetControllersNothingChanged(benchmark::State& state)
{
    ScanWithNothingToSend(state, &TMidiOutputPort::ResetControllers);
}
BENCHMARK(BM_ResetControllersNothingChanged)->Unit(benchmark::kMicrosecond);

// For comparison: every controller of every channel changed, 2048 messages.
void BM_ResetControllersAllChanged(benchmark::State& state)
{
    TBenchOutput out;
    TMidiOutputPort port(nullptr);
    port.SysexLatency = 0;
    port.SetActive(true);
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& channel : port.Physical->Controllers)
            std::fill(std::begin(channel), std::end(channel), 1);
        state.ResumeTiming();
        port.ResetControllers();
    }
}
BENCHMARK(BM_ResetControllersAllChanged)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
