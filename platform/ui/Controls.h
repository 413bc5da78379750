#pragma once
// Controls: the visual components of a form, each backed by a Qt widget.
//
// Properties with side effects are a getter X() and a setter SetX(v); plain values that are
// only read when used (Hint, ShowHint) are fields. Events are std::function fields; an
// exception that escapes a handler goes to Application->HandleException and the program goes
// on. Controls created later lie on top of earlier ones, windowed controls above the others.

#include <cstdint>
#include <functional>
#include <string>

#include "rtl/Classes.h"
#include "ui/Graphics.h"
#include "ui/WinUser.h"

class QWidget;
class QPainter;
class QEvent;

enum TShiftStateFlag : std::uint16_t
{
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64
};
using TShiftState = std::uint16_t;

enum TMouseButton
{
    mbLeft,
    mbRight,
    mbMiddle
};

enum TAlign
{
    alNone,
    alTop,
    alBottom,
    alLeft,
    alRight,
    alClient
};

enum TBevelCut
{
    bvNone,
    bvLowered,
    bvRaised,
    bvSpace
};

enum TAlignment
{
    taLeftJustify,
    taRightJustify,
    taCenter
};

using TCursor = std::int16_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crHandPoint = -21;

using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, std::uint16_t& Key, TShiftState Shift)>;

// Windows virtual-key codes.
constexpr std::uint16_t VK_LBUTTON = 0x01;
constexpr std::uint16_t VK_RBUTTON = 0x02;
constexpr std::uint16_t VK_MBUTTON = 0x04;
constexpr std::uint16_t VK_BACK = 0x08;
constexpr std::uint16_t VK_TAB = 0x09;
constexpr std::uint16_t VK_CLEAR = 0x0C;
constexpr std::uint16_t VK_RETURN = 0x0D;
constexpr std::uint16_t VK_SHIFT = 0x10;
constexpr std::uint16_t VK_CONTROL = 0x11;
constexpr std::uint16_t VK_MENU = 0x12;
constexpr std::uint16_t VK_PAUSE = 0x13;
constexpr std::uint16_t VK_CAPITAL = 0x14;
constexpr std::uint16_t VK_ESCAPE = 0x1B;
constexpr std::uint16_t VK_SPACE = 0x20;
constexpr std::uint16_t VK_PRIOR = 0x21;
constexpr std::uint16_t VK_NEXT = 0x22;
constexpr std::uint16_t VK_END = 0x23;
constexpr std::uint16_t VK_HOME = 0x24;
constexpr std::uint16_t VK_LEFT = 0x25;
constexpr std::uint16_t VK_UP = 0x26;
constexpr std::uint16_t VK_RIGHT = 0x27;
constexpr std::uint16_t VK_DOWN = 0x28;
constexpr std::uint16_t VK_SNAPSHOT = 0x2C;
constexpr std::uint16_t VK_INSERT = 0x2D;
constexpr std::uint16_t VK_DELETE = 0x2E;
constexpr std::uint16_t VK_LWIN = 0x5B;
constexpr std::uint16_t VK_RWIN = 0x5C;
constexpr std::uint16_t VK_APPS = 0x5D;
constexpr std::uint16_t VK_NUMPAD0 = 0x60;
constexpr std::uint16_t VK_MULTIPLY = 0x6A;
constexpr std::uint16_t VK_ADD = 0x6B;
constexpr std::uint16_t VK_SUBTRACT = 0x6D;
constexpr std::uint16_t VK_DECIMAL = 0x6E;
constexpr std::uint16_t VK_DIVIDE = 0x6F;
constexpr std::uint16_t VK_F1 = 0x70;
constexpr std::uint16_t VK_F4 = 0x73;
constexpr std::uint16_t VK_F12 = 0x7B;
constexpr std::uint16_t VK_NUMLOCK = 0x90;
constexpr std::uint16_t VK_SCROLL = 0x91;
constexpr std::uint16_t VK_OEM_1 = 0xBA;      // ;:
constexpr std::uint16_t VK_OEM_PLUS = 0xBB;   // =+
constexpr std::uint16_t VK_OEM_COMMA = 0xBC;  // ,<
constexpr std::uint16_t VK_OEM_MINUS = 0xBD;  // -_
constexpr std::uint16_t VK_OEM_PERIOD = 0xBE; // .>
constexpr std::uint16_t VK_OEM_2 = 0xBF;      // /?
constexpr std::uint16_t VK_OEM_3 = 0xC0;      // `~
constexpr std::uint16_t VK_OEM_4 = 0xDB;      // [{
constexpr std::uint16_t VK_OEM_5 = 0xDC;      // \|
constexpr std::uint16_t VK_OEM_6 = 0xDD;      // ]}
constexpr std::uint16_t VK_OEM_7 = 0xDE;      // '"

class TWinControl;
class TControlWidget;

class TControl : public TComponent
{
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int Value);
    void SetTop(int Value);
    void SetWidth(int Value);
    void SetHeight(int Value);
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    int ClientWidth() const { return Width(); }
    int ClientHeight() const { return Height(); }
    void SetClientWidth(int Value) { SetWidth(Value); }
    void SetClientHeight(int Value) { SetHeight(Value); }

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);
    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool Value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool Value);
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    // Changing the font (any of its values) turns ParentFont off, as in descriptions.
    TFont* const Font;
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);

    // Shown as a tooltip when ShowHint is on (or, with ParentShowHint, the parent's is).
    std::string Hint;
    bool ShowHint() const;
    void SetShowHint(bool Value);
    bool ParentShowHint = true;

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* AParent);
    void SetParentComponent(TComponent* Value) override;
    TComponent* GetParentComponent() const override;

    // Marks the control for painting at the next pass of the event loop.
    virtual void Invalidate();
    // Paints now.
    virtual void Repaint();
    void BringToFront();

    TNotifyEvent OnClick;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

    // The Qt widget behind the control (for tests and the layer itself).
    QWidget* Widget() const;

    // What the widget hands over; the defaults run the events above.
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void Click();
    // Paints the control on its widget; the default paints nothing (a transparent control).
    virtual void PaintWidget(QPainter& Painter);
    // After the size changed.
    virtual void Resized();
    virtual bool IsWindowed() const { return false; }

protected:
    // For controls that bring their own widget (taking ownership of it).
    TControl(TComponent* AOwner, QWidget* Widget);
    // The font or colour changed (own or the parent's).
    virtual void FontChanged();
    virtual void ColorChanged();
    void ParentFontChanged();
    void ParentColorChanged();

private:
    friend class TWinControl;
    friend void ControlWidgetGone(TControl* Control, QWidget* Widget);
    QWidget* FWidget = nullptr;
    TWinControl* FParent = nullptr;
    TAlign FAlign = alNone;
    bool FVisible = true;
    bool FEnabled = true;
    TCursor FCursor = crDefault;
    TColor FColor = clBtnFace;
    bool FParentColor = true;
    bool FParentFont = true;
    bool FShowHint = false;
    bool FSettingParentFont = false;
};

// A control that is a window of its own: it has a handle and holds other controls.
class TWinControl : public TControl
{
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    HWND Handle();
    int TabOrder = -1;
    bool IsWindowed() const override { return true; }

    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int Index) const { return FControls.at(static_cast<size_t>(Index)); }
    // Lays out the aligned children again (after a resize).
    void Realign();

    void Resized() override;

protected:
    TWinControl(TComponent* AOwner, QWidget* Widget);
    void FontChanged() override;
    void ColorChanged() override;

private:
    friend class TControl;
    std::vector<TControl*> FControls;
    HWND__* FHandle = nullptr;
};

// A control without a window of its own (label, image, speed button).
class TGraphicControl : public TControl
{
public:
    explicit TGraphicControl(TComponent* AOwner) : TControl(AOwner) {}
};

// A windowed control that draws itself in Paint on Canvas. Canvas draws on a back buffer of
// the control's size that the widget shows; drawing outside Paint shows at once too.
class TCustomControl : public TWinControl
{
public:
    explicit TCustomControl(TComponent* AOwner);
    ~TCustomControl() override;

    TCanvas* const Canvas;
    // Erases the buffer with Color and runs Paint, now.
    void Repaint() override;
    void Invalidate() override;

    void PaintWidget(QPainter& Painter) override;
    void Resized() override;

protected:
    virtual void Paint() {}

private:
    void EnsureBuffer();
    void PaintBuffer();
    std::unique_ptr<QImage> FBuffer;
    bool FPaintPending = true;
};

void HandleEventException();
// How many handlers that the event loop called run now on this thread.
int& EventHandlerDepth();

// Runs a handler for the event loop: an exception that escapes it goes to the application's
// handler, never into Qt.
template <typename F, typename... A> void CallEvent(const F& Handler, A&&... Args)
{
    if (!Handler)
        return;
    ++EventHandlerDepth();
    try {
        Handler(std::forward<A>(Args)...);
    } catch (...) {
        --EventHandlerDepth();
        HandleEventException();
        return;
    }
    --EventHandlerDepth();
}

// Runs a handler for an event that code raised (a property set, Close): inside another handler
// an exception passes on to that handler's caller, as the class library's do; else as CallEvent.
template <typename F, typename... A> void RaiseEvent(const F& Handler, A&&... Args)
{
    if (Handler && EventHandlerDepth() > 0)
        Handler(std::forward<A>(Args)...);
    else
        CallEvent(Handler, std::forward<A>(Args)...);
}
