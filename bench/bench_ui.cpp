// The user-interface layer's own costs: a key from Qt to the form's handler, and a tick of the
// high-resolution timer on its thread. The window region is measured with the window's own
// method in bench_app_main.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "ui/AudioControls.h"
#include "ui/Forms.h"

namespace {
void BM_KeyToFormHandler(benchmark::State& state)
{
    TForm form(nullptr);
    form.KeyPreview = true;
    QWidget child(form.Widget());
    int seen = 0;
    form.OnKeyDown = [&](TObject*, std::uint16_t& Key, TShiftState) {
        seen += Key;
        Key = 0;
    };
    for (auto _ : state) {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier);
        QApplication::sendEvent(&child, &e);
    }
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_KeyToFormHandler)->Unit(benchmark::kMicrosecond);

void BM_HiTimerTickPosted(benchmark::State& state)
{
    TMMHiTimer timer(nullptr);
    timer.SetInterval(0);
    for (auto _ : state)
        timer.PostTick();
}
BENCHMARK(BM_HiTimerTickPosted);
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
