/*
 * Drawing objects in the Windows style on top of Qt. A TCanvas paints with its own font, pen and
 * brush onto a QImage that someone else owns, and reports the change through a callback. TBitmap
 * owns such an image and points its canvas at it, so drawing and replacing the image both end in
 * OnChange. TPicture wraps a bitmap made on demand and passes its changes on. Image loading by
 * name goes through FindResourceFile, which searches a shared folder list guarded by a mutex, so
 * folders have to be added before the first lookup that needs them.
 */
#include "ui/Graphics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "rtl/Streams.h"
#include "ui/Internal.h"

namespace {
struct TNamedColor
{
    const char* Name;
    TColor Color;
};

// System colours are listed in their 0x80000000 | index form, so a colour found here still has to
// go through ColorToRGB before its bytes mean red, green and blue.
constexpr TNamedColor ColorNames[] = {
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clScrollBar", clScrollBar},
    {"clBackground", clBackground},
    {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame},
    {"clWindowText", clWindowText},
    {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText},
    {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText},
    {"clBtnText", clBtnText},
    {"clBtnHighlight", clBtnHighlight},
    {"clNone", clNone},
    {"clDefault", clDefault},
};

void InstallFontSubstitutions()
{
    // The typefaces that descriptions name, by the Debian fonts that stand in for them.
    QFont::insertSubstitution(QString::fromUtf8("宋体"), "AR PL UMing CN");
    QFont::insertSubstitution("SimSun", "AR PL UMing CN");
    QFont::insertSubstitution("Tahoma", "DejaVu Sans");
    QFont::insertSubstitution("MS Sans Serif", "DejaVu Sans");
}

// QRgb keeps red in the high colour byte, TColor in the low one. 0xFF0078D7 has red 0x00, green
// 0x78 and blue 0xD7, which gives 0xD77800; alpha is dropped.
TColor FromQRgb(QRgb c)
{
    return static_cast<TColor>(qRed(c) | qGreen(c) << 8 | qBlue(c) << 16);
}

// Guards ResourceFolders; hold it for every read or write of the list.
std::mutex ResourceMutex;
std::vector<std::string> ResourceFolders;
} // namespace

TColor ColorToRGB(TColor Color)
{
    // Bit 31 marks a system colour and makes the signed value negative; the low byte is the index.
    // clBtnFace is 0x8000000F, so index 15 gives 0xF0F0F0. An index without a case falls to the
    // default grey.
    if (Color < 0) {
        switch (Color & 0xFF) {
        case 0:
            return 0xC8C8C8;
        case 1:
            return 0x000000;
        case 5:
            return 0xFFFFFF;
        case 6:
            return 0x646464;
        case 8:
            return 0x000000;
        case 13:
            return 0xD77800;
        case 14:
            return 0xFFFFFF;
        case 15:
            return 0xF0F0F0;
        case 16:
            return 0xA0A0A0;
        case 17:
            return 0x6D6D6D;
        case 18:
            return 0x000000;
        case 20:
            return 0xFFFFFF;
        default:
            return 0xC0C0C0;
        }
    }
    // Only the three colour bytes stay. clNone and clDefault are positive, so they end up here as
    // 0xFFFFFF and 0x000000; callers that treat them specially must test for them first.
    return Color & 0xFFFFFF;
}

TColor IdentToColor(const std::string& Ident)
{
    for (const TNamedColor& c : ColorNames)
        if (SameText(Ident, c.Name))
            return c.Color;
    throw EReadError(SInvalidPropertyValue);
}

// ---- TFont ----

TFont::TFont() = default;

// The setters call this only after a value really differs, so a handler that sets the same value
// again does not start a loop.
void TFont::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TFont::SetName(const std::string& Value)
{
    if (FName != Value) {
        FName = Value;
        Changed();
    }
}

void TFont::SetHeight(int Value)
{
    if (FHeight != Value) {
        FHeight = Value;
        Changed();
    }
}

int TFont::Size() const
{
    // Inverse of SetSize, rounded to whole points: height -11 gives 8.25, so 8. A positive height
    // comes out as a negative size.
    return static_cast<int>(std::lround(-FHeight * 72.0 / 96.0));
}

void TFont::SetSize(int Value)
{
    // The minus sign stores a character height: 8 points are 10.67 pixels, rounded to 11 and kept
    // as -11. Notification is left to SetHeight.
    SetHeight(-static_cast<int>(std::lround(Value * 96.0 / 72.0)));
}

void TFont::SetColor(TColor Value)
{
    if (FColor != Value) {
        FColor = Value;
        Changed();
    }
}

void TFont::SetStyle(TFontStyles Value)
{
    if (FStyle != Value) {
        FStyle = Value;
        Changed();
    }
}

void TFont::SetCharset(TFontCharset Value)
{
    if (FCharset != Value) {
        FCharset = Value;
        Changed();
    }
}

void TFont::Assign(TPersistent* Source)
{
    auto* f = dynamic_cast<TFont*>(Source);
    if (!f) {
        TPersistent::Assign(Source);
        return;
    }
    // Equal fonts return without a notification. Otherwise the fields are copied directly instead
    // of through the setters, so that OnChange runs once, with all values in place. OnChange
    // itself is not copied.
    if (FName == f->FName && FHeight == f->FHeight && FColor == f->FColor && FStyle == f->FStyle &&
        FCharset == f->FCharset)
        return;
    FName = f->FName;
    FHeight = f->FHeight;
    FColor = f->FColor;
    FStyle = f->FStyle;
    FCharset = f->FCharset;
    Changed();
}

QFont TFont::ToQFont() const
{
    // Qt's substitution table is shared by the whole process, so it is filled once, before the
    // first font is built, even when several threads get here together.
    static std::once_flag once;
    std::call_once(once, InstallFontSubstitutions);
    QFont f(QString::fromStdString(FName));
    // Qt wants a pixel size above 0, so height 0 becomes 1. The sign is dropped: -11 and 11 give
    // the same font. Colour is not part of a QFont; TextOut applies it.
    f.setPixelSize(std::max(1, std::abs(FHeight)));
    f.setBold(FStyle & fsBold);
    f.setItalic(FStyle & fsItalic);
    f.setUnderline(FStyle & fsUnderline);
    f.setStrikeOut(FStyle & fsStrikeOut);
    return f;
}

void TPen::Assign(TPersistent* Source)
{
    if (auto* p = dynamic_cast<TPen*>(Source)) {
        Color = p->Color;
        Width = p->Width;
        return;
    }
    TPersistent::Assign(Source);
}

void TBrush::Assign(TPersistent* Source)
{
    if (auto* b = dynamic_cast<TBrush*>(Source)) {
        Color = b->Color;
        Style = b->Style;
        return;
    }
    TPersistent::Assign(Source);
}

// ---- TCanvas ----

TCanvas::TCanvas() : Font(new TFont), Pen(new TPen), Brush(new TBrush) {}

TCanvas::~TCanvas()
{
    delete Font;
    delete Pen;
    delete Brush;
}

// The canvas does not own Image. It must outlive its use here or be replaced by another call.
void TCanvas::SetTarget(QImage* Image, std::function<void()> Changed)
{
    FImage = Image;
    FChanged = std::move(Changed);
}

// Common frame of the painter-based drawings: without a usable image neither Draw nor the callback
// runs.
template <typename F> void TCanvas::Paint(F&& Draw)
{
    if (!FImage || FImage->isNull())
        return;
    {
        // The inner block ends the painter before FChanged runs, so that the callback sees the
        // finished image and may open a painter of its own on it.
        QPainter p(FImage);
        Draw(p);
    }
    if (FChanged)
        FChanged();
}

TColor TCanvas::Pixels(int X, int Y) const
{
    // A null image has width and height 0, so the bounds test covers it too.
    if (!FImage || X < 0 || Y < 0 || X >= FImage->width() || Y >= FImage->height())
        return static_cast<TColor>(CLR_INVALID);
    return FromQRgb(FImage->pixel(X, Y));
}

void TCanvas::SetPixels(int X, int Y, TColor Color)
{
    if (!FImage || X < 0 || Y < 0 || X >= FImage->width() || Y >= FImage->height())
        return;
    FImage->setPixel(X, Y, ToQColor(Color).rgb());
    if (FChanged)
        FChanged();
}

void TCanvas::MoveTo(int X, int Y)
{
    PenPos = {X, Y};
}

void TCanvas::LineTo(int X, int Y)
{
    // The start is saved and the pen moved before the target is checked, so the position advances
    // even when nothing can be drawn.
    const TPoint from = PenPos;
    PenPos = {X, Y};
    if (!FImage || FImage->isNull())
        return;
    if (Pen->Width > 1) {
        Paint([&](QPainter& p) {
            p.setPen(QPen(ToQColor(Pen->Color), Pen->Width));
            p.drawLine(from.X, from.Y, X, Y);
        });
        return;
    }
    // One-pixel lines leave out their end point, as the Windows ones do.
    const QRgb colour = ToQColor(Pen->Color).rgb();
    // Integer line stepping (Bresenham): err tells whether the next step goes along x, y or both.
    // From (0,0) to (3,1), dx is 3, dy -1 and err starts at 2; the pixels set are (0,0), (1,0) and
    // (2,1), and the loop stops on (3,1) without drawing it. A line to its own start sets no
    // pixel.
    int x = from.X, y = from.Y;
    const int dx = std::abs(X - x), dy = -std::abs(Y - y);
    const int sx = x < X ? 1 : -1, sy = y < Y ? 1 : -1;
    int err = dx + dy;
    while (x != X || y != Y) {
        // Points outside the image are stepped over, not drawn, so a line may start or end outside
        // and still cross it correctly.
        if (x >= 0 && y >= 0 && x < FImage->width() && y < FImage->height())
            FImage->setPixel(x, y, colour);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    if (FChanged)
        FChanged();
}

void TCanvas::FillRect(const TRect& R)
{
    // A clear brush returns before Paint, so the change callback does not run either.
    if (Brush->Style == bsClear)
        return;
    Paint([&](QPainter& p) {
        p.fillRect(QRect(R.Left, R.Top, R.Width(), R.Height()), ToQColor(Brush->Color));
    });
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2)
{
    Paint([&](QPainter& p) {
        const QRect r(X1, Y1, X2 - X1, Y2 - Y1);
        if (Brush->Style != bsClear)
            p.fillRect(r, ToQColor(Brush->Color));
        p.setPen(QPen(ToQColor(Pen->Color), Pen->Width));
        // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and
        // height. Taking one off keeps the border inside: for 0,0,10,10 it lies on pixels 0 and 9.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    });
}

void TCanvas::TextOut(int X, int Y, const std::string& Text)
{
    Paint([&](QPainter& p) {
        const QFont f = Font->ToQFont();
        const QFontMetrics m(f);
        const QString t = QString::fromStdString(Text);
        if (Brush->Style != bsClear)
            p.fillRect(QRect(X, Y, m.horizontalAdvance(t), m.height()), ToQColor(Brush->Color));
        p.setFont(f);
        p.setPen(ToQColor(Font->Color()));
        // drawText places the baseline, while Y is the top of the cell, hence the ascent.
        p.drawText(X, Y + m.ascent(), t);
    });
    // The pen moves to the right end of the text, measured with the same font as the filled cell.
    // This happens without a target too, and after the change callback.
    PenPos = {X + TextWidth(Text), Y};
}

int TCanvas::TextWidth(const std::string& Text) const
{
    return QFontMetrics(Font->ToQFont()).horizontalAdvance(QString::fromStdString(Text));
}

int TCanvas::TextHeight(const std::string&) const
{
    return QFontMetrics(Font->ToQFont()).height();
}

// ---- TBitmap ----

TBitmap::TBitmap()
    : Canvas(new TCanvas), FImage(std::make_unique<QImage>()),
      FHandle(std::make_unique<HBITMAP__>())
{
    FHandle->Bitmap = this;
    // The canvas keeps this QImage pointer for good, so new pixels must be assigned into *FImage;
    // replacing the FImage object would leave the canvas with a dead pointer.
    Canvas->SetTarget(FImage.get(), [this] { Changed(); });
}

TBitmap::~TBitmap()
{
    delete Canvas;
}

void TBitmap::Changed()
{
    if (OnChange)
        OnChange(this);
}

int TBitmap::Width() const
{
    return FImage->width();
}
int TBitmap::Height() const
{
    return FImage->height();
}
bool TBitmap::Empty() const
{
    return FImage->isNull();
}

// Keeps the old pixels at the top left, cropped when shrinking, and fills new area with white. A
// width or height of 0 or less makes the bitmap empty. The same size returns without a
// notification.
void TBitmap::SetSize(int AWidth, int AHeight)
{
    if (AWidth == Width() && AHeight == Height())
        return;
    QImage image;
    if (AWidth > 0 && AHeight > 0) {
        image = QImage(AWidth, AHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.drawImage(0, 0, *FImage);
    }
    *FImage = image;
    Changed();
}

void TBitmap::SetWidth(int Value)
{
    SetSize(Value, Height());
}
void TBitmap::SetHeight(int Value)
{
    SetSize(Width(), Value);
}

// Images enter in 32-bit RGB whatever their source format, the same format SetSize creates.
// Changed runs even when the pixels are equal.
void TBitmap::SetImage(const QImage& Image)
{
    *FImage = Image.isNull() ? QImage() : Image.convertToFormat(QImage::Format_RGB32);
    Changed();
}

const QImage& TBitmap::Image() const
{
    return *FImage;
}

void TBitmap::LoadFromResourceName(const std::string& ResName)
{
    SetImage(LoadResourceImage(ResName));
}

void TBitmap::LoadFromFile(const std::string& FileName)
{
    QImage image(QString::fromStdString(FileName));
    // Existence is checked only after decoding failed, to tell a missing file from one that is no
    // image. Both cases throw before SetImage, so the old picture stays.
    if (image.isNull()) {
        if (!QFileInfo::exists(QString::fromStdString(FileName)))
            throw EFOpenError(
                Format("Cannot open file \"%s\". %s", {FileName, "No such file or directory"}));
        throw EInvalidGraphic("Bitmap image is not valid");
    }
    SetImage(image);
}

// A null source, or a picture without a bitmap, empties this one. Assigning a bitmap to itself
// does nothing and sends no notification.
void TBitmap::Assign(TPersistent* Source)
{
    if (!Source) {
        SetImage(QImage());
        return;
    }
    if (auto* b = dynamic_cast<TBitmap*>(Source)) {
        if (b != this)
            SetImage(b->Image());
        return;
    }
    if (auto* p = dynamic_cast<TPicture*>(Source)) {
        auto* b = dynamic_cast<TBitmap*>(p->Graphic());
        SetImage(b ? b->Image() : QImage());
        return;
    }
    TPersistent::Assign(Source);
}

HBITMAP TBitmap::Handle()
{
    return FHandle.get();
}

// ---- TPicture ----

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

TBitmap* TPicture::Bitmap()
{
    if (!FBitmap) {
        FBitmap = std::make_unique<TBitmap>();
        // Changes of the bitmap are reported with the picture as sender. This uses the bitmap's
        // only OnChange slot, so setting another handler there cuts the picture off.
        FBitmap->OnChange = [this](TObject*) {
            if (OnChange)
                OnChange(this);
        };
    }
    return FBitmap.get();
}

TGraphic* TPicture::Graphic() const
{
    // Null until Bitmap() has been called; unlike that method it creates nothing.
    return FBitmap.get();
}

int TPicture::Width() const
{
    return FBitmap ? FBitmap->Width() : 0;
}
int TPicture::Height() const
{
    return FBitmap ? FBitmap->Height() : 0;
}

void TPicture::LoadFromResourceName(const std::string& ResName)
{
    Bitmap()->LoadFromResourceName(ResName);
}

void TPicture::LoadFromFile(const std::string& FileName)
{
    // Bitmap() comes first, so after a failed first load the picture holds an empty bitmap.
    Bitmap()->LoadFromFile(FileName);
}

void TPicture::Assign(TPersistent* Source)
{
    if (!Source) {
        // The bitmap is emptied, not deleted, so pointers handed out by Bitmap() stay valid.
        if (FBitmap)
            FBitmap->Assign(nullptr);
        return;
    }
    if (auto* p = dynamic_cast<TPicture*>(Source)) {
        if (p != this)
            Bitmap()->Assign(p);
        return;
    }
    if (auto* b = dynamic_cast<TBitmap*>(Source)) {
        Bitmap()->Assign(b);
        return;
    }
    TPersistent::Assign(Source);
}

// ---- Resources ----

void AddResourceFolder(const std::string& Folder)
{
    std::lock_guard lock(ResourceMutex);
    ResourceFolders.push_back(Folder);
}

std::string FindResourceFile(const std::string& Name)
{
    const QString name = QString::fromStdString(Name);
    // Empty names, absolute paths and names containing ".." skip the search and end in
    // EResNotFound. Relative subfolders are allowed.
    if (!Name.empty() && !name.contains("..") && !QDir::isAbsolutePath(name)) {
        // The list is copied under the lock so that the file checks below run without holding it.
        // Its order is the priority: added folders in order of adding, Qt's built-in resources
        // (":/"), then the program's folders.
        std::vector<QString> folders;
        {
            std::lock_guard lock(ResourceMutex);
            for (const std::string& f : ResourceFolders)
                folders.push_back(QString::fromStdString(f));
        }
        folders.push_back(":/");
        // applicationDirPath needs an application object, so these folders are left out while none
        // exists.
        if (QCoreApplication::instance()) {
            const QString exeDir = QCoreApplication::applicationDirPath();
            folders.push_back(exeDir);
            folders.push_back(exeDir + "/resources");
        }
#ifdef DRUMKIT_APP_DIR
        folders.push_back(QStringLiteral(DRUMKIT_APP_DIR "/resources"));
        folders.push_back(QStringLiteral(DRUMKIT_APP_DIR));
#endif
        for (const QString& folder : folders) {
            const QString path = QDir(folder).filePath(name);
            if (QFileInfo(path).isFile())
                return path.toStdString();
        }
    }
    throw EResNotFound(Format("Resource %s not found", {Name}));
}

QImage LoadResourceImage(const std::string& Name)
{
    const std::string path = FindResourceFile(Name);
    QImage image(QString::fromStdString(path));
    if (image.isNull())
        throw EInvalidGraphic(Format("Resource %s is not a valid bitmap", {Name}));
    return image.convertToFormat(QImage::Format_RGB32);
}

std::string LoadResourceText(const std::string& Name)
{
    QFile file(QString::fromStdString(FindResourceFile(Name)));
    // Opened without text mode, so line ends come back as stored. A file that was found but can't
    // be opened raises the same error as a missing one.
    if (!file.open(QIODevice::ReadOnly))
        throw EResNotFound(Format("Resource %s not found", {Name}));
    return file.readAll().toStdString();
}
