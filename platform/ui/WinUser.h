#pragma once
// Window, drawing and shell functions: device contexts over bitmaps, paths turned into window
// regions, synthesised key events, the system move command and opening web pages.
//
// A window handle belongs to a form (TWinControl::Handle()). GetPixel on a memory device
// context reads the selected bitmap directly. A path is a list of figures; PathToRegion builds
// the region of all figures at once (axis-aligned rectangles, the usual case, in one pass) and
// gives 0 when the path holds no figure. keybd_event posts the key to the active form, which
// receives it through its key handlers like a key of the keyboard.

#include <cstdint>

#include "win/WinTypes.h"
#include "winmm/mmsystem.h"

using COLORREF = DWORD;

struct HWND__;
using HWND = HWND__*;
struct HDC__;
using HDC = HDC__*;
using HGDIOBJ = void*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HRGN__;
using HRGN = HRGN__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

struct POINT
{
    LONG x;
    LONG y;
};

struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return static_cast<COLORREF>(r) | static_cast<COLORREF>(g) << 8 |
           static_cast<COLORREF>(b) << 16;
}

// ---- Device contexts and paths ----

HDC GetWindowDC(HWND hWnd);
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
HDC CreateCompatibleDC(HDC hDC);
BOOL DeleteDC(HDC hDC);
// Selects a bitmap into a memory device context; returns the one selected before (or 0).
HGDIOBJ SelectObject(HDC hDC, HGDIOBJ h);
// Frees a region; bitmaps belong to their TBitmap and are not freed here.
BOOL DeleteObject(HGDIOBJ h);
// CLR_INVALID outside the selected bitmap or without one.
COLORREF GetPixel(HDC hDC, int x, int y);

BOOL BeginPath(HDC hDC);
BOOL EndPath(HDC hDC);
BOOL AbortPath(HDC hDC);
BOOL MoveToEx(HDC hDC, int x, int y, POINT* previous);
BOOL LineTo(HDC hDC, int x, int y);
BOOL CloseFigure(HDC hDC);
// The region of the ended path (figures filled alternately, as the default fill mode does);
// 0 when no path was ended or it holds no figure. The path is consumed.
HRGN PathToRegion(HDC hDC);

constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_ERROR = 0;

BOOL PtInRegion(HRGN hRgn, int x, int y);
int GetRgnBox(HRGN hRgn, RECT* box);
// The window's shape becomes the region (0 for none); the window owns the region afterwards.
int SetWindowRgn(HWND hWnd, HRGN hRgn, BOOL redraw);

// ---- Input ----

constexpr DWORD KEYEVENTF_EXTENDEDKEY = 0x0001;
constexpr DWORD KEYEVENTF_KEYUP = 0x0002;

// Posts a key press (or release with KEYEVENTF_KEYUP) of the virtual key to the active form;
// it reaches the form's key handlers from the event loop, never from inside this call.
void keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, ULONG_PTR dwExtraInfo);
BOOL ReleaseCapture();

// ---- Messages ----

constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr int HTCAPTION = 2;

// Only WM_SYSCOMMAND with SC_MOVE (plus a hit-test code such as HTCAPTION) is understood: while
// a mouse button is really held (the X server's state, not the last one the program saw), the
// window follows the mouse until the button comes up: moved by the window manager, or by the
// layer where there is none. The form's OnSystemMove event runs once the move has begun; the
// move's mouse events, its release included, reach no control, and when it has ended no
// button counts as held. Everything else returns 0.
LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// ---- Message boxes ----

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONSTOP = MB_ICONERROR;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr UINT MB_ICONINFORMATION = 0x0040;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// A modal box; texts in UTF-8.
int MessageBoxA(HWND hWnd, const char* lpText, const char* lpCaption, UINT uType);

// ---- Shell ----

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_NOASSOC = 31;

// The verb "open" (or none) on an http or https address opens it in the desktop's browser; on
// an existing file inside the program's folder it opens the file. Anything else is refused
// with SE_ERR_ACCESSDENIED (an unknown verb with SE_ERR_NOASSOC, a missing file with
// SE_ERR_FNF). The result is above 32 on success, as the Windows call's.
HINSTANCE ShellExecuteA(HWND hWnd, const char* lpOperation, const char* lpFile,
                        const char* lpParameters, const char* lpDirectory, int nShowCmd);
