#include "ui/AudioControls.h"

#include <QPainter>
#include <algorithm>
#include <system_error>

#include "ui/GuiWake.h"
#include "ui/Internal.h"
#include "winmm/mmsystem.h"

// ---- TMMLEDGauge ----

TMMLEDGauge::TMMLEDGauge(TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 100, 16);
}

void TMMLEDGauge::SetProgress(int Value)
{
    // std::clamp needs a lower bound not above the upper one. With a minimum of 50 and a maximum
    // of 20 the inner max makes both bounds 50, so the progress becomes 50.
    Value = std::clamp(Value, FMinValue, std::max(FMinValue, FMaxValue));
    if (Value == FProgress)
        return;
    FProgress = Value;
    Invalidate();
}

void TMMLEDGauge::SetMinValue(int Value)
{
    FMinValue = Value;
    // Brings the progress back into the new range. The Invalidate below is still needed, because
    // SetProgress returns early when the value fits, although the share of lit spots has changed.
    SetProgress(FProgress);
    Invalidate();
}

void TMMLEDGauge::SetMaxValue(int Value)
{
    FMaxValue = Value;
    SetProgress(FProgress);
    Invalidate();
}

void TMMLEDGauge::SetKind(TMMGaugeKind Value)
{
    FKind = Value;
    Invalidate();
}

void TMMLEDGauge::SetSpotWidth(int Value)
{
    // At least one pixel, which also keeps the divisor in SpotCount at 2 or more.
    FSpotWidth = std::max(1, Value);
    Invalidate();
}

void TMMLEDGauge::SetBar1Color(TColor Value)
{
    FBar1Color = Value;
    Invalidate();
}

void TMMLEDGauge::SetBar2Color(TColor Value)
{
    FBar2Color = Value;
    Invalidate();
}

void TMMLEDGauge::SetBar3Color(TColor Value)
{
    FBar3Color = Value;
    Invalidate();
}

void TMMLEDGauge::SetInactiveColor(TColor Value)
{
    FInactiveColor = Value;
    Invalidate();
}

void TMMLEDGauge::SetBevelOuter(TBevelCut Value)
{
    FBevelOuter = Value;
    Invalidate();
}

void TMMLEDGauge::SetBevelWidth(int Value)
{
    FBevelWidth = std::max(0, Value);
    Invalidate();
}

int TMMLEDGauge::SpotCount() const
{
    const int bevel = FBevelOuter == bvNone ? 0 : FBevelWidth;
    // The 1 taken off is the gap before the first spot; each spot then uses its width plus one gap
    // pixel. A width of 100 without bevel and spots of 2 give 99 / 3 = 33 spots.
    const int length = (FKind == gkVertical ? Height() : Width()) - 2 * bevel - 1;
    return std::max(0, length / (FSpotWidth + 1));
}

int TMMLEDGauge::LitSpots() const
{
    const int range = FMaxValue - FMinValue;
    if (range <= 0)
        return 0;
    const int count = SpotCount();
    // Half the range is added to round to the nearest spot: 33 spots at 50 of 0..100 give (1650 +
    // 50) / 100 = 17.
    return (count * (FProgress - FMinValue) + range / 2) / range;
}

void TMMLEDGauge::PaintWidget(QPainter& Painter)
{
    const int w = Width(), h = Height();
    const int bevel = FBevelOuter == bvNone ? 0 : FBevelWidth;
    const QColor first = ToQColor(FBevelOuter == bvLowered ? clBtnShadow : clBtnHighlight);
    const QColor second = ToQColor(FBevelOuter == bvLowered ? clBtnHighlight : clBtnShadow);
    for (int i = 0; i < bevel; ++i) {
        Painter.setPen(first);
        Painter.drawLine(i, i, w - 1 - i, i);
        Painter.drawLine(i, i, i, h - 1 - i);
        Painter.setPen(second);
        Painter.drawLine(w - 1 - i, i, w - 1 - i, h - 1 - i);
        Painter.drawLine(i, h - 1 - i, w - 1 - i, h - 1 - i);
    }
    const QRect inner(bevel, bevel, w - 2 * bevel, h - 2 * bevel);
    Painter.fillRect(inner, Qt::black);
    const int count = SpotCount(), lit = LitSpots();
    for (int i = 0; i < count; ++i) {
        TColor c = FInactiveColor;
        // The fractions 2/3 and 5/6 are compared by multiplication to stay in integers. Of 33
        // spots, 1 to 22 take the first colour, 23 to 27 the second and 28 to 33 the third.
        if (i < lit)
            c = (i + 1) * 3 <= count * 2   ? FBar1Color
                : (i + 1) * 6 <= count * 5 ? FBar2Color
                                           : FBar3Color;
        const int along = 1 + i * (FSpotWidth + 1);
        // QRect::bottom() is the last row inside, hence the + 1. In a height of 16 without bevel,
        // the first spot of 2 pixels covers rows 13 and 14 and leaves row 15 as the gap.
        QRect spot =
            FKind == gkVertical
                ? QRect(inner.left() + 1, inner.bottom() - along - FSpotWidth + 1,
                        inner.width() - 2, FSpotWidth)
                : QRect(inner.left() + along, inner.top() + 1, FSpotWidth, inner.height() - 2);
        Painter.fillRect(spot, ToQColor(c));
    }
}

// ---- TMMHiTimer ----

namespace {
void HiTimerTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    reinterpret_cast<TMMHiTimer*>(user)->PostTick();
}
} // namespace

TMMHiTimer::TMMHiTimer(TComponent* AOwner) : TComponent(AOwner)
{
    try {
        FDelivery = std::make_unique<TGuiWake>([this] { Deliver(); });
    } catch (const std::system_error&) {
        throw Exception("Cannot create the event of a high-resolution timer");
    }
    Start();
}

TMMHiTimer::~TMMHiTimer()
{
    Stop();
    FDelivery.reset();
}

void TMMHiTimer::SetEnabled(bool Value)
{
    FEnabled = Value;
    if (Value)
        Start();
    else
        Stop();
}

void TMMHiTimer::SetInterval(unsigned Value)
{
    if (FInterval == Value)
        return;
    FInterval = Value;
    if (FTimerId) {
        Stop();
        Start();
    }
}

void TMMHiTimer::Loaded()
{
    TComponent::Loaded();
    Start();
}

void TMMHiTimer::Start()
{
    // While an id is held no second timer is started, so the constructor, SetEnabled and Loaded
    // may all call this. During loading it does nothing, and Loaded tries again.
    if (FTimerId || !FEnabled || FInterval == 0 || InState(csLoading | csDestroying))
        return;
    FTimerId = timeSetEvent(FInterval, 1, HiTimerTick, reinterpret_cast<DWORD_PTR>(this),
                            TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
}

void TMMHiTimer::Stop()
{
    if (FTimerId) {
        timeKillEvent(FTimerId);
        FTimerId = 0;
    }
    // Deliver may be further up the stack when a handler disables the timer; it then finds the
    // count at zero and stops.
    FWaiting.store(0, std::memory_order_release);
}

void TMMHiTimer::PostTick()
{
    int n = FWaiting.load(std::memory_order_relaxed);
    do {
        if (n >= MaxWaitingTicks)
            return;
    } while (!FWaiting.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel));
    if (n == 0)
        FDelivery->Wake();
}

void TMMHiTimer::Deliver()
{
    TEventLoopEntry entry;
    // Only the ticks waiting now, so that a slow handler cannot hold the event loop.
    int due = FWaiting.load(std::memory_order_acquire);
    while (due-- > 0 && FEnabled) {
        int n = FWaiting.load(std::memory_order_acquire);
        while (n > 0 && !FWaiting.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {
        }
        if (n <= 0)
            return;
        CallEvent(OnTimer, this);
    }
    if (FWaiting.load(std::memory_order_acquire) > 0)
        FDelivery->Wake();
}
