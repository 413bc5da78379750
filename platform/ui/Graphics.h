#pragma once
// Colours, fonts, pens, brushes, bitmaps, pictures and the canvas that draws on them.
//
// A TColor is a Windows colour value 0x00BBGGRR, or a system colour (0x80000000 | index)
// that ColorToRGB turns into a fixed value. A font height below 0 is the character height in
// pixels (the usual form in descriptions), above 0 the cell height; a size is in points at 96
// pixels per inch. Pictures and glyphs are loaded by resource name (see LoadResourceImage).

#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Classes.h"
#include "ui/WinUser.h"

class QFont;
class QImage;
class QPainter;

DECLARE_EXCEPTION(EInvalidGraphic, Exception);
DECLARE_EXCEPTION(EResNotFound, Exception);

using TColor = std::int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor SystemColor(int index)
{
    return static_cast<TColor>(0x80000000u | static_cast<unsigned>(index));
}
constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The RGB value 0x00BBGGRR of a colour; system colours have fixed values here.
TColor ColorToRGB(TColor Color);
// An identifier of a description ("clWhite", "clBtnFace") or EReadError.
TColor IdentToColor(const std::string& Ident);

enum TFontStyle : std::uint8_t
{
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8
};
using TFontStyles = std::uint8_t;

using TFontCharset = std::uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset GB2312_CHARSET = 134;

class TFont : public TPersistent
{
public:
    TFont();

    const std::string& Name() const { return FName; }
    void SetName(const std::string& Value);
    int Height() const { return FHeight; }
    void SetHeight(int Value);
    int Size() const;
    void SetSize(int Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles Value);
    TFontCharset Charset() const { return FCharset; }
    void SetCharset(TFontCharset Value);

    void Assign(TPersistent* Source) override;
    // The Qt font: the typeface through the substitutions of the layer, the height in pixels.
    QFont ToQFont() const;

    // After every change of a value.
    TNotifyEvent OnChange;

private:
    void Changed();
    std::string FName = "MS Sans Serif";
    int FHeight = -11;
    TColor FColor = clWindowText;
    TFontStyles FStyle = 0;
    TFontCharset FCharset = DEFAULT_CHARSET;
};

class TPen : public TPersistent
{
public:
    TColor Color = clBlack;
    int Width = 1;
    void Assign(TPersistent* Source) override;
};

enum TBrushStyle
{
    bsSolid,
    bsClear
};

class TBrush : public TPersistent
{
public:
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
    void Assign(TPersistent* Source) override;
};

struct TPoint
{
    int X = 0;
    int Y = 0;
};

struct TRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

inline TRect Rect(int Left, int Top, int Right, int Bottom)
{
    return TRect{Left, Top, Right, Bottom};
}

// Draws on an image: a bitmap's, or a control's back buffer (which the control shows). Lines
// leave out their end point; FillRect fills Left..Right-1 x Top..Bottom-1 with the brush.
class TCanvas : public TPersistent
{
public:
    TCanvas();
    ~TCanvas() override;

    TFont* const Font;
    TPen* const Pen;
    TBrush* const Brush;
    TPoint PenPos;

    // The pixel as 0x00BBGGRR; CLR_INVALID (as TColor, -1) outside the image.
    TColor Pixels(int X, int Y) const;
    void SetPixels(int X, int Y, TColor Color);
    void MoveTo(int X, int Y);
    void LineTo(int X, int Y);
    void FillRect(const TRect& R);
    void Rectangle(int X1, int Y1, int X2, int Y2);
    // Text with its top-left corner at (X, Y) in Font, its cell filled with the brush unless
    // the brush style is bsClear.
    void TextOut(int X, int Y, const std::string& Text);
    int TextWidth(const std::string& Text) const;
    int TextHeight(const std::string& Text) const;

    // The image drawn on (none: drawing does nothing) and what to call after each drawing.
    void SetTarget(QImage* Image, std::function<void()> Changed = {});
    QImage* Target() const { return FImage; }

private:
    template <typename F> void Paint(F&& Draw);
    QImage* FImage = nullptr;
    std::function<void()> FChanged;
};

class TGraphic : public TPersistent
{
public:
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const = 0;
};

// A 24-bit picture in memory (held as 32-bit pixels); Canvas draws on it and reads it.
class TBitmap : public TGraphic
{
public:
    TBitmap();
    ~TBitmap() override;

    int Width() const override;
    int Height() const override;
    bool Empty() const override;
    void SetSize(int AWidth, int AHeight);
    void SetWidth(int Value);
    void SetHeight(int Value);

    // A bitmap file found by resource name (see LoadResourceImage); EResNotFound when missing,
    // EInvalidGraphic when it is no picture.
    void LoadFromResourceName(const std::string& ResName);
    void LoadFromFile(const std::string& FileName);
    // From a TBitmap or a TPicture (its bitmap); else EConvertError.
    void Assign(TPersistent* Source) override;

    TCanvas* const Canvas;
    // For SelectObject; valid while the bitmap lives.
    HBITMAP Handle();
    const QImage& Image() const;
    void SetImage(const QImage& Image);

    TNotifyEvent OnChange;

private:
    void Changed();
    std::unique_ptr<QImage> FImage;
    std::unique_ptr<HBITMAP__> FHandle;
};

class TPicture : public TPersistent
{
public:
    TPicture();
    ~TPicture() override;

    // The picture's bitmap, made empty on first use when there is none.
    TBitmap* Bitmap();
    TGraphic* Graphic() const;
    int Width() const;
    int Height() const;
    void LoadFromResourceName(const std::string& ResName);
    void LoadFromFile(const std::string& FileName);
    void Assign(TPersistent* Source) override;

    TNotifyEvent OnChange;

private:
    std::unique_ptr<TBitmap> FBitmap;
};

// Resources are files looked up by name in the folders added here, then beside the program
// (in its folder and its "resources" folder), then in the source tree's app/resources and app
// folders. Raises EResNotFound "Resource %s not found" when none holds the name.
void AddResourceFolder(const std::string& Folder);
std::string FindResourceFile(const std::string& Name);
QImage LoadResourceImage(const std::string& Name);
std::string LoadResourceText(const std::string& Name);
