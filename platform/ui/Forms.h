#pragma once
// The application object and forms.
//
// Application->CreateForm(ref) makes a form (the first one made is the main form); the form's
// constructor calls InitializeForm(resource), which reads the stored description (component
// tree, values, handlers) and then runs OnCreate. Run shows the main form and runs the event
// loop until the main form is closed, then frees the forms.
//
// Keys: while a form's KeyPreview is on, every key press and release in the form reaches its
// OnKeyDown / OnKeyUp first, as a Windows virtual-key code (Alt combinations included); a
// handler that sets Key to 0 consumes the key. An auto-repeated key gives further key-downs
// without key-ups. No key and no request of the window manager closes a form: only Close().

#include <cstdint>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "ui/Controls.h"

enum TFormBorderStyle
{
    bsNone,
    bsSingle,
    bsSizeable,
    bsDialog,
    bsToolWindow,
    bsSizeToolWin
};
using TBorderStyle = TFormBorderStyle;

enum TFormStyle
{
    fsNormal,
    fsMDIChild,
    fsMDIForm,
    fsStayOnTop
};

enum TPosition
{
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};

enum TCloseAction
{
    caNone,
    caHide,
    caFree,
    caMinimize
};

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

class TForm : public TWinControl
{
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    TFormStyle FormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle Value);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition Value);
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value);
    bool KeyPreview = false;

    void SetVisible(bool Value) override;
    // Runs OnClose with caHide; caNone keeps the form, caMinimize minimises it, caHide hides
    // it and caFree frees it soon after. Closing the main form ends Application->Run.
    void Close();

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TCloseEvent OnClose;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    // The form's window has stopped being the active one (another window or program has the
    // focus): the releases of keys held until then go to that other window.
    TNotifyEvent OnDeactivate;
    // The window manager has taken the mouse to move the window (SendMessage with SC_MOVE):
    // the mouse release that ends the move never reaches the form's controls.
    TNotifyEvent OnSystemMove;

    // Runs the key handlers for a key of the form; returns whether the key was consumed.
    bool KeyDown(std::uint16_t& Key, TShiftState Shift);
    bool KeyUp(std::uint16_t& Key, TShiftState Shift);

protected:
    // Reads the stored description named ResName (see LoadResourceText) into this form, then
    // runs OnCreate (an exception from it goes to the application's handler).
    void InitializeForm(const std::string& ResName);
    // Reads a description given as text.
    void InitializeFormFromText(const std::string& Text);

    void PaintWidget(QPainter& Painter) override;

private:
    void UpdateFlags();
    void UpdateTitle();
    TFormBorderStyle FBorderStyle = bsSizeable;
    TFormStyle FFormStyle = fsNormal;
    TPosition FPosition = poDesigned;
    std::string FCaption;
    bool FPlaced = false;
};

using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;

class TApplication
{
public:
    TApplication();
    ~TApplication();

    // Makes the Qt application when there is none yet; describes the layer's classes.
    void Initialize();
    void Initialize(int& argc, char** argv);

    // Shown by window lists and taskbars for the main form, whose window carries it as its
    // title and its window class; the title of error boxes.
    std::string Title;
    // Makes Title the application's name, from which new windows take their class.
    void ApplyTitle();
    // The program file's full path.
    std::string ExeName() const;

    // Makes a form of class T owned by nobody; Reference is set before its constructor runs,
    // so that its creation handler may use it.
    template <typename T> void CreateForm(T*& Reference)
    {
        void* memory = ::operator new(sizeof(T));
        Reference = static_cast<T*>(memory);
        try {
            new (memory) T(nullptr);
        } catch (...) {
            Reference = nullptr;
            ::operator delete(memory);
            throw;
        }
        AddForm(Reference);
    }

    TForm* MainForm() const { return FMainForm; }
    // Shows the main form and runs the event loop until Terminate (closing the main form
    // terminates); then frees the forms made by CreateForm, the last made first, and the Qt
    // application if Initialize made it.
    void Run();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    void ProcessMessages();

    // OnException when set, else ShowException.
    void HandleException(const std::exception& E);
    void HandleException();
    // An error box titled Title with the message and a full stop after it (unless it ends in
    // one already).
    void ShowException(const std::exception& E);
    // The text ShowException shows.
    static std::string ExceptionText(const std::exception& E);
    int MessageBox(const std::string& Text, const std::string& Caption, unsigned Flags = MB_OK);

    TExceptionEvent OnException;

    // Internal: form bookkeeping.
    void AddForm(TForm* Form);
    void RemoveForm(TForm* Form);
    const std::vector<TForm*>& Forms() const { return FForms; }

private:
    std::vector<TForm*> FForms;
    TForm* FMainForm = nullptr;
    bool FTerminated = false;
    bool FOwnsQApplication = false;
};

extern TApplication* Application;

// Describes the layer's component classes for form descriptions; runs once.
void RegisterUiClasses();
