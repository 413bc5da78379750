/*
 * Ties controls to Qt widgets: a control owns one widget, hands it geometry, font, cursor and
 * visibility, and gets its events back. ControlWidgetEvent turns mouse, hover and resize events
 * into calls of the control's virtual methods, which run the program's handlers. A parent keeps an
 * ordered list of its controls that drives alignment, destruction and the handing down of font and
 * colour. Either the widget or the control can go first, so each clears the other's pointer, and
 * methods test FWidget before use. Custom controls paint into a kept image that is copied to the
 * screen.
 */
#include "ui/Controls.h"

#include <QCursor>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "ui/Forms.h"
#include "ui/Internal.h"

QColor ToQColor(TColor Color)
{
    const TColor c = ColorToRGB(Color);
    // Red sits in the low byte and blue in the third: 0xFF8040 gives red 0x40, green 0x80 and blue
    // 0xFF.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// In a release event Qt no longer counts the released button among the held ones, so a left
// release arrives without ssLeft, while a left press carries it.
TShiftState ShiftFromQt(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons)
{
    TShiftState s = 0;
    if (Modifiers & Qt::ShiftModifier)
        s |= ssShift;
    if (Modifiers & Qt::AltModifier)
        s |= ssAlt;
    if (Modifiers & Qt::ControlModifier)
        s |= ssCtrl;
    if (Buttons & Qt::LeftButton)
        s |= ssLeft;
    if (Buttons & Qt::RightButton)
        s |= ssRight;
    if (Buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

// Returns a reference so that callers can raise and lower the depth; each thread has its own.
int& EventHandlerDepth()
{
    thread_local int depth = 0;
    return depth;
}

// Call this only from within a catch block: it rethrows the current exception to find its type,
// and without one the bare throw would end the program.
void HandleEventException()
{
    try {
        throw;
    } catch (const std::exception& e) {
        Application->HandleException(e);
    } catch (...) {
        Application->HandleException();
    }
}

namespace {
bool ButtonOf(Qt::MouseButton b, TMouseButton& out)
{
    switch (b) {
    case Qt::LeftButton:
        out = mbLeft;
        return true;
    case Qt::RightButton:
        out = mbRight;
        return true;
    case Qt::MiddleButton:
        out = mbMiddle;
        return true;
    default:
        return false;
    }
}

// Qt reports the second press of a double click as its own event type in place of a press. It goes
// to MouseDown as well, marked with ssDouble, so handlers see two presses.
void MousePress(TControl* c, QMouseEvent* e, bool dbl)
{
    TMouseButton b;
    if (!ButtonOf(e->button(), b))
        return;
    TShiftState s = ShiftFromQt(e->modifiers(), e->buttons());
    if (dbl)
        s |= ssDouble;
    const QPoint p = e->position().toPoint();
    c->MouseDown(b, s, p.x(), p.y());
}

Qt::CursorShape ShapeOf(TCursor c)
{
    switch (c) {
    case crHandPoint:
        return Qt::PointingHandCursor;
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crHourGlass:
        return Qt::WaitCursor;
    case crNone:
        return Qt::BlankCursor;
    default:
        return Qt::ArrowCursor;
    }
}
} // namespace

// True means that the event is dealt with; false lets QWidget go on with it, as for enter, leave
// and resize, where the control is merely told.
bool ControlWidgetEvent(TControl* c, QWidget* w, QEvent* e)
{
    if (!c)
        return false;
    TEventLoopEntry entry;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        // A disabled control leaves the mouse to its parent.
        if (!w->isEnabled()) {
            // The ignored flag makes Qt offer the event to the parent widget, while returning true
            // keeps it from this one's own handling.
            e->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    switch (e->type()) {
    case QEvent::ToolTip:
        if (c->ShowHint() && !c->Hint.empty())
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(),
                               QString::fromStdString(c->Hint), w);
        else
            QToolTip::hideText();
        return true;
    case QEvent::MouseButtonPress:
        MousePress(c, static_cast<QMouseEvent*>(e), false);
        return true;
    case QEvent::MouseButtonDblClick:
        MousePress(c, static_cast<QMouseEvent*>(e), true);
        return true;
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        TMouseButton b;
        if (!ButtonOf(me->button(), b))
            return true;
        const QPoint p = me->position().toPoint();
        // A MouseUp handler may destroy the control and its widget. The guard then turns null, and
        // c must not be touched any more.
        QPointer<QWidget> guard(w);
        c->MouseUp(b, ShiftFromQt(me->modifiers(), me->buttons()), p.x(), p.y());
        // A release outside the widget gives MouseUp but no click; this is how a user backs out of
        // a press.
        if (guard && b == mbLeft && w->rect().contains(p))
            c->Click();
        return true;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint p = me->position().toPoint();
        c->MouseMove(ShiftFromQt(me->modifiers(), me->buttons()), p.x(), p.y());
        return true;
    }
    case QEvent::Enter:
        c->MouseEnter();
        return false;
    case QEvent::Leave:
        c->MouseLeave();
        return false;
    case QEvent::Resize:
        c->Resized();
        return false;
    default:
        return false;
    }
}

void ControlWidgetGone(TControl* Control, QWidget* Widget)
{
    // Compares the widget first, so that the end of some other widget leaves the control's pointer
    // alone.
    if (Control && Control->FWidget == Widget)
        Control->FWidget = nullptr;
}

TControlWidget::TControlWidget(TControl* Control) : Control(Control)
{
    // Without tracking, Qt reports mouse moves only while a button is held.
    setMouseTracking(true);
}

TControlWidget::~TControlWidget()
{
    ControlWidgetGone(Control, this);
}

bool TControlWidget::event(QEvent* e)
{
    if (ControlWidgetEvent(Control, this, e))
        return true;
    return QWidget::event(e);
}

void TControlWidget::paintEvent(QPaintEvent*)
{
    if (!Control)
        return;
    QPainter p(this);
    Control->PaintWidget(p);
}

// Mouse events get this far only once the control has let go of the widget. The QWidget versions
// would ignore a press and so pass it to the parent.
void TControlWidget::mousePressEvent(QMouseEvent*) {}
void TControlWidget::mouseReleaseEvent(QMouseEvent*) {}
void TControlWidget::mouseMoveEvent(QMouseEvent*) {}
void TControlWidget::mouseDoubleClickEvent(QMouseEvent*) {}
void TControlWidget::enterEvent(QEnterEvent*) {}
void TControlWidget::leaveEvent(QEvent*) {}
void TControlWidget::resizeEvent(QResizeEvent*) {}

// ---- TControl ----

TControl::TControl(TComponent* AOwner) : TControl(AOwner, nullptr) {}

// A widget passed in belongs to the control from here on and is deleted with it.
TControl::TControl(TComponent* AOwner, QWidget* Widget)
    : TComponent(AOwner), Font(new TFont), FWidget(Widget ? Widget : new TControlWidget(this))
{
    // Kept hidden until SetParent places it, since a shown widget without a parent would be a
    // window of its own.
    FWidget->hide();
    FWidget->setFont(Font->ToQFont());
    Font->OnChange = [this](TObject*) {
        // A change made by the program ends the following of the parent's font; one copied from
        // the parent by ParentFontChanged does not.
        if (!FSettingParentFont)
            FParentFont = false;
        FontChanged();
    };
}

TControl::~TControl()
{
    if (FParent) {
        auto& list = FParent->FControls;
        // The loop in ~TWinControl relies on this removal to come to an end.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        FParent = nullptr;
    }
    if (FWidget) {
        // The links are cut in both directions before the widget is deleted, so events sent during
        // its destruction do not reach a half-destroyed control.
        if (auto* cw = dynamic_cast<TControlWidget*>(FWidget))
            cw->Control = nullptr;
        QWidget* w = FWidget;
        FWidget = nullptr;
        delete w;
    }
    delete Font;
}

QWidget* TControl::Widget() const
{
    return FWidget;
}

int TControl::Left() const
{
    return FWidget ? FWidget->x() : 0;
}
int TControl::Top() const
{
    return FWidget ? FWidget->y() : 0;
}
int TControl::Width() const
{
    return FWidget ? FWidget->width() : 0;
}
int TControl::Height() const
{
    return FWidget ? FWidget->height() : 0;
}
void TControl::SetLeft(int Value)
{
    SetBounds(Value, Top(), Width(), Height());
}
void TControl::SetTop(int Value)
{
    SetBounds(Left(), Value, Width(), Height());
}
void TControl::SetWidth(int Value)
{
    SetBounds(Left(), Top(), Value, Height());
}
void TControl::SetHeight(int Value)
{
    SetBounds(Left(), Top(), Width(), Value);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    if (!FWidget)
        return;
    FWidget->setGeometry(ALeft, ATop, std::max(AWidth, 0), std::max(AHeight, 0));
    // An aligned control's new size shifts its neighbours. Realign sets the geometry on the
    // widgets directly and not through SetBounds, so this does not recurse.
    if (FParent && FAlign != alNone)
        FParent->Realign();
}

void TControl::SetAlign(TAlign Value)
{
    FAlign = Value;
    // Needed for alNone too, because the space given up falls to the other aligned controls.
    if (FParent)
        FParent->Realign();
}

void TControl::SetVisible(bool Value)
{
    FVisible = Value;
    // Without a parent the value is only stored; SetParent applies it later.
    if (FWidget && FParent)
        FWidget->setVisible(Value);
}

void TControl::SetEnabled(bool Value)
{
    if (FEnabled == Value)
        return;
    FEnabled = Value;
    if (FWidget) {
        FWidget->setEnabled(Value);
        FWidget->update();
    }
}

void TControl::SetCursor(TCursor Value)
{
    FCursor = Value;
    if (!FWidget)
        return;
    // Unsetting lets the parent widget's cursor show through, which setting an arrow would not.
    if (Value == crDefault)
        FWidget->unsetCursor();
    else
        FWidget->setCursor(ShapeOf(Value));
}

void TControl::SetColor(TColor Value)
{
    // Cleared before the comparison, so setting the colour it already has still detaches the
    // control from its parent's colour.
    FParentColor = false;
    if (FColor == Value)
        return;
    FColor = Value;
    ColorChanged();
}

void TControl::SetParentColor(bool Value)
{
    FParentColor = Value;
    if (Value)
        ParentColorChanged();
}

void TControl::SetParentFont(bool Value)
{
    FParentFont = Value;
    if (Value)
        ParentFontChanged();
}

void TControl::FontChanged()
{
    if (FWidget) {
        FWidget->setFont(Font->ToQFont());
        FWidget->update();
    }
}

void TControl::ColorChanged()
{
    if (FWidget)
        FWidget->update();
}

void TControl::ParentFontChanged()
{
    if (!FParentFont || !FParent)
        return;
    // The flag tells the OnChange handler that this change is inherited, so FParentFont stays set.
    FSettingParentFont = true;
    Font->Assign(FParent->Font);
    FSettingParentFont = false;
}

void TControl::ParentColorChanged()
{
    // An equal colour ends the walk here, and the controls further down are not told.
    if (!FParentColor || !FParent || FColor == FParent->Color())
        return;
    FColor = FParent->Color();
    ColorChanged();
}

bool TControl::ShowHint() const
{
    // Climbs until a control has its own setting or no parent; that control's FShowHint decides.
    if (ParentShowHint && FParent)
        return FParent->ShowHint();
    return FShowHint;
}

void TControl::SetShowHint(bool Value)
{
    FShowHint = Value;
    ParentShowHint = false;
}

void TControl::SetParent(TWinControl* AParent)
{
    if (FParent == AParent || !FWidget)
        return;
    if (FParent) {
        auto& list = FParent->FControls;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    FParent = AParent;
    if (!FParent || !FParent->Widget()) {
        FWidget->setParent(nullptr);
        FWidget->hide();
        return;
    }
    FParent->FControls.push_back(this);
    FWidget->setParent(FParent->Widget());
    // A control without its own window goes beneath the first windowed sibling in the list, so
    // that it does not cover windowed controls. Among its own kind, each newly placed one ends up
    // above the earlier ones.
    if (!IsWindowed())
        for (TControl* sibling : FParent->FControls)
            if (sibling != this && sibling->IsWindowed() && sibling->FWidget) {
                FWidget->stackUnder(sibling->FWidget);
                break;
            }
    // Font and colour are read through FParent, so they are taken over only after it is set, and
    // before the widget is shown.
    ParentFontChanged();
    ParentColorChanged();
    // Qt hides a widget when its parent changes, so the stored visibility has to be applied again.
    FWidget->setVisible(FVisible);
    if (FAlign != alNone)
        FParent->Realign();
}

void TControl::SetParentComponent(TComponent* Value)
{
    // Parents that are not a TWinControl are passed over, and the current parent stays.
    if (auto* p = dynamic_cast<TWinControl*>(Value))
        SetParent(p);
}

TComponent* TControl::GetParentComponent() const
{
    return FParent;
}

void TControl::Invalidate()
{
    if (FWidget)
        FWidget->update();
}

void TControl::Repaint()
{
    // Unlike update, which queues and merges requests, repaint draws before it returns.
    if (FWidget)
        FWidget->repaint();
}

void TControl::BringToFront()
{
    if (FWidget)
        FWidget->raise();
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    CallEvent(OnMouseDown, this, Button, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    CallEvent(OnMouseUp, this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y)
{
    CallEvent(OnMouseMove, this, Shift, X, Y);
}

void TControl::MouseEnter()
{
    CallEvent(OnMouseEnter, this);
}

void TControl::MouseLeave()
{
    CallEvent(OnMouseLeave, this);
}

void TControl::Click()
{
    RaiseEvent(OnClick, this);
}

void TControl::PaintWidget(QPainter&) {}

void TControl::Resized() {}

// ---- TWinControl ----

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::TWinControl(TComponent* AOwner, QWidget* Widget) : TControl(AOwner, Widget) {}

// The controls that this one holds go first, the last placed first, while the window that
// holds them still stands; then the owned components that are not controls.
TWinControl::~TWinControl()
{
    while (!FControls.empty())
        delete FControls.back();
    delete FHandle;
}

HWND TWinControl::Handle()
{
    // Made on first use and kept until the destructor, so repeated calls return the same handle.
    if (!FHandle)
        FHandle = new HWND__{this};
    return FHandle;
}

void TWinControl::Resized()
{
    Realign();
}

// Aligned controls cut their strips from the free area in list order, keeping their own height or
// width. In 200 x 100, an alTop control 20 high takes the full width; an alLeft one 50 wide then
// gets 50 x 80 at (0, 20), and alClient the remaining 150 x 80 at (50, 20). Changing the list
// order changes the layout.
void TWinControl::Realign()
{
    if (!Widget())
        return;
    QRect free(0, 0, Width(), Height());
    for (TControl* c : FControls) {
        QWidget* w = c->Widget();
        if (!w || c->Align() == alNone || c->Align() == alClient)
            continue;
        switch (c->Align()) {
        case alTop:
            w->setGeometry(free.left(), free.top(), free.width(), w->height());
            free.setTop(free.top() + w->height());
            break;
        case alBottom:
            // bottom() is the last row inside: in an area 100 high, a control 20 high goes to 99 +
            // 1 - 20 = 80, and the free area then ends at row 79.
            w->setGeometry(free.left(), free.bottom() + 1 - w->height(), free.width(), w->height());
            free.setBottom(free.bottom() - w->height());
            break;
        case alLeft:
            w->setGeometry(free.left(), free.top(), w->width(), free.height());
            free.setLeft(free.left() + w->width());
            break;
        case alRight:
            w->setGeometry(free.right() + 1 - w->width(), free.top(), w->width(), free.height());
            free.setRight(free.right() - w->width());
            break;
        default:
            break;
        }
    }
    // A second pass, so that a client control gets what is left wherever it stands in the list.
    // Several of them share the same rectangle, and strips larger than the parent leave it a size
    // of 0, not a negative one.
    for (TControl* c : FControls)
        if (c->Align() == alClient && c->Widget())
            c->Widget()->setGeometry(free.left(), free.top(), std::max(free.width(), 0),
                                     std::max(free.height(), 0));
}

void TWinControl::FontChanged()
{
    TControl::FontChanged();
    // Controls that follow the parent's font copy it, and a change there travels on through their
    // own OnChange.
    for (TControl* c : FControls)
        c->ParentFontChanged();
}

void TWinControl::ColorChanged()
{
    TControl::ColorChanged();
    for (TControl* c : FControls)
        c->ParentColorChanged();
}

// ---- TCustomControl ----

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), Canvas(new TCanvas) {}

TCustomControl::~TCustomControl()
{
    // The canvas lets go of the image first; FBuffer itself is freed after this body.
    Canvas->SetTarget(nullptr);
    delete Canvas;
}

void TCustomControl::EnsureBuffer()
{
    const QSize size(std::max(Width(), 0), std::max(Height(), 0));
    // The image is kept while the size stays the same, so drawings survive repaints.
    if (FBuffer && FBuffer->size() == size)
        return;
    FBuffer = std::make_unique<QImage>(size, QImage::Format_RGB32);
    // The callback asks for a widget update but leaves FPaintPending alone, so the image is shown
    // again without running Paint over it.
    Canvas->SetTarget(FBuffer.get(), [this] {
        if (Widget())
            Widget()->update();
    });
    // A new QImage has undefined content, so it must be painted before it is shown.
    FPaintPending = true;
}

void TCustomControl::PaintBuffer()
{
    // Cleared before Paint runs, so an Invalidate from within Paint still counts for the next
    // round.
    FPaintPending = false;
    FBuffer->fill(ToQColor(Color()));
    // Exceptions are reported here, since they must not pass through Qt's event code.
    try {
        Paint();
    } catch (...) {
        HandleEventException();
    }
}

// Runs Paint at once, even if nothing is pending; only the copy to the screen waits for the event
// loop.
void TCustomControl::Repaint()
{
    EnsureBuffer();
    PaintBuffer();
    if (Widget())
        Widget()->update();
}

void TCustomControl::Invalidate()
{
    // The base method alone would just copy the old image again; the flag makes the next paint run
    // Paint.
    FPaintPending = true;
    TControl::Invalidate();
}

void TCustomControl::PaintWidget(QPainter& Painter)
{
    EnsureBuffer();
    if (FPaintPending)
        PaintBuffer();
    Painter.drawImage(0, 0, *FBuffer);
}

void TCustomControl::Resized()
{
    TWinControl::Resized();
    // Set after the children are realigned; the image itself is replaced by EnsureBuffer at the
    // next paint, so several resizes in a row cost one redraw.
    FPaintPending = true;
}
