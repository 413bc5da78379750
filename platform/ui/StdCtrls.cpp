/*
 * Draws a single line of text and, with FAutoSize on, fits the control's bounds to it. A new
 * caption, a new font and the end of loading lead to AdjustSize, which measures again if the text
 * or the font differs from the last time. Changes that affect the looks alone just ask for a
 * repaint through Invalidate.
 */
#include "ui/StdCtrls.h"

#include <QFontMetrics>
#include <QPainter>

#include "ui/Internal.h"

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 65, 17);
}

void TLabel::SetCaption(const std::string& Value)
{
    if (FCaption == Value)
        return;
    FCaption = Value;
    AdjustSize();
    Invalidate();
}

void TLabel::SetTransparent(bool Value)
{
    if (FTransparent != Value) {
        FTransparent = Value;
        Invalidate();
    }
}

void TLabel::SetAutoSize(bool Value)
{
    if (FAutoSize != Value) {
        FAutoSize = Value;
        // Forgets the last measurement, so that switching back on measures again even with the
        // same text and font; the bounds may have been set by hand meanwhile.
        FMeasured.clear();
        AdjustSize();
    }
}

void TLabel::SetAlignment(TAlignment Value)
{
    if (FAlignment != Value) {
        FAlignment = Value;
        Invalidate();
    }
}

void TLabel::Loaded()
{
    // The base runs first because AdjustSize does nothing while csLoading is set.
    TGraphicControl::Loaded();
    AdjustSize();
}

void TLabel::FontChanged()
{
    TGraphicControl::FontChanged();
    AdjustSize();
}

void TLabel::AdjustSize()
{
    if (!FAutoSize || InState(csLoading))
        return;
    const std::string key = FCaption + '\n' + Font->Name() + '\n' + std::to_string(Font->Height()) +
                            '\n' + std::to_string(Font->Style());
    if (key == FMeasured)
        return;
    FMeasured = key;
    const QFontMetrics m(Font->ToQFont());
    SetBounds(Left(), Top(), m.horizontalAdvance(QString::fromStdString(FCaption)), m.height());
}

void TLabel::PaintWidget(QPainter& Painter)
{
    const QRect r(0, 0, Width(), Height());
    if (!FTransparent)
        Painter.fillRect(r, ToQColor(Color()));
    if (FCaption.empty())
        return;
    Painter.setFont(Font->ToQFont());
    Painter.setPen(Enabled() ? ToQColor(Font->Color()) : ToQColor(clGrayText));
    int flags = Qt::AlignTop | Qt::TextSingleLine;
    flags |= FAlignment == taRightJustify ? Qt::AlignRight
             : FAlignment == taCenter     ? Qt::AlignHCenter
                                          : Qt::AlignLeft;
    Painter.drawText(r, flags, QString::fromStdString(FCaption));
}
