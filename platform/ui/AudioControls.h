#pragma once
// Audio controls: the LED level gauge and the high-resolution timer.

#include <atomic>
#include <cstdint>
#include <memory>

#include "ui/Controls.h"

class TGuiWake;

enum TMMGaugeKind
{
    gkHorizontal,
    gkVertical
};

// A bar of LED spots SpotWidth pixels deep with one pixel between them, lit from the bottom
// (vertical) or the left up to Progress between MinValue and MaxValue; lit spots take
// Bar1Color in the lower two thirds, Bar2Color in the next sixth and Bar3Color at the top,
// unlit ones InactiveColor, inside a bevel of BevelWidth pixels.
class TMMLEDGauge : public TGraphicControl
{
public:
    explicit TMMLEDGauge(TComponent* AOwner);

    int Progress() const { return FProgress; }
    // Clamped to MinValue..MaxValue.
    void SetProgress(int Value);
    int MinValue() const { return FMinValue; }
    void SetMinValue(int Value);
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int Value);
    TMMGaugeKind Kind() const { return FKind; }
    void SetKind(TMMGaugeKind Value);
    int SpotWidth() const { return FSpotWidth; }
    void SetSpotWidth(int Value);
    TColor Bar1Color() const { return FBar1Color; }
    void SetBar1Color(TColor Value);
    TColor Bar2Color() const { return FBar2Color; }
    void SetBar2Color(TColor Value);
    TColor Bar3Color() const { return FBar3Color; }
    void SetBar3Color(TColor Value);
    TColor InactiveColor() const { return FInactiveColor; }
    void SetInactiveColor(TColor Value);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut Value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int Value);

    // How many spots fit and how many of them are lit.
    int SpotCount() const;
    int LitSpots() const;

    void PaintWidget(QPainter& Painter) override;

private:
    int FProgress = 0;
    int FMinValue = 0;
    int FMaxValue = 100;
    TMMGaugeKind FKind = gkHorizontal;
    int FSpotWidth = 2;
    TColor FBar1Color = clLime;
    TColor FBar2Color = clYellow;
    TColor FBar3Color = clRed;
    TColor FInactiveColor = clGray;
    TBevelCut FBevelOuter = bvNone;
    int FBevelWidth = 1;
};

// A periodic timer of Interval milliseconds on the multimedia timer (timeSetEvent). Its ticks
// reach the GUI thread as posted events and run OnTimer there; at most 10 ticks wait to be
// delivered, further ones are dropped. Disabling it drops the ticks still waiting. With
// Interval 0 it runs no timer.
class TMMHiTimer : public TComponent
{
public:
    explicit TMMHiTimer(TComponent* AOwner);
    ~TMMHiTimer() override;

    static constexpr int MaxWaitingTicks = 10;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    unsigned Interval() const { return FInterval; }
    void SetInterval(unsigned Value);

    TNotifyEvent OnTimer;

    // What the multimedia timer runs at every tick, on its own thread: counts the tick as
    // waiting (unless 10 already wait) and wakes the GUI thread. Never waits or allocates.
    void PostTick();
    // Ticks posted and not yet delivered.
    int WaitingTicks() const { return FWaiting.load(std::memory_order_acquire); }
    void Loaded() override;

private:
    void Start();
    void Stop();
    void Deliver();
    bool FEnabled = true;
    unsigned FInterval = 1000;
    unsigned FTimerId = 0;
    std::atomic<int> FWaiting{0};
    std::unique_ptr<TGuiWake> FDelivery;
};
