#pragma once
// Skinned controls: slider, check box and combo box, drawn by this layer.
//
// UIStyle names a look; every style draws the same way here except where a control has
// pictures of its own (the slider's BarImage and SliderImage).

#include <memory>
#include <string>

#include "ui/Controls.h"

class QComboBox;
class QTimer;

enum TsuiUIStyle
{
    Custom,
    FromThemeFile,
    MacOS,
    WinXP,
    DeepBlue,
    Protein,
    BlueGlass
};

enum TTrackBarOrientation
{
    trHorizontal,
    trVertical
};

// A slider from Min to Max; vertical sliders have Min at the top. OnChange runs whenever the
// position becomes different from the last one reported, from the user or from code. The
// mouse drags the knob; a press on the bar steps by PageSize towards the pointer without
// passing it, again every 100 ms while held. No keys.
class TsuiTrackBar : public TWinControl
{
public:
    explicit TsuiTrackBar(TComponent* AOwner);
    ~TsuiTrackBar() override;

    int Min() const { return FMin; }
    void SetMin(int Value);
    int Max() const { return FMax; }
    void SetMax(int Value);
    int Position() const { return FPosition; }
    // Clamped to Min..Max.
    void SetPosition(int Value);
    int PageSize = 2;
    int LineSize = 1;
    TTrackBarOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TTrackBarOrientation Value);
    TsuiUIStyle UIStyle = DeepBlue;
    bool ShowTick = false;
    bool Transparent = false;
    // The groove and the knob; drawn plain when empty.
    TPicture* const BarImage;
    TPicture* const SliderImage;

    TNotifyEvent OnChange;

    void PaintWidget(QPainter& Painter) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;

private:
    TRect KnobRect() const;
    int PositionAt(int X, int Y) const;
    void StepTowards();
    void Changed();
    int FMin = 0;
    int FMax = 10;
    int FPosition = 0;
    TTrackBarOrientation FOrientation = trHorizontal;
    bool FDragging = false;
    int FDragOffset = 0;
    int FTarget = 0;
    std::unique_ptr<QTimer> FRepeat;
};

// A check box with its caption; a click toggles it. OnClick runs once for every change of
// Checked, from the user or from code.
class TsuiCheckBox : public TWinControl
{
public:
    explicit TsuiCheckBox(TComponent* AOwner);

    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    TsuiUIStyle UIStyle = BlueGlass;
    bool Transparent = false;

    void PaintWidget(QPainter& Painter) override;
    // A click toggles Checked.
    void Click() override;
    void Loaded() override;

protected:
    void FontChanged() override;

private:
    void AdjustSize();
    bool FChecked = false;
    std::string FCaption;
    bool FAutoSize = false;
};

enum TComboBoxStyle
{
    csDropDown,
    csSimple,
    csDropDownList,
    csOwnerDrawFixed,
    csOwnerDrawVariable
};

// A drop-down list. ItemIndex is -1 when nothing is selected; setting a number outside the
// items selects nothing, setting the current one changes nothing. OnClick runs when the user
// picks an item, not when code sets ItemIndex.
class TsuiComboBox : public TWinControl
{
public:
    explicit TsuiComboBox(TComponent* AOwner);
    ~TsuiComboBox() override;

    TStringList* const Items;
    int ItemIndex() const;
    void SetItemIndex(int Value);
    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle Value);
    TsuiUIStyle UIStyle = FromThemeFile;
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor Value);
    TColor ArrowColor() const { return FArrowColor; }
    void SetArrowColor(TColor Value);
    TColor ButtonColor() const { return FButtonColor; }
    void SetButtonColor(TColor Value);
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int Value);

protected:
    void FontChanged() override;
    void ColorChanged() override;

private:
    void ItemsChanged();
    void UpdateLook();
    QComboBox* Combo() const;
    TComboBoxStyle FStyle = csDropDown;
    TColor FBorderColor = clBlack;
    TColor FArrowColor = clBlack;
    TColor FButtonColor = clBtnFace;
    int FItemHeight = 16;
};
