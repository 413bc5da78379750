/*
 * Draws through the canvas classes into bitmaps, a custom control and an image, then reads single
 * pixels back. Colours are compared as integers with red in the lowest byte, the reverse of Qt's
 * order. The parameterised suites run one check per table row, for colour values and for font
 * names. The resource tests look pictures up by name, first one that must be missing, then one
 * written to a folder that AddResourceFolder has made known.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QWidget>
#include <string>
#include <vector>

#include "ui/Controls.h"
#include "ui/ExtCtrls.h"
#include "ui/Graphics.h"

namespace {
struct TSystemColourCase
{
    TColor Color;
    TColor Rgb;
};

class ColourValues : public ::testing::TestWithParam<TSystemColourCase>
{
};

TEST_P(ColourValues, AreWindowsColourValues)
{
    EXPECT_EQ(ColorToRGB(GetParam().Color), GetParam().Rgb);
}

// A plain colour must come back unchanged: 4305995 is 0x41B44B, so blue 0x41, green 0xB4, red
// 0x4B. The two system colour names must resolve to black and white.
INSTANTIATE_TEST_SUITE_P(Colours, ColourValues,
                         ::testing::Values(TSystemColourCase{clRed, 0x0000FF},
                                           TSystemColourCase{4305995, 0x41B44B},
                                           TSystemColourCase{clWindowText, 0x000000},
                                           TSystemColourCase{clBtnHighlight, 0xFFFFFF}));

TEST(Canvas, LinesLeaveOutTheirEndPoint)
{
    TBitmap bitmap;
    bitmap.SetSize(6, 6);
    TCanvas& c = *bitmap.Canvas;
    c.Pen->Color = clRed;
    c.MoveTo(0, 5);
    c.LineTo(0, 0);
    // The first line leaves out its end (0,0), so that corner is red only because this second line
    // starts there.
    c.LineTo(5, 0);
    EXPECT_EQ(c.Pixels(0, 5), clRed);
    EXPECT_EQ(c.Pixels(0, 0), clRed);
    EXPECT_EQ(c.Pixels(4, 0), clRed);
    EXPECT_EQ(c.Pixels(5, 0), clWhite) << "end point";
    EXPECT_EQ(c.PenPos.X, 5);
    // Columns run from 0 to 5, so reading column 6 gives the invalid marker, not a colour.
    EXPECT_EQ(c.Pixels(6, 0), static_cast<TColor>(CLR_INVALID));
}

TEST(Canvas, FillRectFillsUpToButNotIncludingRightAndBottom)
{
    TBitmap bitmap;
    bitmap.SetSize(4, 4);
    bitmap.Canvas->Brush->Color = clBlue;
    // Covers columns and rows 1 and 2, four pixels in all.
    bitmap.Canvas->FillRect(Rect(1, 1, 3, 3));
    EXPECT_EQ(bitmap.Canvas->Pixels(1, 1), clBlue);
    EXPECT_EQ(bitmap.Canvas->Pixels(2, 2), clBlue);
    EXPECT_EQ(bitmap.Canvas->Pixels(3, 3), clWhite);
    EXPECT_EQ(bitmap.Canvas->Pixels(0, 0), clWhite);
}

// A control of the kind the time display is: it paints in Paint and also draws between paints.
class TPainted : public TCustomControl
{
public:
    using TCustomControl::TCustomControl;
    int Paints = 0;

protected:
    void Paint() override
    {
        ++Paints;
        Canvas->Pen->Color = clBlack;
        Canvas->MoveTo(0, 0);
        Canvas->LineTo(3, 0);
    }
};

TEST(CustomControl, RepaintErasesWithColourAndPaintsAtOnce)
{
    TPainted control(nullptr);
    control.SetBounds(0, 0, 8, 4);
    control.SetColor(0x41B44B);
    // No event loop runs here, so Paint must have been called by the time Repaint returns.
    control.Repaint();
    EXPECT_EQ(control.Paints, 1);
    EXPECT_EQ(control.Canvas->Pixels(1, 0), clBlack);
    EXPECT_EQ(control.Canvas->Pixels(5, 2), 0x41B44B);
    control.Canvas->Brush->Color = clRed;
    // Colours (5,2) directly. Paints must stay at 1, as another paint would erase this drawing.
    control.Canvas->FillRect(Rect(4, 1, 6, 3));
    EXPECT_EQ(control.Canvas->Pixels(5, 2), clRed) << "drawn outside Paint";
    EXPECT_EQ(control.Paints, 1);
}

struct TFaceCase
{
    const char* Named;
    const char* Family;
};

class FontStandIns : public ::testing::TestWithParam<TFaceCase>
{
};

TEST_P(FontStandIns, AreDebianFonts)
{
    TFont font;
    font.SetName(GetParam().Named);
    // A negative height gives the character height in pixels, so -12 becomes pixel size 12.
    font.SetHeight(-12);
    const QFont q = font.ToQFont();
    EXPECT_EQ(q.pixelSize(), 12);
    // QFontInfo names the font really matched, not the one asked for, so the expected fonts must
    // be installed.
    EXPECT_EQ(QFontInfo(q).family().toStdString(), GetParam().Family);
}

INSTANTIATE_TEST_SUITE_P(Faces, FontStandIns,
                         ::testing::Values(TFaceCase{"\xE5\xAE\x8B\xE4\xBD\x93", "AR PL UMing CN"},
                                           TFaceCase{"SimSun", "AR PL UMing CN"},
                                           TFaceCase{"Tahoma", "DejaVu Sans"},
                                           TFaceCase{"MS Sans Serif", "DejaVu Sans"}));

TEST(Resources, AMissingPictureIsAClearError)
{
    TImage image(nullptr);
    try {
        image.Picture->LoadFromResourceName("missing-picture.bmp");
        FAIL() << "loaded";
    } catch (const EResNotFound& e) {
        EXPECT_STREQ(e.what(), "Resource missing-picture.bmp not found");
    }
    EXPECT_THROW(FindResourceFile("../CMakeLists.txt"), EResNotFound);
}

TEST(Resources, APictureLoadsByNameAndCopiesIntoABitmap)
{
    const std::string folder = testing::TempDir() + "ui-resources";
    QImage drawn(3, 2, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    drawn.setPixel(2, 1, qRgb(0x12, 0x34, 0x56));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    ASSERT_TRUE(drawn.save(QString::fromStdString(folder + "/tiny.bmp"), "BMP"));
    AddResourceFolder(folder);
    TImage image(nullptr);
    // Set before loading, so the load itself has to give the control the picture's width of 3.
    image.SetAutoSize(true);
    image.Picture->LoadFromResourceName("tiny.bmp");
    EXPECT_EQ(image.Width(), 3);
    TBitmap copy;
    copy.Assign(image.Picture);
    // Red 0x12, green 0x34 and blue 0x56 read back as 0x563412, with blue in the highest byte.
    EXPECT_EQ(copy.Canvas->Pixels(2, 1), 0x563412);
    EXPECT_EQ(copy.Canvas->Pixels(0, 0), clWhite);
}
} // namespace
