#pragma once
// The speed button.

#include "ui/Controls.h"

// A button without focus that shows its glyph centred; the glyph's bottom-left pixel colour is
// transparent. Flat buttons show a border only under the mouse. A disabled button shows its
// glyph greyed and runs no click. OnClick runs when the left button is released over it.
class TSpeedButton : public TGraphicControl
{
public:
    explicit TSpeedButton(TComponent* AOwner);
    ~TSpeedButton() override;

    TBitmap* const Glyph;
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    bool Down() const { return FDown; }
    void SetDown(bool Value);

    void SetEnabled(bool Value) override;
    void PaintWidget(QPainter& Painter) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseEnter() override;
    void MouseLeave() override;

private:
    bool FFlat = false;
    bool FDown = false;
    bool FPressed = false;
    bool FHot = false;
};
