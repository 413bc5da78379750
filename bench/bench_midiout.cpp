// Cost of a send on each MIDI output backend, and how long an open takes until the device
// accepts messages (the FluidSynth backend loads its bank once per run, after its first open
// has returned).

#include "winmm/mmsystem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

const std::string WavPath = "/tmp/drumkit-bench-" + std::to_string(getpid()) + ".wav";
const std::string TracePath = "/tmp/drumkit-bench-" + std::to_string(getpid()) + ".trace";

void UseBackend(const char* backend)
{
    setenv("DRUMKIT_MIDI_BACKEND", backend, 1);
    setenv("DRUMKIT_AUDIO_FILE", WavPath.c_str(), 1);
    setenv("DRUMKIT_MIDI_TRACE", TracePath.c_str(), 1);
}

HMIDIOUT Open(benchmark::State& state)
{
    HMIDIOUT out = nullptr;
    if (midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        state.SkipWithError("the backend did not open");
    return out;
}

// Milliseconds from since until the WAV file holds a loud sample; -1 when none comes.
double MsUntilSounding(std::chrono::steady_clock::time_point since)
{
    const int fd = open(WavPath.c_str(), O_RDONLY);
    off_t at = 44; // past the header
    std::int16_t samples[4096];
    const auto giveUp = since + std::chrono::seconds(30);
    while (fd >= 0 && std::chrono::steady_clock::now() < giveUp) {
        const ssize_t got = pread(fd, samples, sizeof samples, at);
        if (got < 2) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            continue;
        }
        for (ssize_t i = 0; i < got / 2; ++i)
            if (samples[i] > 100 || samples[i] < -100) {
                close(fd);
                return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                 since)
                    .count();
            }
        at += got / 2 * 2;
    }
    if (fd >= 0)
        close(fd);
    return -1;
}

// First open of the run: FluidSynth makes the synthesizer and loads the bank. The time is the
// open's; sounding_ms is the time from the open until the note sent right after it is heard.
void BM_FluidSynthFirstOpen(benchmark::State& state)
{
    UseBackend("fluidsynth");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        HMIDIOUT out = Open(state);
        midiOutShortMsg(out, 0x642499);
        state.PauseTiming();
        state.counters["sounding_ms"] = MsUntilSounding(start);
        midiOutClose(out);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FluidSynthFirstOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Reopen(benchmark::State& state, const char* backend)
{
    UseBackend(backend);
    midiOutClose(Open(state));
    for (auto _ : state) {
        HMIDIOUT out = Open(state);
        midiOutShortMsg(out, 0x642499);
        midiOutClose(out);
    }
}
BENCHMARK_CAPTURE(BM_Reopen, fluidsynth_wav, "fluidsynth")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Reopen, trace, "trace")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Reopen, none, "none")->Unit(benchmark::kMicrosecond);

// A channel-volume controller: cheap for the synthesizer too. Every 1000 sends the timing
// pauses while the backend's thread drains the ring, so no send meets a full ring.
void BM_ShortMsg(benchmark::State& state, const char* backend)
{
    UseBackend(backend);
    HMIDIOUT out = Open(state);
    std::size_t sent = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(midiOutShortMsg(out, 0x6407B0));
        if (++sent % 1000 == 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            state.ResumeTiming();
        }
    }
    midiOutClose(out);
}
BENCHMARK_CAPTURE(BM_ShortMsg, none, "none")->Iterations(200000);
BENCHMARK_CAPTURE(BM_ShortMsg, trace, "trace")->Iterations(200000);
BENCHMARK_CAPTURE(BM_ShortMsg, fluidsynth_wav, "fluidsynth")->Iterations(200000);

void BM_ShortMsgClosedHandle(benchmark::State& state)
{
    UseBackend("none");
    HMIDIOUT out = Open(state);
    midiOutClose(out);
    for (auto _ : state)
        benchmark::DoNotOptimize(midiOutShortMsg(out, 0x6407B0));
}
BENCHMARK(BM_ShortMsgClosedHandle);

struct TCleanUp
{
    ~TCleanUp()
    {
        std::remove(WavPath.c_str());
        std::remove(TracePath.c_str());
    }
} cleanUp;

} // namespace

BENCHMARK_MAIN();
