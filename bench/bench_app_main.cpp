// The main window's hot paths, offscreen: a key event to its message sent (the settings read
// included), and the window's outline built from the drum picture. The MIDI backend is the
// one DRUMKIT_MIDI_BACKEND names, "none" when unset.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/main.h"
#include "app/midisound.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A settings file like the shipped one: the lookup reads and parses the whole file.
void WriteSettings(const std::string& dir)
{
    fs::create_directories(dir + "/data");
    std::ofstream out(dir + "/data/config.ini");
    out << "[inf]\nkits=0\nhelp=https://example.com/\n\n[map]\n";
    for (int key : {66, 67, 68, 71, 72, 74, 75, 76, 77, 78, 86, 88, 90, 186, 222})
        out << key << '=' << (35 + key % 40) << '\n';
    out << "\n[mapreverse]\n";
    for (int note = 35; note <= 81; ++note)
        out << note << '=' << (66 + note % 20) << '\n';
}

double Percentile(std::vector<double>& samples, double p)
{
    if (samples.empty())
        return 0;
    const auto k = static_cast<size_t>(p * static_cast<double>(samples.size() - 1));
    std::nth_element(samples.begin(), samples.begin() + static_cast<long>(k), samples.end());
    return samples[k];
}

// Times each press and release of Z, handed over by Deliver, and reports the percentiles.
template <typename F> void TimeKeys(benchmark::State& state, F Deliver)
{
    std::vector<double> micros;
    micros.reserve(1 << 20);
    for (auto _ : state) {
        for (bool down : {true, false}) {
            const auto start = std::chrono::steady_clock::now();
            Deliver(down);
            const auto end = std::chrono::steady_clock::now();
            if (micros.size() < micros.capacity())
                micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    state.counters["p50_us"] = Percentile(micros, 0.50);
    state.counters["p99_us"] = Percentile(micros, 0.99);
    state.counters["max_us"] = *std::max_element(micros.begin(), micros.end());
    state.SetItemsProcessed(state.iterations() * 2);
}

void KeyHandlerToMessageSent(benchmark::State& state)
{
    TimeKeys(state, [](bool down) {
        uint16_t key = 90;
        if (down)
            frmmain->FormKeyDown(frmmain, key, 0);
        else
            frmmain->FormKeyUp(frmmain, key, 0);
    });
}
BENCHMARK(KeyHandlerToMessageSent)->Unit(benchmark::kMicrosecond);

// From the Qt key event, through the layer's key preview and key codes.
void QtKeyEventToMessageSent(benchmark::State& state)
{
    QWidget* window = frmmain->Widget();
    TimeKeys(state, [window](bool down) {
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Z, Qt::NoModifier,
                        "z");
        QApplication::sendEvent(window, &event);
    });
}
BENCHMARK(QtKeyEventToMessageSent)->Unit(benchmark::kMicrosecond);

void RegionFromPicture(benchmark::State& state)
{
    TBitmap bitmap;
    bitmap.Assign(frmmain->Image1->Picture);
    const TColor outside = bitmap.Canvas->Pixels(0, 0);
    for (auto _ : state) {
        HRGN region = frmmain->CreateRegionFromBitmap(&bitmap, outside, frmmain->Handle());
        benchmark::DoNotOptimize(region);
        DeleteObject(region);
    }
}
BENCHMARK(RegionFromPicture)->Unit(benchmark::kMillisecond);

// The window's share of start-up: reading its description (picture and glyphs included), the
// outline, the settings and the kit, then showing it.
void CreateAndShowWindow(benchmark::State& state)
{
    Tfrmmain* const shown = frmmain;
    for (auto _ : state) {
        Application->CreateForm(frmmain);
        frmmain->Show();
        QCoreApplication::processEvents();
        state.PauseTiming();
        CloseMidiOut();
        delete frmmain;
        state.ResumeTiming();
    }
    frmmain = shown;
    OpenMidiOut(MidiMapperDeviceNumber);
}
BENCHMARK(CreateAndShowWindow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("DRUMKIT_MIDI_BACKEND", "none", 0);
    QApplication app(argc, argv);
    Application->Initialize();

    const TTempDir temp("drumkit-bench");
    const std::string& dir = temp.Path;
    WriteSettings(dir);
    ProgramFileName = dir + "/pelloquin";
    Application->CreateForm(frmmain);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    CloseMidiOut();
    delete frmmain;
    frmmain = nullptr;
    return 0;
}
