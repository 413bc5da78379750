/*
 * Emulates a small set of window, drawing and shell calls on top of Qt. A device context is a
 * plain record in which the path calls collect points; PathToRegion turns them into a QRegion
 * behind a handle, and SetWindowRgn makes that region a widget's mask. The order BeginPath,
 * MoveToEx and LineTo, EndPath must be kept, since PathToRegion accepts only an ended path. Key
 * and move requests go on to the forms layer, message boxes and opened files to Qt.
 */
#include "ui/WinUser.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPolygon>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <vector>

#include "rtl/SysUtils.h"
#include "ui/Forms.h"
#include "ui/Internal.h"

// Serves window and memory contexts alike; Memory decides which calls accept it. Selected is
// borrowed, so deleting a context frees no bitmap.
struct HDC__
{
    HWND Window = nullptr;
    bool Memory = false;
    HBITMAP Selected = nullptr;
    // Current position, tracked outside paths too. ClearPath leaves it alone, so a path may begin
    // with LineTo from here.
    QPoint Pos;
    bool InPath = false;
    bool PathEnded = false;
    bool FigureOpen = false;
    // The path's figures as one list of points; each figure starts at its entry of Starts.
    std::vector<QPoint> Points;
    std::vector<size_t> Starts;

    void ClearPath()
    {
        Points.clear();
        Starts.clear();
        InPath = PathEnded = FigureOpen = false;
    }
};

namespace {
// Reads the kind from the start of the object, so whatever is passed as HGDIOBJ must begin with a
// TGdiKind. Callers rule out null first.
TGdiKind KindOf(HGDIOBJ h)
{
    return *static_cast<const TGdiKind*>(h);
}

struct TBox
{
    int X0, Y0, X1, Y1;
};

// A figure that is an axis-aligned rectangle, as its area [X0, X1) x [Y0, Y1).
bool AsRectangle(const QPoint* p, size_t n, TBox& box)
{
    // A rectangle closed by a line back to its start has five points; dropping the repeat lets it
    // match one closed by CloseFigure.
    if (n == 5 && p[4] == p[0])
        n = 4;
    if (n != 4)
        return false;
    // Sides must alternate in direction. For (0,0) (10,0) (10,5) (0,5) side 0 is horizontal, so
    // side 2 must keep its y and sides 1 and 3 their x.
    const bool firstHorizontal = p[0].y() == p[1].y();
    for (size_t i = 0; i < 4; ++i) {
        const QPoint& a = p[i];
        const QPoint& b = p[(i + 1) % 4];
        const bool horizontal = (i % 2 == 0) == firstHorizontal;
        if (horizontal ? a.y() != b.y() : a.x() != b.x())
            return false;
    }
    // Three corners in a row already span both extents; the example gives X 0 to 10 and Y 0 to 5,
    // the upper ends exclusive.
    box.X0 = std::min({p[0].x(), p[1].x(), p[2].x()});
    box.X1 = std::max({p[0].x(), p[1].x(), p[2].x()});
    box.Y0 = std::min({p[0].y(), p[1].y(), p[2].y()});
    box.Y1 = std::max({p[0].y(), p[1].y(), p[2].y()});
    return true;
}

// The region of rectangles filled alternately, built in one go: the rectangles are marked on a
// grid of their bounding box, and each run of equal rows becomes one band of the region.
QRegion RegionOfBoxes(const std::vector<TBox>& boxes)
{
    if (boxes.empty())
        return {};
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (const TBox& b : boxes) {
        x0 = std::min(x0, b.X0);
        y0 = std::min(y0, b.Y0);
        x1 = std::max(x1, b.X1);
        y1 = std::max(y1, b.Y1);
    }
    const long long w = static_cast<long long>(x1) - x0, h = static_cast<long long>(y1) - y0;
    if (w <= 0 || h <= 0)
        return {};
    // The grid costs one byte per cell, so a very large bounding box is combined rectangle by
    // rectangle instead, with the same result but slower for many boxes.
    if (w * h > 64LL * 1024 * 1024) {
        QRegion r;
        for (const TBox& b : boxes)
            r ^= QRegion(b.X0, b.Y0, b.X1 - b.X0, b.Y1 - b.Y0);
        return r;
    }
    const size_t width = static_cast<size_t>(w);
    std::vector<uint8_t> grid(width * static_cast<size_t>(h), 0);
    // Flipping instead of setting gives the alternate fill: a cell under two boxes returns to 0,
    // so a box inside another cuts a hole.
    for (const TBox& b : boxes)
        for (int y = b.Y0; y < b.Y1; ++y) {
            uint8_t* row = grid.data() + static_cast<size_t>(y - y0) * width;
            for (int x = b.X0; x < b.X1; ++x)
                row[x - x0] ^= 1;
        }
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> band, spans;
    int bandTop = 0;
    // Emits the pending band's spans from bandTop down to bottom, exclusive. An empty band emits
    // nothing, which covers blank rows and the start.
    auto flush = [&](int bottom) {
        for (const auto& [a, b] : band)
            rects.emplace_back(x0 + a, y0 + bandTop, b - a, bottom - bandTop);
    };
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = grid.data() + static_cast<size_t>(y) * width;
        spans.clear();
        for (int x = 0; x < w;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < w && row[x])
                ++x;
            spans.emplace_back(start, x);
        }
        // A row that differs from the pending band ends it. For a 10x10 box with a hole in rows 3
        // to 5, bands are flushed at y = 3 and y = 6, and the last one after the loop.
        if (spans != band) {
            flush(y);
            band.swap(spans);
            bandTop = y;
        }
    }
    flush(static_cast<int>(h));
    QRegion region;
    // setRects requires non-overlapping rectangles sorted by top and then left, with equal top and
    // height within a band; the scan order above provides exactly that.
    if (!rects.empty())
        region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

QWidget* WidgetOf(HWND h)
{
    return h && h->Control ? h->Control->Widget() : nullptr;
}

// Carries a small number in a pointer-sized handle, as the Windows call does; the result is to be
// compared as a number and never dereferenced.
HINSTANCE ShellResult(int code)
{
    return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(code));
}
} // namespace

HDC GetWindowDC(HWND hWnd)
{
    if (!WidgetOf(hWnd))
        return nullptr;
    auto* dc = new HDC__;
    dc->Window = hWnd;
    return dc;
}

HDC GetDC(HWND hWnd)
{
    return GetWindowDC(hWnd);
}

// Frees only contexts from GetWindowDC or GetDC; a memory context is refused and goes to DeleteDC.
int ReleaseDC(HWND, HDC hDC)
{
    if (!hDC || hDC->Memory)
        return 0;
    delete hDC;
    return 1;
}

HDC CreateCompatibleDC(HDC)
{
    auto* dc = new HDC__;
    dc->Memory = true;
    return dc;
}

BOOL DeleteDC(HDC hDC)
{
    if (!hDC)
        return 0;
    delete hDC;
    return 1;
}

HGDIOBJ SelectObject(HDC hDC, HGDIOBJ h)
{
    // Null comes back both for a refused call and when no bitmap was selected before, so it does
    // not by itself mean failure.
    if (!hDC || !h || !hDC->Memory || KindOf(h) != TGdiKind::Bitmap)
        return nullptr;
    HBITMAP previous = hDC->Selected;
    hDC->Selected = static_cast<HBITMAP>(h);
    return previous;
}

BOOL DeleteObject(HGDIOBJ h)
{
    // The kind is checked before the cast because delete needs the object's real type to run its
    // destructor.
    if (!h || KindOf(h) != TGdiKind::Region)
        return 0;
    delete static_cast<HRGN>(h);
    return 1;
}

COLORREF GetPixel(HDC hDC, int x, int y)
{
    if (!hDC || !hDC->Selected || !hDC->Selected->Bitmap)
        return CLR_INVALID;
    const QImage& image = hDC->Selected->Bitmap->Image();
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return CLR_INVALID;
    // Reads the row as 32-bit pixels. QRgb keeps red in the high colour byte and COLORREF in the
    // lowest, so 0xFFFF8000 becomes 0x000080FF; alpha is dropped.
    const QRgb c = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
    return RGB(static_cast<BYTE>(qRed(c)), static_cast<BYTE>(qGreen(c)),
               static_cast<BYTE>(qBlue(c)));
}

BOOL BeginPath(HDC hDC)
{
    if (!hDC)
        return 0;
    hDC->ClearPath();
    hDC->InPath = true;
    return 1;
}

BOOL EndPath(HDC hDC)
{
    if (!hDC || !hDC->InPath)
        return 0;
    hDC->InPath = false;
    hDC->PathEnded = true;
    return 1;
}

BOOL AbortPath(HDC hDC)
{
    if (!hDC)
        return 0;
    hDC->ClearPath();
    return 1;
}

BOOL MoveToEx(HDC hDC, int x, int y, POINT* previous)
{
    if (!hDC)
        return 0;
    // Has to be stored before Pos is overwritten.
    if (previous)
        *previous = POINT{hDC->Pos.x(), hDC->Pos.y()};
    hDC->Pos = QPoint(x, y);
    if (hDC->InPath) {
        // A move always starts a new figure, even if the last was not closed. Two moves in a row
        // leave a one-point figure, which PathToRegion skips.
        hDC->Starts.push_back(hDC->Points.size());
        hDC->Points.push_back(hDC->Pos);
        hDC->FigureOpen = true;
    }
    return 1;
}

BOOL LineTo(HDC hDC, int x, int y)
{
    if (!hDC)
        return 0;
    if (hDC->InPath) {
        // After BeginPath or CloseFigure no figure is open, so the current position becomes the
        // first point of a new one.
        if (!hDC->FigureOpen) {
            hDC->Starts.push_back(hDC->Points.size());
            hDC->Points.push_back(hDC->Pos);
            hDC->FigureOpen = true;
        }
        hDC->Points.emplace_back(x, y);
    }
    hDC->Pos = QPoint(x, y);
    return 1;
}

BOOL CloseFigure(HDC hDC)
{
    if (!hDC || !hDC->InPath || !hDC->FigureOpen)
        return 0;
    // Adds no point: filling treats every figure as closed. It only makes the next LineTo start a
    // new figure.
    hDC->FigureOpen = false;
    return 1;
}

HRGN PathToRegion(HDC hDC)
{
    if (!hDC || !hDC->PathEnded)
        return nullptr;
    if (hDC->Starts.empty()) {
        hDC->ClearPath();
        return nullptr;
    }
    std::vector<TBox> boxes;
    boxes.reserve(hDC->Starts.size());
    QRegion polygons;
    for (size_t i = 0; i < hDC->Starts.size(); ++i) {
        const size_t begin = hDC->Starts[i];
        // A figure ends where the next starts. With Starts {0, 4} and 9 points, the figures are
        // points 0 to 3 and 4 to 8.
        const size_t end = i + 1 < hDC->Starts.size() ? hDC->Starts[i + 1] : hDC->Points.size();
        const QPoint* p = hDC->Points.data() + begin;
        TBox box;
        if (AsRectangle(p, end - begin, box)) {
            // Rectangles without area are dropped, so a path of nothing else yields an empty
            // region, not null.
            if (box.X1 > box.X0 && box.Y1 > box.Y0)
                boxes.push_back(box);
        } else if (end - begin >= 3)
            polygons ^= QRegion(QPolygon(QList<QPoint>(p, p + (end - begin))), Qt::OddEvenFill);
    }
    auto* region = new HRGN__;
    // Exclusive-or does not depend on order, so joining the two partial results equals filling all
    // figures alternately. The caller owns the new region.
    region->Region = RegionOfBoxes(boxes) ^ polygons;
    hDC->ClearPath();
    return region;
}

BOOL PtInRegion(HRGN hRgn, int x, int y)
{
    return hRgn && hRgn->Region.contains(QPoint(x, y)) ? 1 : 0;
}

int GetRgnBox(HRGN hRgn, RECT* box)
{
    if (!hRgn || !box)
        return RGN_ERROR;
    // QRect's right() and bottom() are the last pixels inside, while RECT's are one past: a width
    // of 10 from 0 has right() 9 and is reported as 10.
    const QRect r = hRgn->Region.boundingRect();
    *box = r.isEmpty() ? RECT{0, 0, 0, 0} : RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    if (hRgn->Region.isEmpty())
        return NULLREGION;
    return hRgn->Region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int SetWindowRgn(HWND hWnd, HRGN hRgn, BOOL redraw)
{
    QWidget* w = WidgetOf(hWnd);
    // Failing here leaves the region with the caller, who still has to free it.
    if (!w)
        return 0;
    if (hRgn) {
        // The widget keeps its own copy of the mask, so the handle is deleted at once and must not
        // be used or passed to DeleteObject afterwards.
        w->setMask(hRgn->Region);
        delete hRgn;
    } else
        w->clearMask();
    if (redraw)
        w->update();
    return 1;
}

void keybd_event(BYTE bVk, BYTE, DWORD dwFlags, ULONG_PTR)
{
    TForm* target = nullptr;
    // Falls back from the active window's form to the main form, then to the first live form; with
    // none of them the key is dropped.
    if (QWidget* active = QApplication::activeWindow())
        target = FormOfWidget(active);
    if (!target)
        target = Application->MainForm();
    if (!target && !LiveForms().empty())
        target = LiveForms().front();
    if (target)
        PostSyntheticKey(target, bVk, (dwFlags & KEYEVENTF_KEYUP) != 0);
}

BOOL ReleaseCapture()
{
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    return 1;
}

LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM)
{
    // The low four bits carry the hit-test code and are masked off: SC_MOVE + HTCAPTION is 0xF012,
    // which gives 0xF010.
    if (Msg != WM_SYSCOMMAND || (wParam & 0xFFF0) != SC_MOVE || !hWnd)
        return 0;
    if (auto* form = dynamic_cast<TForm*>(hWnd->Control))
        MoveWindowWithMouse(form);
    return 0;
}

int MessageBoxA(HWND hWnd, const char* lpText, const char* lpCaption, UINT uType)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The second hex digit selects the icon and the lowest the buttons: 0x24 is a question icon
    // with Yes and No. Other values fall back to no icon and a single OK.
    switch (uType & 0xF0) {
    case MB_ICONERROR:
        icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        icon = QMessageBox::Question;
        break;
    case MB_ICONWARNING:
        icon = QMessageBox::Warning;
        break;
    case MB_ICONINFORMATION:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (uType & 0x0F) {
    case MB_OKCANCEL:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case MB_YESNO:
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    default:
        break;
    }
    QMessageBox box(icon, QString::fromUtf8(lpCaption ? lpCaption : ""),
                    QString::fromUtf8(lpText ? lpText : ""), buttons, WidgetOf(hWnd));
    // Above the program's always-on-top window.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // exec() runs its own event loop, so timers and other events of the program are handled before
    // this call returns.
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDOK;
    }
}

HINSTANCE ShellExecuteA(HWND, const char* lpOperation, const char* lpFile, const char*, const char*,
                        int)
{
    if (lpOperation && *lpOperation && !SameText(lpOperation, "open"))
        return ShellResult(SE_ERR_NOASSOC);
    if (!lpFile || !*lpFile)
        return ShellResult(SE_ERR_FNF);
    const QString text = QString::fromUtf8(lpFile);
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == "http" || scheme == "https")) {
        if (url.host().isEmpty())
            return ShellResult(SE_ERR_ACCESSDENIED);
        // 42 merely has to lie above 32, the limit callers test for success.
        return ShellResult(QDesktopServices::openUrl(url) ? 42 : SE_ERR_NOASSOC);
    }
    QString path;
    if (scheme == "file")
        path = url.toLocalFile();
    else if (scheme.isEmpty())
        path = text;
    else
        return ShellResult(SE_ERR_ACCESSDENIED);
    // Only a file that ships with the program: one inside the program's folder.
    const QDir appDir(QCoreApplication::applicationDirPath());
    // A relative path is resolved against the program's folder, not the current directory; an
    // absolute one is taken as it is.
    const QFileInfo file(appDir, path);
    if (!file.isFile())
        return ShellResult(SE_ERR_FNF);
    // Resolves symbolic links and "..", so the real location is compared. The added "/" keeps a
    // sibling such as /opt/app-data from matching /opt/app.
    const QString canonical = file.canonicalFilePath();
    if (!canonical.startsWith(appDir.canonicalPath() + "/"))
        return ShellResult(SE_ERR_ACCESSDENIED);
    return ShellResult(QDesktopServices::openUrl(QUrl::fromLocalFile(canonical)) ? 42
                                                                                 : SE_ERR_NOASSOC);
}
