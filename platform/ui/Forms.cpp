/*
 * Runs the top-level windows and the application loop on top of Qt. CreateForm builds a form and
 * AddForm records it, the first one as main form; Run shows that form, stays in Qt's loop until
 * Terminate, then deletes the recorded forms and the Qt application it owns. Real keys come in
 * through an application-wide event filter and synthetic ones as posted events, and both end in
 * TForm::KeyDown and KeyUp. Exceptions that escape handlers called by the loop arrive in
 * HandleException and end in OnException or an error box.
 */
#include "ui/Forms.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "ui/Internal.h"
#include "ui/KeyMap.h"

namespace {
// Holds each constructed TForm until its destructor runs, whereas TApplication::FForms holds just
// those passed to AddForm.
std::vector<TForm*> Forms;

const QEvent::Type SyntheticKeyType = static_cast<QEvent::Type>(QEvent::registerEventType());

class TSyntheticKeyEvent : public QEvent
{
public:
    TSyntheticKeyEvent(std::uint16_t Key, bool Up) : QEvent(SyntheticKeyType), Key(Key), Up(Up) {}
    std::uint16_t Key;
    bool Up;
};

class TFormWidget : public TControlWidget
{
public:
    explicit TFormWidget(TForm* Form) : TControlWidget(Form) { setWindowFlags(Qt::Window); }

protected:
    bool event(QEvent* e) override
    {
        // The key filter looks at KeyPress and KeyRelease alone, so this type passes it and the
        // key reaches the form handlers whatever KeyPreview says. The event carries no modifiers,
        // so they are read from the keyboard and mouse at delivery.
        if (e->type() == SyntheticKeyType) {
            TEventLoopEntry entry;
            if (auto* form = static_cast<TForm*>(Control)) {
                auto* k = static_cast<TSyntheticKeyEvent*>(e);
                std::uint16_t key = k->Key;
                const TShiftState shift = ShiftFromQt(QGuiApplication::queryKeyboardModifiers(),
                                                      QGuiApplication::mouseButtons());
                if (k->Up)
                    form->KeyUp(key, shift);
                else
                    form->KeyDown(key, shift);
            }
            return true;
        }
        // The event still goes on to the base class after OnDeactivate.
        if (e->type() == QEvent::WindowDeactivate)
            if (auto* form = static_cast<TForm*>(Control)) {
                TEventLoopEntry entry;
                CallEvent(form->OnDeactivate, form);
            }
        return TControlWidget::event(e);
    }

    // No key and no request of the window manager closes a form; the program closes it with
    // Close(), which hides it.
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

// Sees every key of the application before its receiver, so that a form with KeyPreview gets
// the keys of all its controls first.
class TKeyFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        const QEvent::Type type = e->type();
        // sendEvent below brings the same event object back through this filter. Comparing its
        // address lets it pass, so the form handlers do not run twice for one key.
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || e == FDelivering)
            return false;
        TForm* form = nullptr;
        bool direct = false;
        if (obj->isWidgetType()) {
            auto* w = static_cast<QWidget*>(obj);
            // A drop-down list is a window of its own that belongs to the form of its control.
            QWidget* window = w->window();
            // Climbs through nested popups until it meets a window that is not a popup or has no
            // parent.
            while (window->windowType() == Qt::Popup && window->parentWidget())
                window = window->parentWidget()->window();
            form = FormOfWidget(window);
            // Without key preview the form has only the keys of its own, not those that a
            // focused control leaves and Qt hands on to the parents.
            const QWidget* focus = QApplication::focusWidget();
            direct = form && form->Widget() == w && (!focus || focus == w || focus->window() != w);
        } else if (auto* window = qobject_cast<QWindow*>(obj)) {
            // Qt gives a key to the native window before any widget. With KeyPreview on, the form
            // takes it at this stage; with it off, the key is left for the widget stage, where
            // direct decides.
            for (TForm* f : Forms)
                if (f->Widget() && f->Widget()->windowHandle() == window)
                    form = f;
            if (form && !form->KeyPreview)
                return false;
        }
        if (!form)
            return false;
        TEventLoopEntry entry;
        auto* ke = static_cast<QKeyEvent*>(e);
        // Windows repeats a held key with key-downs alone.
        if (type == QEvent::KeyRelease && ke->isAutoRepeat())
            return true;
        if (!form->KeyPreview && !direct)
            return false;
        std::uint16_t key = VirtualKeyFromQt(ke->key(), (ke->modifiers() & Qt::KeypadModifier) != 0,
                                             ke->nativeScanCode());
        // Zero also means "consumed" to KeyDown and KeyUp, so a key without a virtual-key code
        // must not reach them: it would be swallowed. Qt handles it as usual.
        if (key == 0)
            return false;
        const TShiftState shift = ShiftFromQt(ke->modifiers(), QGuiApplication::mouseButtons());
        const bool consumed =
            type == QEvent::KeyPress ? form->KeyDown(key, shift) : form->KeyUp(key, shift);
        if (consumed)
            return true;
        // The key goes on to its receiver, past the handlers, which have had it.
        QEvent* outer = FDelivering;
        // A receiver may run a nested event loop in which further keys are delivered, so the outer
        // event is remembered and put back afterwards.
        FDelivering = e;
        QCoreApplication::sendEvent(obj, e);
        FDelivering = outer;
        return true;
    }

private:
    QEvent* FDelivering = nullptr;
};
} // namespace

const std::vector<TForm*>& LiveForms()
{
    return Forms;
}

TForm* FormOfWidget(const QWidget* Widget)
{
    // Gives null for a null widget and for one that is not a form's own window widget, such as a
    // button inside a form.
    if (auto* w = dynamic_cast<const TFormWidget*>(Widget))
        return static_cast<TForm*>(w->Control);
    return nullptr;
}

void InstallKeyFilter()
{
    // The filter is a child of the Qt application and dies with it. QPointer then turns null, so a
    // later application gets a new filter, while repeated calls under one application install just
    // one.
    static QPointer<TKeyFilter> filter;
    if (!filter && QCoreApplication::instance()) {
        filter = new TKeyFilter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
}

void PostSyntheticKey(TForm* Form, std::uint16_t Key, bool Up)
{
    // Qt owns the posted event and delivers it from the event loop, after this call has returned.
    // If the widget is destroyed first, Qt discards the event.
    if (Form && Form->Widget())
        QCoreApplication::postEvent(Form->Widget(), new TSyntheticKeyEvent(Key, Up));
}

bool StartSystemMove(TForm* Form)
{
    QWidget* w = Form ? Form->Widget() : nullptr;
    // The handle is null until the native window exists, and the result is then false.
    QWindow* window = w ? w->windowHandle() : nullptr;
    return window && window->startSystemMove();
}

// ---- TForm ----

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner, new TFormWidget(this))
{
    RegisterUiClasses();
    InstallKeyFilter();
    InstallMoveFilter();
    // A form starts hidden, though FVisible begins as true. The qualified call skips the title,
    // placement and event work of TForm::SetVisible.
    TControl::SetVisible(false);
    Forms.push_back(this);
}

TForm::~TForm()
{
    // OnDestroy runs while the form is still in both lists, so its handler can still find it
    // there. RemoveForm has to follow, because the loop in Run ends only when each deleted form
    // has left FForms.
    CallEvent(OnDestroy, this);
    Forms.erase(std::remove(Forms.begin(), Forms.end(), this), Forms.end());
    Application->RemoveForm(this);
    Destroying();
}

void TForm::InitializeForm(const std::string& ResName)
{
    InitializeFormFromText(LoadResourceText(ResName));
}

void TForm::InitializeFormFromText(const std::string& Text)
{
    ReadComponentRes(Text, this);
    CallEvent(OnCreate, this);
}

void TForm::UpdateFlags()
{
    QWidget* w = Widget();
    if (!w)
        return;
    // setWindowFlags hides a visible window, so the state is read beforehand and the window shown
    // again. This goes straight to the widget and therefore raises neither OnShow nor OnHide.
    const bool shown = w->isVisible();
    Qt::WindowFlags flags = Qt::Window;
    if (FBorderStyle == bsNone)
        flags |= Qt::FramelessWindowHint;
    if (FFormStyle == fsStayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    w->setWindowFlags(flags);
    if (shown)
        w->show();
}

void TForm::SetBorderStyle(TFormBorderStyle Value)
{
    FBorderStyle = Value;
    UpdateFlags();
}

void TForm::SetFormStyle(TFormStyle Value)
{
    FFormStyle = Value;
    UpdateFlags();
}

void TForm::SetPosition(TPosition Value)
{
    // Takes effect at the first showing only; SetVisible does not place the form again later.
    FPosition = Value;
}

void TForm::SetCaption(const std::string& Value)
{
    FCaption = Value;
    UpdateTitle();
}

// Window lists and taskbars name the program by the main form's window: it carries the
// application's title (and the title as its window class), other forms their captions.
void TForm::UpdateTitle()
{
    QWidget* w = Widget();
    if (!w)
        return;
    const bool main = Application->MainForm() == this && !Application->Title.empty();
    if (main)
        Application->ApplyTitle();
    w->setWindowTitle(QString::fromStdString(main ? Application->Title : FCaption));
}

void TForm::SetVisible(bool Value)
{
    QWidget* w = Widget();
    // Read before the base class runs, because OnShow and OnHide below depend on the state before
    // this call.
    const bool was = w && w->isVisible();
    TControl::SetVisible(Value);
    if (!w)
        return;
    // While a form made by CreateForm is being constructed it is not yet the main form, so a
    // caption set then goes into the window title. This call replaces it with the application's
    // title once the form is shown.
    if (Value)
        UpdateTitle();
    if (Value && !FPlaced) {
        FPlaced = true;
        if (FPosition == poScreenCenter || FPosition == poDesktopCenter ||
            FPosition == poMainFormCenter || FPosition == poOwnerFormCenter)
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                // All four centring values use the primary screen without its panels. With a free
                // area of 1920x1040 at (0,0), the centre is (959,519), and a form of 800x600 goes
                // to (559,219).
                const QRect area = screen->availableGeometry();
                w->move(area.center() - QPoint(Width() / 2, Height() / 2));
            }
    }
    w->setVisible(Value);
    if (Value && !was)
        RaiseEvent(OnShow, this);
    else if (!Value && was)
        RaiseEvent(OnHide, this);
}

void TForm::Close()
{
    TCloseAction action = caHide;
    // Inside another handler an exception from OnClose passes to that handler's caller and skips
    // the rest of Close, so the form stays open here too.
    if (OnClose && EventHandlerDepth() > 0)
        OnClose(this, action);
    else if (OnClose) {
        // A failed close handler keeps the form open.
        ++EventHandlerDepth();
        try {
            OnClose(this, action);
        } catch (...) {
            --EventHandlerDepth();
            HandleEventException();
            return;
        }
        --EventHandlerDepth();
    }
    if (action == caNone)
        return;
    // For the main form any action except caNone hides it and ends the program; caMinimize and
    // caFree have no effect of their own here.
    if (Application->MainForm() == this) {
        SetVisible(false);
        Application->Terminate();
        return;
    }
    switch (action) {
    case caMinimize:
        if (Widget())
            Widget()->showMinimized();
        break;
    case caFree:
        SetVisible(false);
        // Close may have been called from one of this form's own handlers, so deletion waits until
        // control is back in the event loop. The widget is the timer's context: if it is destroyed
        // first, the call is dropped.
        if (Widget())
            QTimer::singleShot(0, Widget(), [this] { delete this; });
        break;
    default:
        SetVisible(false);
        break;
    }
}

bool TForm::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
    // Key is passed by reference through CallEvent, so a zero written by the handler is visible in
    // the test below.
    CallEvent(OnKeyDown, this, Key, Shift);
    return Key == 0;
}

bool TForm::KeyUp(std::uint16_t& Key, TShiftState Shift)
{
    CallEvent(OnKeyUp, this, Key, Shift);
    return Key == 0;
}

void TForm::PaintWidget(QPainter& Painter)
{
    Painter.fillRect(0, 0, Width(), Height(), ToQColor(Color()));
}

// ---- TApplication ----

namespace {
TApplication TheApplication;
// QApplication keeps a reference to argc and the argv pointers for its whole life, so they live
// here and not in the caller's frame.
int QtArgc = 0;
std::vector<std::string> QtArgStrings;
std::vector<char*> QtArgv;
QApplication* OwnQApplication = nullptr;
} // namespace

TApplication* Application = &TheApplication;

TApplication::TApplication() = default;

// Runs among the program's static destructors, after Qt has freed statics of its own: freeing
// widgets or a Qt application from here crashes. Run frees both while the program still runs;
// what a program leaves without Run goes with the process.
TApplication::~TApplication() = default;

void TApplication::Initialize()
{
    static char name[] = "program";
    char* argv[] = {name, nullptr};
    int argc = 1;
    Initialize(argc, argv);
}

void TApplication::Initialize(int& argc, char** argv)
{
    // An application that already exists is used as it is and not owned, so Run will not delete
    // it.
    if (!QCoreApplication::instance()) {
        QtArgStrings.clear();
        QtArgv.clear();
        for (int i = 0; i < argc; ++i)
            QtArgStrings.emplace_back(argv[i]);
        // Pointers are taken only after all strings are stored: growing the vector can move the
        // strings and leave earlier pointers dangling.
        for (std::string& s : QtArgStrings)
            QtArgv.push_back(s.data());
        QtArgv.push_back(nullptr);
        QtArgc = argc;
        OwnQApplication = new QApplication(QtArgc, QtArgv.data());
        FOwnsQApplication = true;
    }
    // Hiding the last window must not end the loop; Terminate does that.
    QApplication::setQuitOnLastWindowClosed(false);
    RegisterUiClasses();
    InstallKeyFilter();
    InstallMoveFilter();
    // X repeats a held key as release and press with one time stamp, which Qt tells from a real
    // release only when the press has already arrived; asked for it, X repeats with presses.
    X11DetectableAutoRepeat();
}

std::string TApplication::ExeName() const
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath().toStdString();
    char path[4096];
    // readlink writes no terminating zero, so the string is built from the returned length. On
    // failure the result is empty.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

void TApplication::AddForm(TForm* Form)
{
    FForms.push_back(Form);
    if (!FMainForm)
        FMainForm = Form;
}

void TApplication::RemoveForm(TForm* Form)
{
    FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
    if (FMainForm == Form)
        FMainForm = nullptr;
}

void TApplication::Run()
{
    if (!QCoreApplication::instance())
        Initialize();
    if (FMainForm && !FTerminated) {
        FMainForm->Show();
        // An OnShow handler may already have called Terminate. exit has no effect on a loop that
        // has not started, so exec would then run on.
        if (!FTerminated)
            QApplication::exec();
    }
    // Widgets must be gone before the Qt application is deleted. Each destructor removes its form
    // through RemoveForm, which shortens the list.
    while (!FForms.empty())
        delete FForms.back();
    if (FOwnsQApplication) {
        FOwnsQApplication = false;
        delete OwnQApplication;
        OwnQApplication = nullptr;
    }
}

void TApplication::Terminate()
{
    FTerminated = true;
    QCoreApplication::exit(0);
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void TApplication::HandleException(const std::exception& E)
{
    if (!OnException) {
        ShowException(E);
        return;
    }
    // An exception from OnException itself goes to stderr and no further, so it cannot start
    // another round of handling.
    try {
        OnException(nullptr, E);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Exception in the exception handler: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Exception in the exception handler\n");
    }
}

void TApplication::HandleException()
{
    HandleException(Exception("Unknown exception"));
}

std::string TApplication::ExceptionText(const std::exception& E)
{
    std::string text = E.what();
    // "Disk full" becomes "Disk full.", while "Disk full." and an empty text stay unchanged.
    if (!text.empty() && text.back() != '.')
        text += '.';
    return text;
}

void TApplication::ShowException(const std::exception& E)
{
    std::string title = Title;
    // Without a Title the program's file name serves, less its last extension: /opt/player.bin
    // gives "player".
    if (title.empty())
        title = QFileInfo(QString::fromStdString(ExeName())).completeBaseName().toStdString();
    MessageBox(ExceptionText(E), title, MB_OK | MB_ICONSTOP);
}

void TApplication::ApplyTitle()
{
    // X takes a window's class from the application name when the window is first shown.
    const QString name = QString::fromStdString(Title);
    if (!Title.empty() && QCoreApplication::instance() &&
        QCoreApplication::applicationName() != name)
        QCoreApplication::setApplicationName(name);
}

int TApplication::MessageBox(const std::string& Text, const std::string& Caption, unsigned Flags)
{
    ApplyTitle();
    // The box is owned by the main form only while that form is visible; before it is shown or
    // after it is hidden, the box has no owner.
    HWND owner = FMainForm && FMainForm->Widget() && FMainForm->Widget()->isVisible()
                     ? FMainForm->Handle()
                     : nullptr;
    return MessageBoxA(owner, Text.c_str(), Caption.c_str(), Flags);
}
