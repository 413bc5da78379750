// The main window's song controls, offscreen: opening a 1 MB song with no song before, opening
// a song while a 16-track song plays (the ports' pauses included), and the CPU that the 100-ms
// level and time timer with the time display's redraw takes while a song plays. The MIDI
// backend is the one DRUMKIT_MIDI_BACKEND names, "none" when unset.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/main.h"
#include "app/midisound.h"
#include "support/SmfWriter.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string Dir;

// 16 tracks, one a channel, of notes every 24 ticks: about 1 MB with Notes 8000.
std::string WriteSong(const std::string& Name, int Notes)
{
    TSmfSong song(96, 500000);
    for (int channel = 0; channel < 16; ++channel) {
        const int track = song.AddTrack();
        song.Short(track, 0, static_cast<std::uint8_t>(0xC0 | channel), 0);
        for (int i = 0; i < Notes; ++i)
            song.Note(track, static_cast<std::uint32_t>(i * 24), channel, 36 + i % 40, 80, 20);
    }
    return song.Write(Dir + "/" + Name);
}

// No song: what a fresh window has, reached the way an open gets there (ports released).
void Unload()
{
    frmmain->StopPlayback();
    frmmain->TrackOutputs->SetActive(false);
    frmmain->MidiPlayer->Refresh();
    frmmain->MidiData->SetActive(false);
    frmmain->MidiPlayer->SetPosition(0);
}

void OpenOneMegabyteSong(benchmark::State& state)
{
    const std::string path = WriteSong("big.mid", 8000);
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(path));
    for (auto _ : state) {
        state.PauseTiming();
        Unload();
        state.ResumeTiming();
        frmmain->OpenSong(path);
    }
    if (frmmain->TrackOutputs->Count() != 17 || !frmmain->playmidifile->Enabled())
        state.SkipWithError("the song was not bound");
    Unload();
}
BENCHMARK(OpenOneMegabyteSong)->Unit(benchmark::kMillisecond)->Iterations(8);

// The frozen window of an open while a song of 16 tracks (and its tempo track) plays.
void OpenWhileSixteenTracksPlay(benchmark::State& state)
{
    const std::string playing = WriteSong("playing.mid", 2000);
    const std::string next = WriteSong("next.mid", 200);
    for (auto _ : state) {
        state.PauseTiming();
        Unload();
        frmmain->OpenSong(playing);
        frmmain->playmidifileClick(frmmain);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        state.ResumeTiming();
        frmmain->OpenSong(next);
    }
    Unload();
}
BENCHMARK(OpenWhileSixteenTracksPlay)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One level and time tick with the redraws it causes (meter and time display), on the GUI
// thread while a song plays; core_percent is what ten of them a second take of one core.
void LevelTimerWhilePlaying(benchmark::State& state)
{
    const std::string path = WriteSong("timer.mid", 20000 / 24 * 8);
    Unload();
    frmmain->OpenSong(path);
    frmmain->playmidifileClick(frmmain);
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The song moves on between ticks, so that each shows a new time.
        std::this_thread::sleep_for(std::chrono::milliseconds(11));
        frmmain->level->SetProgress(100);
        // What came meanwhile (the note hints' lighting, the 10-ms countdown) is not this
        // timer's work.
        QCoreApplication::processEvents();
        state.ResumeTiming();
        const double start = ThreadCpuSeconds();
        frmmain->levelTimerTimer(frmmain);
        QCoreApplication::processEvents(); // the repaint it asked for
        cpu += ThreadCpuSeconds() - start;
    }
    const double perTick = cpu / static_cast<double>(state.iterations());
    state.counters["cpu_us_per_tick"] = perTick * 1e6;
    state.counters["core_percent"] = perTick * 10 * 100;
    Unload();
}
BENCHMARK(LevelTimerWhilePlaying)->Unit(benchmark::kMicrosecond)->Iterations(500);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("DRUMKIT_MIDI_BACKEND", "none", 0);
    QApplication app(argc, argv);
    Application->Initialize();

    const TTempDir temp("drumkit-bench");
    Dir = temp.Path;
    fs::create_directories(Dir + "/data");
    std::ofstream(Dir + "/data/config.ini") << "[inf]\nkits=0\n";
    ProgramFileName = Dir + "/pelloquin";
    Application->CreateForm(frmmain);
    frmmain->levelTimer->SetEnabled(false);
    frmmain->Show();
    QCoreApplication::processEvents();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    CloseMidiOut();
    delete frmmain;
    frmmain = nullptr;
    return 0;
}
