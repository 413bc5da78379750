#pragma once
// The label.

#include <string>

#include "ui/Controls.h"

// Text in Font on the control's rectangle, cut off at its edges. A transparent label paints
// no background; with AutoSize on, the label takes the size of its text.
class TLabel : public TGraphicControl
{
public:
    explicit TLabel(TComponent* AOwner);

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);

    void PaintWidget(QPainter& Painter) override;
    void Loaded() override;

protected:
    void FontChanged() override;

private:
    void AdjustSize();
    std::string FCaption;
    // What the size was last measured for, so that a change of colour measures nothing.
    std::string FMeasured;
    bool FTransparent = false;
    bool FAutoSize = true;
    TAlignment FAlignment = taLeftJustify;
};
