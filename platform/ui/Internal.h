#pragma once
// What the files of this layer share and nothing outside it uses.

#include <QColor>
#include <QImage>
#include <QRegion>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "ui/Controls.h"

class TForm;

struct HWND__
{
    TWinControl* Control = nullptr;
};

// Every GDI object starts with its kind, so that a HGDIOBJ can be told apart.
enum class TGdiKind : std::uint32_t
{
    Bitmap = 0x4D544942,
    Region = 0x4E475252
};

struct HBITMAP__
{
    TGdiKind Kind = TGdiKind::Bitmap;
    TBitmap* Bitmap = nullptr;
};

struct HRGN__
{
    TGdiKind Kind = TGdiKind::Region;
    QRegion Region;
};

// Where the event loop calls into the layer: handlers that run from here on are outermost, so
// that no exception of theirs passes into Qt, also inside a nested event loop.
class TEventLoopEntry
{
public:
    TEventLoopEntry() : FSaved(EventHandlerDepth()) { EventHandlerDepth() = 0; }
    ~TEventLoopEntry() { EventHandlerDepth() = FSaved; }
    TEventLoopEntry(const TEventLoopEntry&) = delete;
    TEventLoopEntry& operator=(const TEventLoopEntry&) = delete;

private:
    int FSaved;
};

QColor ToQColor(TColor Color);
TShiftState ShiftFromQt(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons);

// The widget of every control without a widget class of its own: hands its events over to the
// control and forgets it when either goes first.
class TControlWidget : public QWidget
{
public:
    explicit TControlWidget(TControl* Control);
    ~TControlWidget() override;

    TControl* Control = nullptr;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
};

// The event handling that every control widget shares (the combo box's widget is a QComboBox).
bool ControlWidgetEvent(TControl* Control, QWidget* Widget, QEvent* e);
void ControlWidgetGone(TControl* Control, QWidget* Widget);

// The forms alive, for key routing and keybd_event.
const std::vector<TForm*>& LiveForms();
TForm* FormOfWidget(const QWidget* Widget);
void InstallKeyFilter();
// Posts a key of keybd_event to the form.
void PostSyntheticKey(TForm* Form, std::uint16_t Key, bool Up);
// Starts the window manager's move of the form's window; true when it began.
bool StartSystemMove(TForm* Form);
// Follows the application's mouse events for the move command, which starts from the event
// being handled.
void InstallMoveFilter();
// The move command: moves the form's window with the mouse while a button is really held.
void MoveWindowWithMouse(TForm* Form);

// On Qt's own X connection (false off X11): the buttons the X server has down over the window;
// sending the window the releases of buttons whose release a grab kept from it (Qt takes them
// like real ones); detectable auto-repeat, so that a held key repeats with presses alone.
bool X11HeldButtons(QWidget* Window, Qt::MouseButtons& Buttons);
bool X11SendButtonReleases(QWidget* Window, Qt::MouseButtons Buttons);
bool X11DetectableAutoRepeat();
