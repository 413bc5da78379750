/*
 * Implements three controls on Qt: a slider, a check box and a combo box. The slider and the check
 * box have no Qt counterpart: they paint themselves in PaintWidget and change state from the mouse
 * methods or Click. The combo box wraps a QComboBox subclass, dressed by a style sheet that
 * UpdateLook rebuilds, with the arrow painted on top. State changes go through the setters, which
 * ask for the repaint or restyle; the slider and the check box also raise their events there, but
 * not while the control is loading.
 */
#include "ui/SkinControls.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "ui/Internal.h"

namespace {
// Null when the picture holds no graphic, something other than a bitmap, or an empty bitmap;
// callers then draw a look of their own. The image still belongs to the picture.
const QImage* PictureImage(TPicture* p)
{
    auto* b = dynamic_cast<TBitmap*>(p->Graphic());
    return b && !b->Empty() ? &b->Image() : nullptr;
}
} // namespace

// ---- TsuiTrackBar ----

TsuiTrackBar::TsuiTrackBar(TComponent* AOwner)
    : TWinControl(AOwner), BarImage(new TPicture), SliderImage(new TPicture),
      FRepeat(std::make_unique<QTimer>())
{
    SetBounds(0, 0, 150, 25);
    Widget()->setFocusPolicy(Qt::NoFocus);
    BarImage->OnChange = [this](TObject*) { Invalidate(); };
    SliderImage->OnChange = [this](TObject*) { Invalidate(); };
    FRepeat->setInterval(100);
    QObject::connect(FRepeat.get(), &QTimer::timeout, FRepeat.get(), [this] { StepTowards(); });
}

TsuiTrackBar::~TsuiTrackBar()
{
    delete BarImage;
    delete SliderImage;
}

void TsuiTrackBar::Changed()
{
    Invalidate();
    if (!InState(csLoading))
        RaiseEvent(OnChange, this);
}

// A minimum above the maximum pulls the maximum up with it, because std::clamp in SetPosition
// needs FMin <= FMax. With 0..10 and position 5, SetMin(20) gives 20..20 and position 20, which
// also raises OnChange.
void TsuiTrackBar::SetMin(int Value)
{
    FMin = Value;
    if (FMax < FMin)
        FMax = FMin;
    SetPosition(FPosition);
    // The knob's place depends on the range, so it has to be repainted even when the position
    // stays the same.
    Invalidate();
}

void TsuiTrackBar::SetMax(int Value)
{
    FMax = Value;
    if (FMin > FMax)
        FMin = FMax;
    SetPosition(FPosition);
    Invalidate();
}

// Clamps first and compares afterwards, so a value beyond the end where the knob already stands
// raises no OnChange. A handler that sets the same position again does not recurse either.
void TsuiTrackBar::SetPosition(int Value)
{
    Value = std::clamp(Value, FMin, FMax);
    if (Value == FPosition)
        return;
    FPosition = Value;
    Changed();
}

void TsuiTrackBar::SetOrientation(TTrackBarOrientation Value)
{
    FOrientation = Value;
    Invalidate();
}

// Works out the knob's place from the position; painting and hit testing both use it, so they
// agree. Without a picture the knob fills the control's thickness and is 4 to 9 pixels long.
// Example: 150 pixels wide, range 0..100, position 50: the knob is 9 long, the travel 141, and 50
// * 141 / 100 puts its left edge at 70. An empty range puts it at the start.
TRect TsuiTrackBar::KnobRect() const
{
    const bool vertical = FOrientation == trVertical;
    const QImage* knob = PictureImage(SliderImage);
    const int across = vertical ? Width() : Height();
    const int length = vertical ? Height() : Width();
    const int kAcross = knob ? (vertical ? knob->width() : knob->height()) : across;
    const int kAlong =
        knob ? (vertical ? knob->height() : knob->width()) : std::max(4, std::min(9, length / 4));
    const int travel = std::max(0, length - kAlong);
    const int range = FMax - FMin;
    const int at = range > 0 ? (FPosition - FMin) * travel / range : 0;
    const int side = (across - kAcross) / 2;
    return vertical ? TRect{side, at, side + kAcross, at + kAlong}
                    : TRect{at, side, at + kAlong, side + kAcross};
}

// The inverse of KnobRect: the position that centres the knob on the point. Adding half the travel
// rounds to the nearest position. In the example of KnobRect, X = 74 gives an offset of 70, and
// (70 * 100 + 70) / 141 gives 50 again. Points beyond the ends are clamped.
int TsuiTrackBar::PositionAt(int X, int Y) const
{
    const bool vertical = FOrientation == trVertical;
    const TRect knob = KnobRect();
    const int kAlong = vertical ? knob.Height() : knob.Width();
    const int travel = (vertical ? Height() : Width()) - kAlong;
    const int at = (vertical ? Y : X) - kAlong / 2;
    // A knob as long as the control has no room to move; returning here also avoids dividing by
    // zero below.
    if (travel <= 0)
        return FMin;
    const int range = FMax - FMin;
    return std::clamp(FMin + (at * range + travel / 2) / travel, FMin, FMax);
}

void TsuiTrackBar::PaintWidget(QPainter& Painter)
{
    const int w = Width(), h = Height();
    const bool vertical = FOrientation == trVertical;
    if (!Transparent)
        Painter.fillRect(0, 0, w, h, ToQColor(Color()));
    // The bar picture is stretched along the slider's length but keeps its own size across it,
    // where it is centred.
    if (const QImage* bar = PictureImage(BarImage)) {
        if (vertical)
            Painter.drawImage(QRect((w - bar->width()) / 2, 0, bar->width(), h), *bar);
        else
            Painter.drawImage(QRect(0, (h - bar->height()) / 2, w, bar->height()), *bar);
    } else {
        const QRect groove =
            vertical ? QRect(w / 2 - 2, 2, 4, h - 4) : QRect(2, h / 2 - 2, w - 4, 4);
        Painter.fillRect(groove, QColor(0x10, 0x20, 0x50));
        Painter.setPen(QColor(0x60, 0x80, 0xC0));
        // An outline drawn with a one-pixel pen reaches one pixel beyond the rectangle at the
        // right and bottom, hence the smaller rectangle.
        Painter.drawRect(groove.adjusted(0, 0, -1, -1));
    }
    const TRect k = KnobRect();
    const QRect knob(k.Left, k.Top, k.Width(), k.Height());
    if (const QImage* image = PictureImage(SliderImage))
        Painter.drawImage(knob.topLeft(), *image);
    else {
        QLinearGradient g(knob.topLeft(), vertical ? knob.topRight() : knob.bottomLeft());
        g.setColorAt(0, QColor(0x90, 0xB0, 0xF0));
        g.setColorAt(1, QColor(0x20, 0x40, 0x90));
        Painter.fillRect(knob, g);
        Painter.setPen(QColor(0x10, 0x20, 0x50));
        Painter.drawRect(knob.adjusted(0, 0, -1, -1));
    }
}

// A press on the knob starts a drag; a press beside it pages towards the point, once at once and
// then with each tick of the timer until the target or the release of the button.
void TsuiTrackBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft) {
        const TRect k = KnobRect();
        if (X >= k.Left && X < k.Right && Y >= k.Top && Y < k.Bottom) {
            FDragging = true;
            // The distance from the knob's centre is kept, so that the knob does not jump on the
            // first move. With the knob at 70..79 its centre is 74; a press at 77 stores 3, which
            // MouseMove takes off again.
            FDragOffset = FOrientation == trVertical ? Y - (k.Top + k.Height() / 2)
                                                     : X - (k.Left + k.Width() / 2);
        } else {
            FTarget = PositionAt(X, Y);
            StepTowards();
            if (FPosition != FTarget)
                FRepeat->start();
        }
    }
    TWinControl::MouseDown(Button, Shift, X, Y);
}

void TsuiTrackBar::MouseMove(TShiftState Shift, int X, int Y)
{
    if (FDragging) {
        if (FOrientation == trVertical)
            SetPosition(PositionAt(X, Y - FDragOffset));
        else
            SetPosition(PositionAt(X - FDragOffset, Y));
    }
    TWinControl::MouseMove(Shift, X, Y);
}

void TsuiTrackBar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft) {
        FDragging = false;
        FRepeat->stop();
    }
    TWinControl::MouseUp(Button, Shift, X, Y);
}

// Moves by one page without passing the target: from 0 to 25 with a PageSize of 10 it goes 10, 20,
// 25. A PageSize below 1 counts as 1, as the knob would otherwise never arrive.
void TsuiTrackBar::StepTowards()
{
    const int step = std::max(1, PageSize);
    if (FPosition < FTarget)
        SetPosition(std::min(FPosition + step, FTarget));
    else if (FPosition > FTarget)
        SetPosition(std::max(FPosition - step, FTarget));
    if (FPosition == FTarget)
        FRepeat->stop();
}

// ---- TsuiCheckBox ----

namespace {
constexpr int BoxSize = 13;
}

TsuiCheckBox::TsuiCheckBox(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 97, 17);
    Widget()->setFocusPolicy(Qt::NoFocus);
}

// OnClick follows each real change of the state, also one made by code, so a handler that calls
// this with the current value ends here.
void TsuiCheckBox::SetChecked(bool Value)
{
    if (FChecked == Value)
        return;
    FChecked = Value;
    Invalidate();
    if (!InState(csLoading))
        RaiseEvent(OnClick, this);
}

void TsuiCheckBox::SetCaption(const std::string& Value)
{
    FCaption = Value;
    AdjustSize();
    Invalidate();
}

void TsuiCheckBox::SetAutoSize(bool Value)
{
    FAutoSize = Value;
    AdjustSize();
}

// AdjustSize does nothing while the control is loading, so the fit to the loaded caption and font
// is made up for here, after the base class has finished.
void TsuiCheckBox::Loaded()
{
    TWinControl::Loaded();
    AdjustSize();
}

void TsuiCheckBox::FontChanged()
{
    TWinControl::FontChanged();
    AdjustSize();
}

// The width is the box, a gap of 4, the text and 1 spare pixel: a text 60 pixels wide gives 13 + 4
// + 60 + 1 = 78. The height only grows, so a smaller font does not lower the control.
void TsuiCheckBox::AdjustSize()
{
    if (!FAutoSize || InState(csLoading))
        return;
    const QFontMetrics m(Font->ToQFont());
    SetBounds(Left(), Top(),
              BoxSize + 4 + m.horizontalAdvance(QString::fromStdString(FCaption)) + 1,
              std::max(Height(), std::max(BoxSize, m.height())));
}

// Only flips the state; OnClick comes from SetChecked, so raising it here as well would report a
// click twice.
void TsuiCheckBox::Click()
{
    SetChecked(!FChecked);
}

void TsuiCheckBox::PaintWidget(QPainter& Painter)
{
    const int w = Width(), h = Height();
    if (!Transparent)
        Painter.fillRect(0, 0, w, h, ToQColor(Color()));
    const QRect box(0, (h - BoxSize) / 2, BoxSize, BoxSize);
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, QColor(0xE8, 0xF2, 0xFF));
    g.setColorAt(1, QColor(0x9C, 0xC0, 0xEC));
    Painter.fillRect(box, g);
    Painter.setPen(QColor(0x2C, 0x58, 0xA0));
    Painter.drawRect(box.adjusted(0, 0, -1, -1));
    if (FChecked) {
        Painter.setRenderHint(QPainter::Antialiasing);
        Painter.setPen(QPen(QColor(0x10, 0x30, 0x80), 2));
        const QPointF a(box.left() + 3, box.top() + 6.5), b(box.left() + 5.5, box.top() + 9.5),
            c(box.left() + 10, box.top() + 3);
        Painter.drawLine(a, b);
        Painter.drawLine(b, c);
        Painter.setRenderHint(QPainter::Antialiasing, false);
    }
    Painter.setFont(Font->ToQFont());
    Painter.setPen(ToQColor(Enabled() ? Font->Color() : clGrayText));
    // The text starts after the same box and gap that AdjustSize reckons with; change both
    // together or the caption gets cut off.
    Painter.drawText(QRect(BoxSize + 4, 0, w - BoxSize - 4, h),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     QString::fromStdString(FCaption));
}

// ---- TsuiComboBox ----

namespace {
// A QComboBox that reports its own end to the control, limits the width of the list and paints the
// arrow itself.
class TComboWidget : public QComboBox
{
public:
    explicit TComboWidget(TControl* Control) : Control(Control)
    {
        // Items wider than the list are cut off at its edge, not shortened with an ellipsis.
        view()->setTextElideMode(Qt::ElideNone);
        view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    ~TComboWidget() override { ControlWidgetGone(Control, this); }
    TControl* Control;

    // The list drops down at the control's own width, however wide its items.
    void showPopup() override
    {
        // Qt places the list first; only its left edge and width are corrected afterwards, so it
        // stays above or below the box as Qt chose.
        QComboBox::showPopup();
        QWidget* popup = view()->window();
        // If the list has no window of its own, changing the geometry would resize the form
        // instead.
        if (popup == window() || popup->width() == width())
            return;
        const int left = mapToGlobal(QPoint(0, 0)).x();
        popup->setGeometry(left, popup->y(), width(), popup->height());
    }

protected:
    bool event(QEvent* e) override
    {
        // Only these events are offered to the control first; the rest, mouse and keys included,
        // go straight to QComboBox.
        switch (e->type()) {
        case QEvent::ToolTip:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::Resize:
            if (ControlWidgetEvent(Control, this, e))
                return true;
            break;
        default:
            break;
        }
        return QComboBox::event(e);
    }

    void paintEvent(QPaintEvent* e) override
    {
        QComboBox::paintEvent(e);
        auto* combo = dynamic_cast<TsuiComboBox*>(Control);
        if (!combo)
            return;
        // The arrow of the drop-down button, in the arrow colour.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ToQColor(combo->ArrowColor()));
        // The centre must stay within the 14-pixel button that UpdateLook sets. In a box of 145 x
        // 21 it is (137.5, 10.5), and the tip points down at y = 12.5.
        const QPointF c(width() - 7.5, height() / 2.0);
        const QPointF points[] = {
            {c.x() - 3.5, c.y() - 2}, {c.x() + 3.5, c.y() - 2}, {c.x(), c.y() + 2}};
        p.drawPolygon(points, 3);
    }
};

QString CssColor(TColor c)
{
    return ToQColor(c).name();
}
} // namespace

// The widget is made before the base class is constructed, so its constructor may only store the
// control's pointer, not use it.
TsuiComboBox::TsuiComboBox(TComponent* AOwner)
    : TWinControl(AOwner, new TComboWidget(this)), Items(new TStringList)
{
    SetBounds(0, 0, 145, 21);
    SetColor(clWindow);
    Items->OnChange = [this](TObject*) { ItemsChanged(); };
    // Qt emits activated only for a choice by the user, also of the item already selected;
    // SetItemIndex therefore raises no OnClick.
    QObject::connect(Combo(), &QComboBox::activated, Combo(), [this](int) {
        TEventLoopEntry entry;
        CallEvent(OnClick, this);
    });
    UpdateLook();
}

TsuiComboBox::~TsuiComboBox()
{
    delete Items;
}

QComboBox* TsuiComboBox::Combo() const
{
    return static_cast<QComboBox*>(Widget());
}

// Refills the widget from Items and keeps the selection by index, not by text. With item 2
// selected, a new list of two items leaves nothing selected (-1).
void TsuiComboBox::ItemsChanged()
{
    QComboBox* c = Combo();
    if (!c)
        return;
    const int index = c->currentIndex();
    const QSignalBlocker block(c);
    c->clear();
    for (const std::string& item : Items->Items())
        c->addItem(QString::fromStdString(item));
    // Needed even for -1, because Qt selects the first item added to an empty box.
    c->setCurrentIndex(index < c->count() ? index : -1);
}

int TsuiComboBox::ItemIndex() const
{
    return Combo() ? Combo()->currentIndex() : -1;
}

// An index outside the list clears the selection instead of failing.
void TsuiComboBox::SetItemIndex(int Value)
{
    QComboBox* c = Combo();
    if (!c)
        return;
    if (Value < 0 || Value >= c->count())
        Value = -1;
    if (Value == c->currentIndex())
        return;
    const QSignalBlocker block(c);
    c->setCurrentIndex(Value);
}

void TsuiComboBox::SetStyle(TComboBoxStyle Value)
{
    FStyle = Value;
    // Both styles with an edit field become Qt's editable box, so csSimple also keeps its
    // drop-down list.
    if (Combo())
        Combo()->setEditable(Value == csDropDown || Value == csSimple);
    UpdateLook();
}

void TsuiComboBox::SetBorderColor(TColor Value)
{
    FBorderColor = Value;
    UpdateLook();
}

void TsuiComboBox::SetArrowColor(TColor Value)
{
    FArrowColor = Value;
    // The arrow is painted in paintEvent and is no part of the style sheet, so a repaint is
    // enough.
    Invalidate();
}

void TsuiComboBox::SetButtonColor(TColor Value)
{
    FButtonColor = Value;
    UpdateLook();
}

void TsuiComboBox::SetItemHeight(int Value)
{
    FItemHeight = Value;
    UpdateLook();
}

void TsuiComboBox::FontChanged()
{
    TWinControl::FontChanged();
    UpdateLook();
}

void TsuiComboBox::ColorChanged()
{
    TWinControl::ColorChanged();
    UpdateLook();
}

// Builds the whole style sheet anew from the current colours, font colour and item height, so
// every setter of one of these has to call it. Qt's own arrow is hidden to make room for the
// painted one. The first arg call fills %1 to %4 together and leaves %5 for the second.
void TsuiComboBox::UpdateLook()
{
    if (!Combo())
        return;
    Combo()->setStyleSheet(
        QString("QComboBox { background: %1; color: %2; border: 1px solid %3; padding-left: 2px; }"
                "QComboBox::drop-down { background: %4; border-left: 1px solid %3; width: 14px; }"
                "QComboBox::down-arrow { image: none; width: 0; height: 0; }"
                "QComboBox QAbstractItemView { background: %1; color: %2; }"
                "QComboBox QAbstractItemView::item { min-height: %5px; }")
            .arg(CssColor(Color()), CssColor(Font->Color()), CssColor(FBorderColor),
                 CssColor(FButtonColor))
            .arg(FItemHeight));
}
