/*
 * Paints a glyph button and tracks its pressed and hovered state from the mouse calls. Each mouse
 * handler updates its flag and asks for a repaint before it passes the call to the base class.
 * Painting combines these flags with the flat, down and enabled states to choose the border, and
 * makes a fresh copy of the glyph each time.
 */
#include "ui/Buttons.h"

#include <QPainter>

#include "ui/Internal.h"

namespace {
// The glyph with its bottom-left colour made transparent, greyed when disabled.
QImage GlyphImage(const QImage& source, bool enabled)
{
    if (source.isNull())
        return {};
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    // Alpha is forced to opaque here and in the comparison below, so pixels match by colour alone.
    const QRgb clear = image.pixel(0, image.height() - 1) | 0xFF000000u;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] | 0xFF000000u) == clear)
                line[x] = 0;
            else if (!enabled) {
                // Maps grey 0..255 to 128..255: black turns mid-grey, 128, and white stays 255.
                const int g = 128 + qGray(line[x]) / 2;
                line[x] = qRgb(g, g, g);
            }
        }
    }
    return image;
}
} // namespace

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner), Glyph(new TBitmap)
{
    SetBounds(0, 0, 23, 22);
    Glyph->OnChange = [this](TObject*) { Invalidate(); };
}

TSpeedButton::~TSpeedButton()
{
    delete Glyph;
}

void TSpeedButton::SetFlat(bool Value)
{
    FFlat = Value;
    Invalidate();
}

void TSpeedButton::SetDown(bool Value)
{
    FDown = Value;
    Invalidate();
}

void TSpeedButton::SetEnabled(bool Value)
{
    TGraphicControl::SetEnabled(Value);
    // ControlWidgetEvent passes no mouse release to a disabled control, so a button disabled while
    // held down would otherwise still be drawn sunken once enabled again.
    FPressed = FHot = false;
}

void TSpeedButton::PaintWidget(QPainter& Painter)
{
    const int w = Width(), h = Height();
    const bool sunken = FDown || FPressed;
    if ((!FFlat || FHot || sunken) && Enabled()) {
        const QColor light = ToQColor(clBtnHighlight), dark = ToQColor(clBtnShadow);
        Painter.setPen(sunken ? dark : light);
        Painter.drawLine(0, 0, w - 1, 0);
        Painter.drawLine(0, 0, 0, h - 1);
        Painter.setPen(sunken ? light : dark);
        Painter.drawLine(w - 1, 0, w - 1, h - 1);
        Painter.drawLine(0, h - 1, w - 1, h - 1);
    }
    const QImage glyph = GlyphImage(Glyph->Image(), Enabled());
    if (glyph.isNull())
        return;
    // The glyph moves one pixel right and down with the sunken border.
    const int offset = sunken ? 1 : 0;
    Painter.drawImage((w - glyph.width()) / 2 + offset, (h - glyph.height()) / 2 + offset, glyph);
}

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft) {
        FPressed = true;
        Invalidate();
    }
    TGraphicControl::MouseDown(Button, Shift, X, Y);
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft) {
        FPressed = false;
        Invalidate();
    }
    TGraphicControl::MouseUp(Button, Shift, X, Y);
}

void TSpeedButton::MouseEnter()
{
    FHot = true;
    Invalidate();
    TGraphicControl::MouseEnter();
}

void TSpeedButton::MouseLeave()
{
    FHot = false;
    Invalidate();
    TGraphicControl::MouseLeave();
}
