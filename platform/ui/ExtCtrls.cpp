/*
 * Implements an image control and a timer over QTimer. The setters store their value and then call
 * one private method, PictureChanged or Update, that applies the current fields as a whole.
 */
#include "ui/ExtCtrls.h"

#include <QPainter>
#include <QTimer>

#include "ui/Internal.h"

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), Picture(new TPicture)
{
    SetBounds(0, 0, 105, 105);
    Picture->OnChange = [this](TObject*) { PictureChanged(); };
}

TImage::~TImage()
{
    delete Picture;
}

void TImage::SetAutoSize(bool Value)
{
    FAutoSize = Value;
    PictureChanged();
}

void TImage::PictureChanged()
{
    // An empty picture keeps the control's present size rather than shrinking it to nothing.
    if (FAutoSize && Picture->Width() > 0 && Picture->Height() > 0)
        SetBounds(Left(), Top(), Picture->Width(), Picture->Height());
    Invalidate();
}

void TImage::PaintWidget(QPainter& Painter)
{
    // Graphics other than a TBitmap paint nothing.
    if (auto* bitmap = dynamic_cast<TBitmap*>(Picture->Graphic()); bitmap && !bitmap->Empty())
        Painter.drawImage(0, 0, bitmap->Image());
}

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), FTimer(std::make_unique<QTimer>())
{
    QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] {
        TEventLoopEntry entry;
        CallEvent(OnTimer, this);
    });
    Update();
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool Value)
{
    FEnabled = Value;
    Update();
}

void TTimer::SetInterval(unsigned Value)
{
    FInterval = Value;
    Update();
}

void TTimer::Update()
{
    // Starting a running QTimer restarts it, so setting either property begins a full new
    // interval.
    if (FEnabled && FInterval > 0)
        FTimer->start(static_cast<int>(FInterval));
    else
        FTimer->stop();
}
