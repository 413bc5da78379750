// The move command: a form's window follows the mouse while a button is held.
//
// Under a window manager the manager moves the window and takes the mouse meanwhile, the
// button's release included, so Qt goes on believing the button held; the first mouse event
// that reaches the window again ends the move and hands Qt the releases it missed. Without a
// window manager the layer moves the window itself until the button comes up. Either way the
// form's controls see none of the move's mouse events after it has begun, the release
// included, and OnSystemMove runs once it has begun.
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include "ui/Forms.h"
#include "ui/Internal.h"

namespace {
enum class TMoveKind
{
    None,
    Own,
    System
};

bool IsMouseEvent(QEvent::Type t)
{
    return t == QEvent::MouseMove || t == QEvent::MouseButtonPress ||
           t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick;
}

// The buttons really held: the X server's word where there is one, else Qt's.
Qt::MouseButtons HeldButtons(QWidget* Window)
{
    Qt::MouseButtons held;
    if (X11HeldButtons(Window, held))
        return held;
    return QGuiApplication::mouseButtons();
}

class TWindowMove : public QObject
{
public:
    using QObject::QObject;

    static TWindowMove* Instance()
    {
        static QPointer<TWindowMove> instance;
        if (!instance && QCoreApplication::instance()) {
            instance = new TWindowMove(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(instance);
        }
        return instance;
    }

    void Start(TForm* Form)
    {
        QWidget* w = Form->Widget();
        if (!w || (FWindow == w && FKind == TMoveKind::Own))
            return;
        if (FWindow == w && !SystemMoveOver())
            return;
        const Qt::MouseButtons held = HeldButtons(w) & QGuiApplication::mouseButtons();
        if (held == Qt::NoButton)
            return;
        FWindow = w;
        if (StartSystemMove(Form)) {
            FKind = TMoveKind::System;
        } else {
            FKind = TMoveKind::Own;
            // From the mouse event being handled, which the move command is called from.
            FOffset = (FSeenMouse ? FLastMouse : QCursor::pos()) - w->pos();
        }
        CallEvent(Form->OnSystemMove, Form);
    }

protected:
    bool eventFilter(QObject* Obj, QEvent* E) override
    {
        if (IsMouseEvent(E->type()) && Obj->isWidgetType()) {
            FLastMouse = static_cast<QMouseEvent*>(E)->globalPosition().toPoint();
            FSeenMouse = true;
        }
        if (!FWindow) {
            FKind = TMoveKind::None;
            FSwallow = Qt::NoButton;
            return false;
        }
        const QEvent::Type type = E->type();
        const bool mouse = IsMouseEvent(type);
        if (!mouse && type != QEvent::Enter)
            return false;
        if (!Obj->isWidgetType() || static_cast<QWidget*>(Obj)->window() != FWindow)
            return false;
        if (FKind == TMoveKind::System)
            SystemMoveOver();
        if (!mouse)
            return false;
        auto* me = static_cast<QMouseEvent*>(E);
        if (type == QEvent::MouseButtonRelease && (FSwallow & me->button())) {
            FSwallow &= ~me->button();
            return true;
        }
        if (FKind != TMoveKind::Own)
            return false;
        if (me->buttons() == Qt::NoButton)
            FKind = TMoveKind::None;
        else if (type == QEvent::MouseMove)
            FWindow->move(me->globalPosition().toPoint() - FOffset);
        return true;
    }

private:
    // Whether a window manager's move has ended, as seen from an event of the window: the
    // manager had the mouse and took the releases, which Qt is handed now, while the controls
    // never see them. Events queued before the manager took the mouse find the button held.
    bool SystemMoveOver()
    {
        if (FKind != TMoveKind::System)
            return true;
        const Qt::MouseButtons believed = QGuiApplication::mouseButtons();
        const Qt::MouseButtons held = HeldButtons(FWindow);
        const Qt::MouseButtons stale = believed & ~held & ~FSwallow;
        if (stale != Qt::NoButton && X11SendButtonReleases(FWindow, stale))
            FSwallow |= stale;
        if (stale == Qt::NoButton && believed != Qt::NoButton)
            return false;
        FKind = TMoveKind::None;
        return true;
    }

    QPointer<QWidget> FWindow;
    TMoveKind FKind = TMoveKind::None;
    QPoint FOffset;
    QPoint FLastMouse;
    bool FSeenMouse = false;
    Qt::MouseButtons FSwallow;
};
} // namespace

void InstallMoveFilter()
{
    TWindowMove::Instance();
}

void MoveWindowWithMouse(TForm* Form)
{
    if (TWindowMove* move = TWindowMove::Instance(); move && Form)
        move->Start(Form);
}
