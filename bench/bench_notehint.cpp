// The cost of Tfrmmain::ShowNoteHint for the thread that calls it (the multimedia timer thread
// during playback): latency percentiles per call and the allocations made inside the calls.
#include "app/main.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "app/midisound.h"
#include "ui/Forms.h"

// Counted per thread, so that the GUI thread's allocations while it drains are not counted
// against the calling thread.
#include "support/CountingNew.h"
#include "support/TempDir.h"

namespace {

using TClock = std::chrono::steady_clock;

// Per-call latencies in nanoseconds, in storage reserved up front so that recording allocates
// nothing.
class TLatencies
{
public:
    explicit TLatencies(size_t capacity) : FNs(capacity) {}
    void Add(int64_t ns)
    {
        if (FCount < FNs.size())
            FNs[FCount++] = ns;
    }
    void Report(benchmark::State& state)
    {
        std::sort(FNs.begin(), FNs.begin() + long(FCount));
        auto at = [&](double q) { return double(FNs[size_t(q * double(FCount - 1))]); };
        state.counters["p50_ns"] = at(0.50);
        state.counters["p99_ns"] = at(0.99);
        state.counters["p999_ns"] = at(0.999);
        state.counters["max_ns"] = double(FNs[FCount - 1]);
    }

private:
    std::vector<int64_t> FNs;
    size_t FCount = 0;
};

// A burst of hints as one timer tick hands over, then one turn of the GUI thread's event loop
// that carries them out (not timed); the first hint of every burst wakes the GUI thread.
void BM_ShowNoteHintBursts(benchmark::State& state)
{
    const int burst = int(state.range(0));
    TLatencies latencies(1 << 20);
    long allocations = 0;
    uint8_t note = 35;
    for (auto _ : state) {
        int64_t total = 0;
        for (int i = 0; i < burst; ++i) {
            note = note == 81 ? 35 : note + 1;
            const long before = CountingNew::OnThisThread;
            const auto t0 = TClock::now();
            frmmain->ShowNoteHint(0x90, note, 100);
            const auto t1 = TClock::now();
            allocations += CountingNew::OnThisThread - before;
            const int64_t ns =
                std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
            latencies.Add(ns);
            total += ns;
        }
        state.SetIterationTime(double(total) * 1e-9);
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * burst);
    state.counters["allocs_in_calls"] = double(allocations);
    latencies.Report(state);
}
BENCHMARK(BM_ShowNoteHintBursts)->Arg(1)->Arg(8)->Arg(64)->UseManualTime();

// A second thread calls as the timer thread does, while the GUI thread keeps draining.
void BM_ShowNoteHintFromTimerThread(benchmark::State& state)
{
    constexpr int calls = 20000;
    TLatencies latencies(calls);
    long allocations = 0;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        int64_t total = 0;
        std::thread timer([&] {
            for (int i = 0; i < calls; ++i) {
                const long before = CountingNew::OnThisThread;
                const auto t0 = TClock::now();
                frmmain->ShowNoteHint(0x90, uint8_t(35 + i % 47), 100);
                const auto t1 = TClock::now();
                allocations += CountingNew::OnThisThread - before;
                const int64_t ns =
                    std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
                latencies.Add(ns);
                total += ns;
                // Events fall due a few at a time, some microseconds apart.
                const auto next = t1 + std::chrono::microseconds(i % 8 == 0 ? 20 : 1);
                while (TClock::now() < next) {
                }
            }
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents();
        timer.join();
        QCoreApplication::processEvents();
        state.SetIterationTime(double(total) * 1e-9);
    }
    state.SetItemsProcessed(state.iterations() * calls);
    state.counters["allocs_in_calls"] = double(allocations);
    latencies.Report(state);
}
BENCHMARK(BM_ShowNoteHintFromTimerThread)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A settings folder of its own, and no synthesizer: only the hand-over is measured.
    const TTempDir temp("drumkit-bench");
    const std::string& dir = temp.Path;
    std::filesystem::create_directories(dir + "/data");
    std::ofstream(dir + "/data/config.ini") << "[mapreverse]\n36=90\n38=67\n42=222\n";
    setenv("DRUMKIT_MIDI_BACKEND", "none", 1);
    ProgramFileName = dir + "/pelloquin";

    Application->Initialize(argc, argv);
    Application->CreateForm(frmmain);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CloseMidiOut();
    delete frmmain;
    frmmain = nullptr;
    return 0;
}
