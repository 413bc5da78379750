// The user-interface layer's own costs: the window region from the drum picture, a key from Qt
// to the form's handler, and a tick of the high-resolution timer on its thread.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include "ui/AudioControls.h"
#include "ui/Forms.h"
#include "ui/Graphics.h"
#include "ui/WinUser.h"

namespace {
// The drum picture when the resources are there, else a picture of the same size with
// ellipses and holes, white outside.
void LoadPicture(TBitmap& bitmap)
{
    const QString path = QStringLiteral(DRUMKIT_SOURCE_DIR "/app/resources/drums.bmp");
    if (QFile::exists(path)) {
        bitmap.LoadFromFile(path.toStdString());
        return;
    }
    QImage image(950, 610, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 40; ++i) {
        p.setBrush(QColor(40 + i * 5, 60, 90));
        p.drawEllipse(QPoint(60 + (i * 97) % 850, 60 + (i * 61) % 500), 30 + i % 50,
                      20 + (i * 7) % 60);
        p.setBrush(Qt::white);
        p.drawEllipse(QPoint(60 + (i * 97) % 850, 60 + (i * 61) % 500), 5, 4);
    }
    p.end();
    bitmap.SetImage(image);
}

HRGN Outline(TBitmap& bitmap, HWND wnd)
{
    HDC windowDC = GetWindowDC(wnd);
    HDC memoryDC = CreateCompatibleDC(windowDC);
    SelectObject(memoryDC, bitmap.Handle());
    const COLORREF outside = GetPixel(memoryDC, 0, 0);
    BeginPath(windowDC);
    const int width = bitmap.Width(), height = bitmap.Height();
    for (int x = 0; x < width; ++x) {
        bool open = false;
        int y0 = 0;
        for (int y = 0; y < height; ++y) {
            const bool inside = GetPixel(memoryDC, x, y) != outside;
            int bottom = -1;
            if (inside && !open) {
                open = true;
                y0 = y;
            }
            if (open && !inside)
                bottom = y;
            else if (open && y == height - 1)
                bottom = height;
            if (bottom >= 0) {
                MoveToEx(windowDC, x, y0, nullptr);
                LineTo(windowDC, x, bottom);
                LineTo(windowDC, x + 1, bottom);
                LineTo(windowDC, x + 1, y0);
                CloseFigure(windowDC);
                open = false;
            }
        }
    }
    EndPath(windowDC);
    HRGN region = PathToRegion(windowDC);
    ReleaseDC(wnd, windowDC);
    DeleteDC(memoryDC);
    return region;
}

void BM_RegionFromDrumPicture(benchmark::State& state)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 931, 614);
    TBitmap bitmap;
    LoadPicture(bitmap);
    for (auto _ : state) {
        HRGN region = Outline(bitmap, form.Handle());
        SetWindowRgn(form.Handle(), region, false);
    }
}
BENCHMARK(BM_RegionFromDrumPicture)->Unit(benchmark::kMillisecond);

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
