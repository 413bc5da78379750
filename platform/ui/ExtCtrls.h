#pragma once
// The image and the timer.

#include <cstdint>
#include <memory>

#include "ui/Controls.h"

class QTimer;

// Shows its picture unscaled from the top-left corner, cut off at the control's edges. With
// AutoSize on, the control takes the picture's size whenever the picture changes.
class TImage : public TGraphicControl
{
public:
    explicit TImage(TComponent* AOwner);
    ~TImage() override;

    TPicture* const Picture;
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);

    void PaintWidget(QPainter& Painter) override;

private:
    void PictureChanged();
    bool FAutoSize = false;
};

// Runs OnTimer every Interval milliseconds on the GUI thread while Enabled (and Interval > 0).
class TTimer : public TComponent
{
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    unsigned Interval() const { return FInterval; }
    void SetInterval(unsigned Value);

    TNotifyEvent OnTimer;

private:
    void Update();
    std::unique_ptr<QTimer> FTimer;
    bool FEnabled = true;
    unsigned FInterval = 1000;
};
